#!/usr/bin/env bash
# Window properties on a real X11 window: title, position and size; moving
# without resizing; the window modes' border and resizability; always-on-top
# re-creates the window and keeps title, position, size, border and
# resizability.
. "$(dirname "$0")/lib.sh"
start_display

cat > "$WORK/game.lua" <<'LUA'
local stages = {
  -- (the detour through "fixed" sets the border hint that the window was
  -- created without)
  function()
    winspec("title", "Props") winspec("lay", 30, 40, 300, 200)
    winspec("wmode", "fixed") winspec("wmode", "borderless")
  end,
  function() winspec("lay", 50, 60, 0, 100) end,
  function() winspec("wmode", "resize") end,
  function() winspec("top", true) end,
  function() winspec("top", false) end,
  function() winspec("wmode", "fixed") end,
  function() winspec("wmode", "borderless") end,
  function() winspec("top", true) end,
  function() winspec("top", false) end,
  function() winspec("wmode", "fullscreen") end,
  function() require_exit() end,
}
local n = 0
function _update()
  local f = io.open("go" .. (n + 1))
  if f then
    f:close() n = n + 1 stages[n]()
    log("stage " .. n .. " " .. winspec("wmode") .. " " .. tostring(winspec("top")) .. " " ..
        table.concat({winspec("lay")}, ","))
  end
end
LUA
start_game "$WORK/game.lua"
# Without a window manager SDL sets the border hint only once its atom exists
# (made while the game is connected, as the server resets when idle).
xprop -root -f _MOTIF_WM_HINTS 32c -set _MOTIF_WM_HINTS 0

# step N: lets the game run stage N; then describes the window in $STATE.
step() {
  touch "$WORK/go$1"
  wait_log "stage $1 " || fail "stage $1 did not run"
  wait_frames 3 || fail "the game ended after stage $1"
  find_window || fail "no window after stage $1"
  local geo title border above resizable
  geo=$(xwininfo -id "$WIN" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                                    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x "," y "," w "," h}')
  title=$(xprop -id "$WIN" _NET_WM_NAME | sed -n 's/.* = "\(.*\)"$/\1/p')
  border=$(xprop -id "$WIN" _MOTIF_WM_HINTS | sed -n 's/.* = 0x2, 0x0, \(0x[01]\),.*/\1/p')
  above=$(xprop -id "$WIN" _NET_WM_STATE | grep -c _NET_WM_STATE_ABOVE)
  # A window that cannot be resized has equal minimum and maximum sizes.
  resizable=$(xprop -id "$WIN" WM_NORMAL_HINTS | awk '/minimum size/ {min=$(NF-2) "x" $NF}
      /maximum size/ {max=$(NF-2) "x" $NF} END {print (min != "" && min == max) ? "fixed" : "resizable"}')
  STATE="$title $geo border=$border above=$above $resizable"
}
# expect TEXT: the window as step described it.
expect() { [ "$STATE" = "$1" ] || fail "expected '$1', got '$STATE'"; }

step 1; expect "Props 30,40,300,200 border=0x0 above=0 fixed"
step 2; expect "Props 50,60,300,200 border=0x0 above=0 fixed"
step 3; expect "Props 50,60,300,200 border=0x1 above=0 resizable"
FIRST=$WIN
step 4; expect "Props 50,60,300,200 border=0x1 above=1 resizable"
[ "$WIN" != "$FIRST" ] || fail "always-on-top did not re-create the window"
step 5; expect "Props 50,60,300,200 border=0x1 above=0 resizable"
step 6; expect "Props 50,60,300,200 border=0x1 above=0 fixed"
step 7; expect "Props 50,60,300,200 border=0x0 above=0 fixed"
step 8; expect "Props 50,60,300,200 border=0x0 above=1 fixed"
step 9; expect "Props 50,60,300,200 border=0x0 above=0 fixed"
# Without a window manager nothing makes the window fullscreen; SDL takes
# the display's size for it and lifts the size limits so that it may grow.
step 10
case "$STATE" in "Props 50,60,300,200 border=0x1 above=0 resizable") ;; *) fail "fullscreen: $STATE" ;; esac
grep -q "stage 10 fullscreen false 0,0,1024,768" "$WORK/log.txt" || fail "fullscreen not seen by SDL"

grep -q "stage 1 borderless false 30,40,300,200" "$WORK/log.txt" || fail "the script read another layout"
touch "$WORK/go11"
wait_game
[ "$GAME_STATUS" = 0 ] || fail "exit status $GAME_STATUS"
echo ok
