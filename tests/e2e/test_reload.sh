#!/usr/bin/env bash
# Holding R re-reads config.txt in every frame it is held, and only then. The
# game ends ten frames after the release.
. "$(dirname "$0")/lib.sh"
start_display
echo '{speed = 2}' > "$WORK/config.txt"
cat > "$WORK/game.lua" <<'LUA'
n = 0
function _update()
  n = n + 1
  if btn(666) then log("R held, speed " .. config.speed) end
  if btnr(666) then stop = stop or n + 10 end
  if stop and n >= stop then require_exit() end
end
LUA
start_game "$WORK/game.lua" --frames 3000
press r 20
wait_game
log=$WORK/log.txt
held=$(grep -c 'R held, speed 2' "$log")
reads=$(grep -c "Successfully read 'config.txt'." "$log")
[ "$held" -ge 5 ] || fail "R held in only $held frames"
[ "$reads" = $((held + 1)) ] || fail "$reads reads for $held held frames (plus the first)"
echo ok
