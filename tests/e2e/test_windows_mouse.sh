#!/usr/bin/env bash
# With two windows, a click counts for the window under the pointer only, and
# the click that brings a window to the front counts like any other: for
# mouse() and for a "mouse:left" binding.
. "$(dirname "$0")/lib.sh"
start_display
cat > "$WORK/game.lua" <<'LUA'
function _init()
  newwin("other", 32, 32, 4, "fixed")
  winspec("lay", 600, 100)
  window("__ember__")
  bind(20, 0, "mouse:left")
end
function _update()
  local _, _, main_left = mouse()
  window("other")
  local _, _, other_left = mouse()
  window("__ember__")
  if main_left then log("click main") end
  if other_left then log("click other") end
  if btnp(20) then log("bound click") end
end
function _draw()
  window("other") cls(8) flip("other") window("__ember__")
end
LUA
start_game "$WORK/game.lua" --frames 100000
OTHER=$(xdotool search --onlyvisible --name . 2>/dev/null | grep -v -x "$WIN" | head -n 1)
[ -n "$OTHER" ] || fail "no second window"
count() { grep -c "$1" "$WORK/log.txt"; }

# The main window has the focus; the other window is focused and clicked at
# once, as a window manager does on a click.
xdotool mousemove --window "$OTHER" 20 20
wait_frames 2
xdotool windowfocus "$OTHER" mousedown 1 sleep 0.005 mouseup 1
_other_seen() { [ "$(count 'click other')" -ge 1 ] && [ "$(count 'bound click')" -ge 1 ]; }
poll _other_seen || fail "the focusing click was not seen: $(count 'click other') by mouse(), $(count 'bound click') by the binding"
[ "$(count 'click main')" = 0 ] || fail "a click in the other window counted for the main window"

xdotool mousemove --window "$WIN" 20 20
wait_frames 2
xdotool windowfocus "$WIN" mousedown 1 sleep 0.005 mouseup 1
_main_seen() { [ "$(count 'click main')" -ge 1 ]; }
poll _main_seen || fail "the click in the main window was not seen"
[ "$(count 'click other')" = 1 ] || fail "a click in the main window counted for the other window"
kill "$GAME_PID"; wait_game
echo ok
