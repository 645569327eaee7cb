#!/usr/bin/env bash
# A held arrow key: btn in every frame, btnp only in the first, btnr in the
# frame after the release. The game ends ten frames after the release.
. "$(dirname "$0")/lib.sh"
start_display
cat > "$WORK/game.lua" <<'LUA'
n = 0
function _update()
  n = n + 1
  local b, p, r = btn(0), btnp(0), btnr(0)
  if b or p or r then log(string.format("f=%d btn=%s btnp=%s btnr=%s", n, tostring(b), tostring(p), tostring(r))) end
  if r then stop = stop or n + 10 end
  if stop and n >= stop then require_exit() end
end
LUA
start_game "$WORK/game.lua" --frames 3000
press Left 25
wait_game
log=$WORK/log.txt
lines=$(grep -E 'f=[0-9]+ btn=' "$log" | sed 's/^  \. //')
held=$(echo "$lines" | grep -c 'btn=true')
[ "$held" -ge 5 ] || fail "held in only $held frames"
first=$(echo "$lines" | head -n 1)
echo "$first" | grep -q 'btn=true btnp=true btnr=false' || fail "first frame: $first"
[ "$(echo "$lines" | grep -c 'btnp=true')" = 1 ] || fail "btnp in more than one frame"
last=$(echo "$lines" | tail -n 1)
echo "$last" | grep -q 'btn=false btnp=false btnr=true' || fail "release frame: $last"
# The release frame follows the last held frame directly.
f_last_held=$(echo "$lines" | grep 'btn=true' | tail -n 1 | sed 's/f=\([0-9]*\).*/\1/')
f_release=$(echo "$last" | sed 's/f=\([0-9]*\).*/\1/')
[ "$f_release" = $((f_last_held + 1)) ] || fail "release at $f_release after last held $f_last_held"
# Held frames are contiguous.
f_first=$(echo "$first" | sed 's/f=\([0-9]*\).*/\1/')
[ $((f_last_held - f_first + 1)) = "$held" ] || fail "held frames not contiguous"
echo ok
