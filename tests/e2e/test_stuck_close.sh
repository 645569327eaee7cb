#!/usr/bin/env bash
# A window closed while a callback has not returned for two seconds ends the
# program with the stop line (status 1). The loop calls a classic engine
# global, and the interpreter makes that call, so the close-watching hook is
# called; a loop the JIT compiled whole is stopped by signals only.
. "$(dirname "$0")/lib.sh"
CLOSE=$(dirname "$EMBER")/tests/wmclose
[ -x "$CLOSE" ] || { echo "wmclose not built: skipped"; exit 77; }
start_display
cat > "$WORK/game.lua" <<'LUA'
function _update()
  local go = io.open("go")
  if not go then return end
  go:close()
  log("stuck")
  local n = 0
  while true do n = n + btnv(0) end
end
function _shutdown() log("script shutdown") end
LUA
start_game "$WORK/game.lua"
touch "$WORK/go"
wait_log stuck || fail "the game never got stuck"
sleep 2.5
"$CLOSE" "$WIN"
wait_game 10
[ "$GAME_STATUS" = 1 ] || fail "exit status $GAME_STATUS"
grep -qx "ERR Stopped: the script did not return from _update" "$WORK/log.txt" || fail "no stop line"
grep -q "script shutdown" "$WORK/log.txt" && fail "_shutdown ran inside a stuck game"
echo ok
