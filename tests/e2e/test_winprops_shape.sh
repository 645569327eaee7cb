#!/usr/bin/env bash
# Window transparency on X11: the key colour's pixels are cut out of the
# window's bounding shape (through the screen's placement in the window),
# click-through empties the input shape, removing transparency restores both,
# and a window re-created for always-on-top keeps its transparency. The key is
# the colour at the time of the call, compared with the presented colours.
. "$(dirname "$0")/lib.sh"
PROBE=$(dirname "$EMBER")/tests/shapeprobe
[ -x "$PROBE" ] || { echo "shapeprobe not built: skipped"; exit 77; }
start_display

# Screen: colour 1 everywhere, the key colour 8 in a 20 x 20 block at (20, 10)
# and at (100, 100), and colour 25 (the same RGB as 8) at (5, 50).
cat > "$WORK/game.lua" <<'LUA'
local K = 8
local default = {0x000000, 0x1D2B53, 0x065AB5, 0x29ADFF, 0x742F29, 0xAB5236, 0xFF6E59, 0xFFCCAA, 0x125359,
                 0x008751, 0x00E436, 0xA8E72E, 0xF3EF7D, 0xFFA300, 0xFF004D, 0x422136, 0x444444}
local stages = {
  function() winspec("lay", 0, 0) winspec("trsp", K) end,
  -- colours 1 and 25 now show the key's colour, 8 another one
  function() palette({0x111111, 0x125359}) end,
  -- colour 8 is presented as colour 9
  function() palette(default) pal(K, 9, true) end,
  function() pal() winspec("trsp", K, true) end,
  function() winspec("trsp", -1) end,
  function() winspec("lay", 0, 0, 600, 500) winspec("trsp", K) end,
  function() winspec("top", true) end,
  function() require_exit() end,
}
local n = 0
function _init()
  memset(0x4800, 128 * 128, 1)
  for y = 10, 29 do memset(0x4800 + y * 128 + 20, 20, K) end
  poke(0x4800 + 100 * 128 + 100, K)
  poke(0x4800 + 50 * 128 + 5, K + 17)
end
function _update()
  local f = io.open("go" .. (n + 1))
  if f then f:close() n = n + 1 stages[n]() log("stage " .. n) end
end
LUA
start_game "$WORK/game.lua"

# step N: lets the game run stage N and waits until it has been presented.
step() {
  touch "$WORK/go$1"
  wait_log "stage $1\$" || fail "stage $1 did not run"
  wait_frames 3 || fail "the game ended after stage $1"
}
# expect WINDOW KIND: the shape must read exactly as standard input.
expect() {
  "$PROBE" "$1" "$2" > "$WORK/shape.txt" || fail "probe failed"
  diff -u - "$WORK/shape.txt" || fail "$2 shape differs (stage $3)"
}

step 1
expect "$WIN" bounding 1 <<'SHAPE'
0-40: 0-512
40-120: 0-80 160-512
120-200: 0-512
200-204: 0-20 24-512
204-400: 0-512
400-404: 0-400 404-512
404-512: 0-512
SHAPE
expect "$WIN" input 1 <<'SHAPE'
0-512: 0-512
SHAPE

step 2
expect "$WIN" bounding 2 <<'SHAPE'
40-120: 80-160
400-404: 400-404
SHAPE

# Only colour 25 is still presented in the key's colour.
step 3
expect "$WIN" bounding 3 <<'SHAPE'
0-200: 0-512
200-204: 0-20 24-512
204-512: 0-512
SHAPE

step 4
expect "$WIN" input 4 <<'SHAPE'
empty
SHAPE
"$PROBE" "$WIN" bounding | grep -q '^40-120: 0-80 160-512$' || fail "click-through lost the colour key"

step 5
expect "$WIN" bounding 5 <<'SHAPE'
0-512: 0-512
SHAPE
expect "$WIN" input 5 <<'SHAPE'
0-512: 0-512
SHAPE

# A 600 x 500 window shows the screen at 3x, centred at (108, 58); around it
# the window shows black, which is not the key and stays.
step 6
cat > "$WORK/letterboxed.txt" <<'SHAPE'
0-88: 0-600
88-148: 0-168 228-600
148-208: 0-600
208-211: 0-123 126-600
211-358: 0-600
358-361: 0-408 411-600
361-500: 0-600
SHAPE
expect "$WIN" bounding 6 < "$WORK/letterboxed.txt"

step 7
find_window "$WIN" || fail "no re-created window"
expect "$WIN" bounding 7 < "$WORK/letterboxed.txt"

touch "$WORK/go8"
wait_game
[ "$GAME_STATUS" = 0 ] || fail "exit status $GAME_STATUS"
echo ok
