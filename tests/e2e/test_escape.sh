#!/usr/bin/env bash
# Escape ends the loop after the frame in which it was pressed; _shutdown runs
# once, before the engine's shutdown lines.
. "$(dirname "$0")/lib.sh"
start_display
cat > "$WORK/game.lua" <<'LUA'
function _update() if btnp(123) then log("escape seen by the script") end end
function _shutdown() log("script shutdown") end
LUA
start_game "$WORK/game.lua"
press Escape
wait_game
[ "$GAME_STATUS" = 0 ] || fail "exit status $GAME_STATUS"
log=$WORK/log.txt
grep -q "escape seen by the script" "$log" && fail "an _update ran after the frame with the press"
[ "$(grep -c 'script shutdown' "$log")" = 1 ] || fail "_shutdown did not run exactly once"
order=$(grep -n -E 'main loop exit|script shutdown|called _shutdown\(\)|Shut down lua\.|Initiating shutdown\.' "$log" | cut -d: -f2- | sed 's/^  \. //' | tr '\n' '|')
[ "$order" = "main loop exit|script shutdown|called _shutdown()|Shut down lua.|Initiating shutdown.|" ] || fail "order: $order"
echo ok
