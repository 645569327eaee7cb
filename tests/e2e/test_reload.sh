#!/usr/bin/env bash
# Holding R re-reads config.txt in every frame it is held.
. "$(dirname "$0")/lib.sh"
start_display
echo '{speed = 2}' > "$WORK/config.txt"
cat > "$WORK/game.lua" <<'LUA'
function _update() if not ready then ready = true log("ready") end if btn(666) then log("R held, speed " .. config.speed) end end
LUA
start_game "$WORK/game.lua" --frames 120
xdotool keydown --window "$WIN" r
sleep 0.4
xdotool keyup --window "$WIN" r
wait_game 10
log=$WORK/log.txt
held=$(grep -c 'R held, speed 2' "$log")
reads=$(grep -c "Successfully read 'config.txt'." "$log")
[ "$held" -ge 5 ] || fail "R held in only $held frames"
[ "$reads" = $((held + 1)) ] || fail "$reads reads for $held held frames (plus the first)"
echo ok
