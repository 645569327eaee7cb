#!/usr/bin/env bash
# With --console, a command typed with real key events and confirmed with
# Enter runs in the game's script state.
. "$(dirname "$0")/lib.sh"
start_display
cat > "$WORK/game.lua" <<'LUA'
x = 0
function _update() if x == 42 then log("x is 42") require_exit() end end
LUA
start_game "$WORK/game.lua" --console --frames 3000
xdotool type --window "$WIN" --delay 30 "x = 42"
press Return
wait_game
[ "$GAME_STATUS" = 0 ] || fail "exit status $GAME_STATUS"
grep -q "x is 42" "$WORK/log.txt" || fail "the typed command did not run"
echo ok
