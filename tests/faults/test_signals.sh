#!/usr/bin/env bash
# SIGINT and SIGTERM end the loop like closing the window: _shutdown runs once,
# the shutdown lines are logged, exit status 0.
set -u
ember=$1
for sig in INT TERM; do
  dir=$(mktemp -d)
  cat > "$dir/script" <<'LUA'
function _update() if not started then log("running") started = true end end
function _shutdown() log("script shutdown") end
LUA
  "$ember" --headless "$dir" > /dev/null 2>&1 &
  pid=$!
  for _ in $(seq 100); do grep -q running "$dir/log.txt" 2>/dev/null && break; sleep 0.05; done
  kill -$sig $pid
  wait $pid; status=$?
  [ $status = 0 ] || { echo "FAIL: SIG$sig gave status $status"; exit 1; }
  [ "$(grep -c 'script shutdown' "$dir/log.txt")" = 1 ] || { echo "FAIL: SIG$sig: _shutdown not run once"; exit 1; }
  grep -q 'All systems shut down.' "$dir/log.txt" || { echo "FAIL: SIG$sig: no shutdown lines"; exit 1; }
  rm -rf "$dir"
done
echo ok
