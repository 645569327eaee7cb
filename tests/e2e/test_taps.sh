#!/usr/bin/env bash
# Key taps and clicks far shorter than a frame are each seen exactly once by
# btnp: button 4 is Z, button 8 the left mouse button anywhere on the desktop.
. "$(dirname "$0")/lib.sh"
start_display
cat > "$WORK/game.lua" <<'LUA'
function _update()
  if btnp(4) then log("pressed z") end
  if btnp(8) then log("pressed click") end
end
LUA
start_game "$WORK/game.lua" --frames 1500

# tap KEY, click: down and up 5 ms apart, well inside one 20 ms frame. One
# xdotool process does both, so its start-up does not lengthen the press.
tap() { xdotool keydown --window "$WIN" "$1" sleep 0.005 keyup --window "$WIN" "$1"; }
click() { xdotool mousedown 1 sleep 0.005 mouseup 1; }

TAPS=5
xdotool mousemove --window "$WIN" 40 40
# Two frames between taps, so no two taps fall in one frame however slow the
# machine is.
for _ in $(seq $TAPS); do tap z; wait_frames 2; done
for _ in $(seq $TAPS); do click; wait_frames 2; done
# The game may end on the key-down, before the key-up finds its window.
xdotool key --window "$WIN" Escape 2>/dev/null || true
wait_game 15
[ "$GAME_STATUS" = 0 ] || fail "exit status $GAME_STATUS"
keys=$(grep -c 'pressed z' "$WORK/log.txt")
clicks=$(grep -c 'pressed click' "$WORK/log.txt")
[ "$keys" = $TAPS ] || fail "$keys of $TAPS key taps seen"
[ "$clicks" = $TAPS ] || fail "$clicks of $TAPS clicks seen"
echo ok
