#!/usr/bin/env bash
# --record and --replay with paths that are not theirs: a record target that
# is one of the game's files or any other file but a recording is refused and
# left as it was; what is not a regular file (a folder, a pipe, a device) is
# refused by both without waiting on it, as is a file far too large to be a
# recording. Each refusal is one line on stderr, status 2, and no game run.
set -u
ember=$1
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

game=$dir/game
mkdir "$game" "$game/sub"
cp "$here/game.lua" "$game/script"
echo '{ seed = 1 }' > "$game/config.txt"
echo 'name = paths' > "$game/game.txt"
echo 'an old log' > "$game/log.txt"
echo 'my notes' > "$game/notes.txt"
ln -s script "$game/script-link"
mkfifo "$game/pipe.rec"
truncate -s 1T "$game/sparse.rec" || fail "cannot make a sparse file"
printf 'EMBERREC' > "$game/huge.rec"
truncate -s 300M "$game/huge.rec"

# refused OPTION FILE WHY: the run ends at once, with status 2 and one line.
refused() {
  rm -f "$game/log.txt.before"; cp "$game/log.txt" "$game/log.txt.before"
  timeout 20 "$ember" --headless --frames 5 "$1" "$2" "$game" > "$dir/out" 2> "$dir/err"; status=$?
  [ $status = 2 ] || fail "$1 $2: status $status ($(cat "$dir/err"))"
  [ "$(wc -l < "$dir/err")" = 1 ] || fail "$1 $2: not one error line: $(cat "$dir/err")"
  grep -q "^ember: cannot ${1#--}: .*$3" "$dir/err" || fail "$1 $2: unclear error: $(cat "$dir/err")"
  cmp -s "$game/log.txt" "$game/log.txt.before" || fail "$1 $2: the game ran"
}

# The game's own files, by any path or link, and files that are not recordings.
cases=(
  "script            is the game's file script"
  "config.txt        is the game's file config.txt"
  "game.txt          is the game's file game.txt"
  "log.txt           is the game's file log.txt"
  "./sub/../script   is the game's file script"
  "$game/config.txt  is the game's file config.txt"
  "script-link       is the game's file script"
  "notes.txt         exists and is not a recording"
)
for c in "${cases[@]}"; do
  read -r target why <<< "$c"
  case $target in /*) file=$target ;; *) file=$game/$target ;; esac
  before=$(cat "$file")
  refused --record "$target" "$why"
  [ "$(cat "$file")" = "$before" ] || fail "--record $target changed the file"
done
# Not even a missing game file may become a recording.
rm "$game/game.txt"
refused --record game.txt "is the game's file game.txt"
[ -e "$game/game.txt" ] && fail "--record game.txt left a file behind"

# Not regular files, and a file no recording could fill.
for target in sub pipe.rec /dev/zero /dev/null; do
  refused --record "$target" "is not a regular file"
done
for target in sub pipe.rec /dev/zero; do
  refused --replay "$target" "is not a regular file"
done
refused --replay sparse.rec "larger than 256 MiB"
refused --replay huge.rec "larger than 256 MiB"

# An earlier recording is recorded over, and replays.
"$ember" --headless --frames 10 --record play.rec "$game" > /dev/null 2>&1 || fail "first recording"
"$ember" --headless --frames 20 --record play.rec "$game" > /dev/null 2>&1 || fail "recording over a recording"
"$ember" --headless --replay play.rec "$game" > /dev/null 2>&1 || fail "replaying the second recording"
grep -q 'The recording ended after 20 frames.' "$game/log.txt" || fail "the second recording did not replace the first"
echo ok
