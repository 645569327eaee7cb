#!/usr/bin/env bash
# A recording that meets the file-size limit (ulimit -f) or a full disk stops
# with one error line and ends with its last whole frame, so it replays; the
# game goes on, and past the limit its _shutdown still runs and saves.
set -u
ember=$1
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Every reading of the clock is recorded: a few hundred bytes a frame.
game=$dir/game
mkdir "$game"
cp "$here/game.lua" "$game/script"
cat >> "$game/script" <<'LUA'
local update = _update
function _update()
  update()
  for i = 1, 200 do t() end
end
function _shutdown() file("save.txt", "saved at frame " .. frame) end
LUA

# replays REC: the recording replays to its end; sets frames.
replays() {
  "$ember" --headless --replay "$1" "$game" > /dev/null 2>&1; status=$?
  [ $status = 0 ] || fail "$1: replay gave status $status: $(grep -i 'record' "$game/log.txt")"
  grep -q 'diverged' "$game/log.txt" && fail "$1: the replay diverged"
  frames=$(sed -n 's/.*The recording ended after \([0-9]*\) frames\./\1/p' "$game/log.txt")
  [ -n "$frames" ] && [ "$frames" -ge 1 ] || fail "$1: replayed ${frames:-no} frames"
}

# The file-size limit: 8 KiB for every file the game writes (its log too).
# Standard output goes through a pipe, which the limit does not cover.
out=$(set -o pipefail; (ulimit -f 8; exec "$ember" --headless --frames 100 --record "$dir/limit.rec" "$game") 2>&1 | cat)
status=$?
[ $status = 0 ] || fail "the limited run ended with status $status"
echo "$out" | grep -q '^ERR Could not write the recording: File too large; it ends after frame [0-9]*\.$' ||
  fail "no error line for the limit: $(echo "$out" | grep -i record)"
[ "$(cat "$game/save.txt" 2>/dev/null)" = "saved at frame 100" ] || fail "_shutdown did not save past the limit"
size=$(stat -c %s "$dir/limit.rec")
[ "$size" -le 8192 ] || fail "the recording has $size bytes, past the limit"
replays "$dir/limit.rec"
[ "$frames" -lt 100 ] || fail "the limited recording has all $frames frames"
logged=$(echo "$out" | sed -n 's/.*it ends after frame \([0-9]*\)\./\1/p')
[ "$frames" = "$logged" ] || fail "replayed $frames frames, the log said $logged"

# A full disk: a small file system of its own, where the kernel allows one.
if ! unshare -rm true 2> /dev/null; then
  echo "ok (full disk not tried: no mount namespace here)"
  exit 0
fi
mkdir "$dir/disk"
unshare -rm sh -c '
  mount -t tmpfs -o size=16k tmpfs "$1/disk" || exit 3
  "$2" --headless --frames 100 --record "$1/disk/full.rec" "$3" > "$1/full.out" 2>&1; status=$?
  cp "$1/disk/full.rec" "$1/full.rec"
  exit $status' sh "$dir" "$ember" "$game"
status=$?
[ $status = 3 ] && fail "cannot mount a small file system"
[ $status = 0 ] || fail "the run on a full disk ended with status $status"
grep -q '^ERR Could not write the recording: No space left on device; it ends after frame' "$dir/full.out" ||
  fail "no error line for the full disk: $(grep -i record "$dir/full.out")"
replays "$dir/full.rec"
[ "$frames" -lt 100 ] || fail "the recording on a full disk has all $frames frames"
echo ok
