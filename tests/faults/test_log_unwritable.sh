#!/usr/bin/env bash
# When "log.txt" cannot be created the run goes on with standard output only.
set -u
ember=$1
dir=$(mktemp -d)
mkdir "$dir/log.txt"   # a directory in its place cannot be opened for writing
echo 'function _init() log("still logging") end' > "$dir/script"
out=$("$ember" --headless --frames 3 "$dir")
status=$?
rm -rf "$dir"
[ $status = 0 ] || { echo "FAIL: status $status"; exit 1; }
echo "$out" | grep -q "ERR Couldn't create log file." || { echo "FAIL: no error line"; exit 1; }
echo "$out" | grep -q "still logging" || { echo "FAIL: stdout lost the log"; exit 1; }
echo "$out" | grep -q "All systems shut down." || { echo "FAIL: no orderly end"; exit 1; }
echo ok
