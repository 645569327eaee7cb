#!/usr/bin/env bash
# A script stuck in a callback is stopped: by a second signal at once, or by
# the first when the frame has not ended two seconds later. Either way one
# error line names the callback and the status is 128 + the signal. SIGHUP
# ends a healthy game like SIGTERM, and a closed standard output ends nothing.
set -u
ember=$1
fail() { echo "FAIL: $*"; [ -n "${dir:-}" ] && tail -n 20 "$dir/log.txt"; exit 1; }

# start SCRIPT_TEXT: runs the game in a fresh folder until it logs "running".
start() {
  dir=$(mktemp -d)
  printf '%s\n' "$1" > "$dir/script"
  "$ember" --headless "$dir" > "$dir/stdout.txt" 2>&1 &
  pid=$!
  for _ in $(seq 600); do grep -q running "$dir/log.txt" 2>/dev/null && break; sleep 0.05; done
  grep -q running "$dir/log.txt" || fail "the game did not start"
}

# finish SECONDS: waits at most SECONDS for the game; sets status.
finish() {
  for _ in $(seq $(( $1 * 20 ))); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
  kill -0 $pid 2>/dev/null && { kill -9 $pid; fail "the game was not stopped"; }
  wait $pid; status=$?
}

stuck_update='function _update() log("running") while true do end end
function _shutdown() log("script shutdown") end'
stuck_draw='function _update() log("running") end
function _draw() local n = 0 while true do n = n + pget(1, 1) end end'

# signal, second signal (or none), the callback, the status
cases=(
  "INT  INT  _update 130 stuck_update"
  "TERM TERM _update 143 stuck_update"
  "INT  -    _update 130 stuck_update"
  "TERM -    _draw   143 stuck_draw"
  "HUP  HUP  _draw   129 stuck_draw"
)
for c in "${cases[@]}"; do
  read -r first second callback want script <<< "$c"
  start "${!script}"
  t0=$(date +%s%N)
  kill -$first $pid
  if [ "$second" != - ]; then sleep 0.2; kill -$second $pid; fi
  finish 10
  took=$(( ($(date +%s%N) - t0) / 1000000 ))
  [ $status = $want ] || fail "$c: status $status"
  grep -qx "ERR Stopped: the script did not return from $callback" "$dir/log.txt" || fail "$c: no stop line in the log"
  grep -qx "ERR Stopped: the script did not return from $callback" "$dir/stdout.txt" || fail "$c: no stop line on standard output"
  grep -q 'script shutdown' "$dir/log.txt" && fail "$c: _shutdown ran inside a stuck game"
  # the two-second rule waits for the frame; a second signal does not
  if [ "$second" = - ]; then
    [ $took -ge 1900 ] || fail "$c: stopped after $took ms, before two seconds"
  else
    [ $took -lt 1900 ] || fail "$c: a second signal took $took ms"
  fi
  rm -rf "$dir"
done

# SIGHUP ends a healthy game through _shutdown, status 0.
start 'function _update() if not s then log("running") s = true end end
function _shutdown() log("script shutdown") end'
kill -HUP $pid
finish 10
[ $status = 0 ] || fail "SIGHUP: status $status"
[ "$(grep -c 'script shutdown' "$dir/log.txt")" = 1 ] || fail "SIGHUP: _shutdown not run once"
rm -rf "$dir"

# Standard output closed under the game: it runs on and logs to its file.
dir=$(mktemp -d)
printf '%s\n' 'function _update() log("frame") end
function _shutdown() log("script shutdown") end' > "$dir/script"
"$ember" --headless --frames 100 "$dir" 2>/dev/null | head -c 1 > /dev/null
status=${PIPESTATUS[0]}
[ $status = 0 ] || fail "closed standard output: status $status"
grep -q 'script shutdown' "$dir/log.txt" || fail "closed standard output: _shutdown missing"
rm -rf "$dir"
echo ok
