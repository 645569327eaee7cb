#!/usr/bin/env bash
# A stop signal gives _shutdown ten seconds, not the two a stuck frame gets:
# a _shutdown that takes four seconds saves, whether the signal came during
# the game or during _shutdown itself. A second signal still ends it at once,
# and one that never returns is stopped when its time is up.
set -u
ember=$1
fail() { echo "FAIL: $*"; [ -n "${dir:-}" ] && tail -n 20 "$dir/log.txt"; exit 1; }

# _shutdown logs its start, works for SECONDS of the engine's clock (-1: for
# ever) and then saves.
script() {
  cat <<LUA
function _update() if not s then log("running") s = true end end
function _shutdown()
  log("shutdown begun")
  local t0 = t()
  while $1 < 0 or t() - t0 < $1 do end
  file("save.txt", "saved")
end
LUA
}

# start SECONDS [OPTIONS]: runs the game in a fresh folder until it logs "running".
start() {
  dir=$(mktemp -d)
  script "$1" > "$dir/script"
  "$ember" --headless ${2:-} "$dir" > "$dir/stdout.txt" 2>&1 &
  pid=$!
  for _ in $(seq 600); do grep -q running "$dir/log.txt" 2>/dev/null && break; sleep 0.05; done
  grep -q running "$dir/log.txt" || fail "the game did not start"
}

# await TEXT: waits until the log holds TEXT.
await() {
  for _ in $(seq 600); do grep -q "$1" "$dir/log.txt" 2>/dev/null && break; sleep 0.05; done
  grep -q "$1" "$dir/log.txt" || fail "'$1' never logged"
}

# finish SECONDS: waits at most SECONDS for the game; sets status.
finish() {
  for _ in $(seq $(( $1 * 20 ))); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
  kill -0 $pid 2>/dev/null && { kill -9 $pid; fail "the game was not stopped"; }
  wait $pid; status=$?
}

# how long _shutdown works, when the signal comes (game: while it runs;
# shutdown: once _shutdown has begun after --frames ended the game), a second
# signal once _shutdown has begun, the status, whether it saved
cases=(
  "4  game     -    0   yes"
  "4  shutdown -    0   yes"
  "4  game     TERM 143 no"
  "-1 game     -    143 no"
)
for c in "${cases[@]}"; do
  read -r seconds when second want saved <<< "$c"
  if [ "$when" = game ]; then
    start "$seconds"
    kill -TERM $pid
  else
    start "$seconds" "--frames 50"
  fi
  await "shutdown begun"
  [ "$when" = shutdown ] && kill -TERM $pid
  t0=$(date +%s%N)
  if [ "$second" != - ]; then kill -$second $pid; fi
  finish 30
  took=$(( ($(date +%s%N) - t0) / 1000000 ))
  [ $status = $want ] || fail "$c: status $status"
  if [ $saved = yes ]; then
    [ "$(cat "$dir/save.txt" 2>/dev/null)" = saved ] || fail "$c: _shutdown did not save"
    grep -q 'Stopped' "$dir/log.txt" && fail "$c: stopped: $(grep Stopped "$dir/log.txt")"
  else
    [ -e "$dir/save.txt" ] && fail "$c: _shutdown saved"
    grep -qx "ERR Stopped: the script did not return from _shutdown" "$dir/stdout.txt" || fail "$c: no stop line"
  fi
  # a second signal does not wait; a _shutdown that never returns gets its ten seconds
  [ "$second" != - ] && [ $took -ge 1900 ] && fail "$c: a second signal took $took ms"
  [ "$seconds" = -1 ] && [ $took -lt 9000 ] && fail "$c: stopped after $took ms, before ten seconds"
  rm -rf "$dir"
done
echo ok
