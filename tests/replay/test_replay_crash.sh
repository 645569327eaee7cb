#!/usr/bin/env bash
# A recording keeps every whole frame when the run ends by SIGINT or by a
# crash (abort_brutal), and replays up to its last frame with status 0.
set -u
ember=$1
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cp "$here/game.lua" "$dir/script"

# SIGINT some frames in.
"$ember" --headless --record "$dir/int.rec" "$dir" > /dev/null 2>&1 &
pid=$!
for _ in $(seq 200); do grep -q 'frame 20$' "$dir/log.txt" 2>/dev/null && break; sleep 0.05; done
kill -INT $pid
wait $pid
"$ember" --headless --replay "$dir/int.rec" "$dir" > /dev/null 2>&1; status=$?
[ $status = 0 ] || fail "replay after SIGINT gave status $status"
frames=$(sed -n 's/.*The recording ended after \([0-9]*\) frames\./\1/p' "$dir/log.txt")
[ -n "$frames" ] && [ "$frames" -ge 20 ] || fail "replay after SIGINT: ${frames:-no} frames"

# A crash in the _update of frame 25: the 24 frames before it replay.
sed 's/^CRASH_AT = .*/CRASH_AT = 25/' "$here/game.lua" > "$dir/script"
"$ember" --headless --record "$dir/crash.rec" "$dir" > /dev/null 2>&1 && fail "the crashing game did not crash"
"$ember" --headless --replay "$dir/crash.rec" "$dir" > /dev/null 2>&1; status=$?
[ $status = 0 ] || fail "replay after a crash gave status $status"
grep -q 'The recording ended after 24 frames.' "$dir/log.txt" || fail "replay after a crash: $(grep -i 'recording' "$dir/log.txt")"
grep -q 'diverged' "$dir/log.txt" && fail "replay after a crash diverged"
echo ok
