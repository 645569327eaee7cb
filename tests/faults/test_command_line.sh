#!/usr/bin/env bash
# The command line: help and version succeed, an unknown option prints the
# usage to standard error and exits with status 2.
set -u
ember=$1
"$ember" --help | grep -q "usage: ember" || { echo "FAIL: --help"; exit 1; }
"$ember" --version | grep -q "^ember " || { echo "FAIL: --version"; exit 1; }
err=$("$ember" --no-such-option 2>&1 >/dev/null); status=$?
[ $status = 2 ] || { echo "FAIL: unknown option gave status $status"; exit 1; }
echo "$err" | grep -q "usage: ember" || { echo "FAIL: no usage on standard error"; exit 1; }
"$ember" --frames 2>/dev/null; [ $? = 2 ] || { echo "FAIL: --frames without a value"; exit 1; }
"$ember" --frames x 2>/dev/null; [ $? = 2 ] || { echo "FAIL: --frames x"; exit 1; }
"$ember" --headless --frames 1 /no/such/dir 2>/dev/null; [ $? = 2 ] || { echo "FAIL: missing game folder"; exit 1; }
# --unpaced only where a run has an end and a clock of its own to move.
game=$(mktemp -d); trap 'rm -rf "$game"' EXIT
echo 'function _draw() cls() end' > "$game/script"
for opts in "--unpaced" "--frames 3 --unpaced --replay x.rec" "--unpaced --frames 3 --record x.rec"; do
  err=$(timeout 30 "$ember" --headless $opts "$game" 2>&1 >/dev/null); status=$?
  [ $status = 2 ] && echo "$err" | grep -q -- "--unpaced needs" || { echo "FAIL: $opts gave status $status"; exit 1; }
done
echo ok
