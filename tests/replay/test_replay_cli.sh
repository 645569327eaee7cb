#!/usr/bin/env bash
# Recording and replaying from the command line: a game that depends on the
# clock, the calendar and the random numbers replays exactly and ends with
# its recording; a changed script diverges (status 1, the differing screen
# saved); bad recordings are refused before the game runs (status 2).
set -u
ember=$1
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cp "$here/game.lua" "$dir/script"
"$ember" --headless --frames 30 --record "$dir/play.rec" "$dir" > /dev/null 2>&1 || fail "recording run failed"
[ -s "$dir/play.rec" ] || fail "no recording written"

rm -f "$dir/log.txt"
"$ember" --headless --replay "$dir/play.rec" "$dir" > /dev/null 2>&1; status=$?
[ $status = 0 ] || fail "replay gave status $status"
grep -q 'The recording ended after 30 frames.' "$dir/log.txt" || fail "end of the recording not logged"
grep -q 'diverged' "$dir/log.txt" && fail "a faithful replay diverged"

# The changed script draws one more pixel from its frame 12 on.
sed 's/^DIFFER_AT = .*/DIFFER_AT = 12/' "$here/game.lua" > "$dir/script"
"$ember" --headless --replay "$dir/play.rec" --screenshot "$dir/diverged.png" "$dir" > /dev/null 2> "$dir/err"; status=$?
[ $status = 1 ] || fail "a diverging replay gave status $status"
grep -q '^ERR replay diverged at frame 12$' "$dir/log.txt" || fail "divergence not logged at frame 12"
grep -q 'different script' "$dir/log.txt" || fail "changed script not warned about"
grep -q 'replay diverged at frame 12' "$dir/err" || fail "divergence not reported on stderr"
[ -s "$dir/diverged.png" ] || fail "the diverging screen was not saved"
cp "$here/game.lua" "$dir/script"

# Bad recordings: each refused with one line on stderr, status 2, nothing run.
printf 'EMBERREC\003\000\000\000' > "$dir/version.rec"
head -c 20 "$dir/play.rec" > "$dir/header.rec"
head -c $(( $(stat -c %s "$dir/play.rec") - 3 )) "$dir/play.rec" > "$dir/cut.rec"
printf 'GIF89a and more' > "$dir/foreign.rec"
for bad in version header cut foreign missing; do
  rm -f "$dir/log.txt"
  "$ember" --headless --replay "$dir/$bad.rec" "$dir" > "$dir/out" 2> "$dir/err"; status=$?
  [ $status = 2 ] || fail "$bad recording gave status $status"
  [ "$(wc -l < "$dir/err")" = 1 ] || fail "$bad recording: not one error line: $(cat "$dir/err")"
  grep -q '^ember: cannot replay' "$dir/err" || fail "$bad recording: unclear error: $(cat "$dir/err")"
  [ -e "$dir/log.txt" ] && fail "$bad recording: the game ran"
done
"$ember" --headless --record "$dir/no/such/folder.rec" "$dir" > /dev/null 2>&1; status=$?
[ $status = 2 ] || fail "an unwritable recording gave status $status"
"$ember" --headless --record a.rec --replay b.rec "$dir" > /dev/null 2>&1; status=$?
[ $status = 2 ] || fail "--record with --replay gave status $status"
echo ok
