#!/usr/bin/env bash
# Keys by name, a button bound from the script, and the mouse inside a
# centred, letterboxed window, with real X events.
. "$(dirname "$0")/lib.sh"
start_display
cat > "$WORK/game.lua" <<'LUA'
function _init()
  -- 700 x 560 centred on the 1024 x 768 display: the 128 x 128 screen shows
  -- at scale 4, letterboxed 94 pixels left and right, 24 above and below.
  winspec("lay", 162, 104, 700, 560)
  bind(20, 0, "key:w")
end
local last = ""
function _update()
  if key("space") then log("key space") end
  if keyp("space") then log("keyp space") end
  if keyr("space") then log("keyr space") end
  if btnp(20) then log("btnp 20") end
  if btn(20) then log("btn 20") end
  local x, y, l = mouse()
  local now = "mouse " .. x .. " " .. y .. (l and " left" or "")
  if now ~= last then log(now) last = now end
end
LUA
start_game "$WORK/game.lua" --frames 3000

# A tap far shorter than a frame: held, pressed and released, once each.
xdotool keydown --window "$WIN" space sleep 0.005 keyup --window "$WIN" space
wait_log 'keyr space' || fail "the tap of space was not released"
wait_frames 2
[ "$(grep -c 'keyp space' "$WORK/log.txt")" = 1 ] || fail "the tap was not pressed exactly once"
[ "$(grep -c 'key space' "$WORK/log.txt")" = 1 ] || fail "the tap was not held exactly one frame"
[ "$(grep -c 'keyr space' "$WORK/log.txt")" = 1 ] || fail "the tap was not released exactly once"

# W, bound from the script, drives button 20.
press w 3
wait_log 'btnp 20' || fail "bind key:w did not drive btn(20)"
[ "$(grep -c 'btn 20' "$WORK/log.txt")" -ge 2 ] || fail "button 20 was not held while W was"

# The pointer over the corners and the centre of the screen, and just outside.
eval "$(xdotool getwindowgeometry --shell "$WIN")"
[ "$WIDTH" = 700 ] && [ "$HEIGHT" = 560 ] || fail "window is ${WIDTH}x$HEIGHT, not 700x560"
X0=$((X + 94)); Y0=$((Y + 24))
point() {  # desktop offset from the screen's corner, expected screen pixel
  xdotool mousemove "$((X0 + $1))" "$((Y0 + $2))"
  wait_log "mouse $3 $4\$" || fail "pointer at +$1,+$2 did not read as $3 $4"
}
point 1 1 0 0
point 510 1 127 0
point 1 510 0 127
point 510 510 127 127
point 257 257 64 64
point -1 -1 -1 -1
point 512 520 128 130
point 300 200 75 50
xdotool click 1
wait_log 'mouse 75 50 left' || fail "a click over the window was not seen by mouse()"

xdotool key --window "$WIN" Escape 2>/dev/null || true
wait_game
[ "$GAME_STATUS" = 0 ] || fail "exit status $GAME_STATUS"
echo ok
