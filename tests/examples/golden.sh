#!/usr/bin/env bash
# Golden-image test of one example game: runs it headless for a fixed number of
# frames and compares its screenshot with the stored picture, pixel by pixel.
# The frames are unpaced: the picture depends on the frame count, not on time.
# usage: golden.sh EMBER PNGDIFF EXAMPLE_DIR EXPECTED_PNG WORKDIR FRAMES [CONFIG]
#   CONFIG   text written to the copy's config.txt (for example "{ seed = 1 }")
# The game's files are copied into WORKDIR first, so log.txt, saved scores and
# the like never land in the source tree. In a git checkout only the files git
# keeps or would keep are copied (examples/.gitignore names what games write
# when they run), so a score saved while playing never changes the picture.
# With UPDATE_GOLDEN=1 in the environment the screenshot replaces EXPECTED_PNG.
set -u
ember=$1; pngdiff=$2; example=$3; expected=$4; work=$5; frames=$6; config=${7:-}

rm -rf "$work"; mkdir -p "$work/game"
. "$(dirname "$0")/copy_game.sh"
copy_game "$example" "$work/game"
[ -n "$config" ] && printf '%s\n' "$config" > "$work/game/config.txt"

"$ember" --headless --frames "$frames" --unpaced --screenshot "$work/actual.png" "$work/game" \
  > "$work/stdout.txt" 2> "$work/stderr.txt"
status=$?
if [ $status -ne 0 ] || [ ! -f "$work/actual.png" ]; then
  echo "FAIL: the game ended with status $status and no screenshot"
  tail -n 30 "$work/game/log.txt" 2>/dev/null; tail -n 10 "$work/stderr.txt"
  exit 1
fi
# Script errors would make a picture that proves nothing.
if grep -q '^ERR ' "$work/game/log.txt"; then
  echo "FAIL: the game logged errors"; grep '^ERR ' "$work/game/log.txt" | head -n 10
  exit 1
fi

if [ "${UPDATE_GOLDEN:-0}" = 1 ]; then
  cp "$work/actual.png" "$expected"
  echo "updated $expected"
  exit 0
fi
if [ ! -f "$expected" ]; then
  echo "FAIL: no expected image $expected (run the test with UPDATE_GOLDEN=1 to make it)"
  exit 1
fi
if ! "$pngdiff" "$expected" "$work/actual.png"; then
  echo "FAIL: the screenshot differs from $expected"
  echo "      actual picture: $work/actual.png"
  exit 1
fi
