#!/usr/bin/env bash
# The editors run headless for many frames on a new game and on a game that
# has a script and nothing else (no sheet, map, flags or sounds), and log no
# error.
# usage: long_run.sh EMBER WORKDIR FRAMES
set -u
ember=$1; work=$2; frames=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"; mkdir -p "$work/bare"
echo 'function _draw() cls(1) end' > "$work/bare/script"
cp -r "$here/../../editors" "$work/editors"
rm -f "$work/editors/log.txt"
fail=0
for game in new bare; do
  EMBER_EDITORS_DIR=$work/editors "$ember" --edit --headless --frames "$frames" --unpaced "$work/$game" \
    > "$work/$game.out" 2>&1
  status=$?
  if [ $status -ne 0 ]; then echo "FAIL: the editors on '$game' ended with status $status"; fail=1; fi
  if grep -q '^ERR ' "$work/editors/log.txt"; then
    echo "FAIL: the editors on '$game' logged errors"; grep -m 10 '^ERR ' "$work/editors/log.txt"; fail=1
  fi
done
[ $fail -eq 0 ] && echo ok
exit $fail
