#!/usr/bin/env bash
# Runs one example game headless for many frames, long enough for its demo
# or attract mode to visit every state it reaches, and fails on any error
# line in its log. The frames are unpaced, so the run takes seconds, not
# minutes, while the game's clocks see every frame take its usual time.
# usage: long_run.sh EMBER EXAMPLE_DIR WORKDIR FRAMES
set -u
ember=$1; example=$2; work=$3; frames=$4

rm -rf "$work"; mkdir -p "$work/game"
. "$(dirname "$0")/copy_game.sh"
copy_game "$example" "$work/game"
"$ember" --headless --frames "$frames" --unpaced "$work/game" > "$work/stdout.txt" 2> "$work/stderr.txt"
status=$?
fail=0
if [ $status -ne 0 ]; then echo "FAIL: the game ended with status $status"; fail=1; fi
if grep -q '^ERR ' "$work/game/log.txt"; then
  echo "FAIL: the game logged errors"; grep -m 10 '^ERR ' "$work/game/log.txt"; fail=1
fi
[ $fail -eq 0 ] && echo ok
exit $fail
