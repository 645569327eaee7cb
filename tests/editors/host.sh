#!/usr/bin/env bash
# ember --edit as the host runs it: which editors, which game folder, and a new
# game made from the starter game. The editors here are a probe that logs what
# it was given.
# usage: host.sh EMBER WORKDIR
set -u
ember=$1; work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"; mkdir -p "$work"
cp -r "$here/../fixtures/editors_probe" "$work/editors"
export EMBER_EDITORS_DIR=$work/editors
fail() { echo "FAIL: $*"; cat "$work/out.txt" 2>/dev/null | tail -n 20; exit 1; }
edit() { "$ember" --edit --headless --frames 1 "$@" > "$work/out.txt" 2>&1; }

# A folder that does not exist is made from the starter game, whole.
edit "$work/new/game"; status=$?
[ $status = 0 ] || fail "--edit of a new folder ended with status $status"
cmp -s "$work/new/game/notes.txt" "$work/editors/starter/notes.txt" || fail "the starter game was not copied"
grep -q "Made a new game in '$work/new/game'" "$work/out.txt" || fail "making the game was not said"
grep -q "edited game: $work/new/game\$" "$work/editors/log.txt" || fail "editgame() did not name the new folder"
[ -z "$(ls "$work/new" | grep -v '^game$')" ] || fail "something was left beside the new game: $(ls "$work/new")"

# A new folder named with the slash a shell's completion adds; a folder under
# the name the game is built in before it is renamed into place is someone
# else's and is kept as it was.
edit "$work/slash/" || fail "--edit of a new folder named with a slash failed: $(cat "$work/out.txt")"
cmp -s "$work/slash/notes.txt" "$work/editors/starter/notes.txt" || fail "the slashed folder did not get the starter game"
mkdir -p "$work/mine.new-game"; echo precious > "$work/mine.new-game/keep.txt"
edit "$work/mine" || fail "--edit beside a folder of the staging name failed"
cmp -s "$work/mine/notes.txt" "$work/editors/starter/notes.txt" || fail "mine did not get the starter game"
[ "$(cat "$work/mine.new-game/keep.txt" 2>/dev/null)" = precious ] || fail "a folder the editors did not make was removed"
[ -z "$(ls "$work" | grep 'new-game-')" ] || fail "a staging folder was left: $(ls "$work")"

# An empty folder gets the starter game as well.
mkdir -p "$work/empty"
edit "$work/empty" || fail "--edit of an empty folder failed"
cmp -s "$work/empty/notes.txt" "$work/editors/starter/notes.txt" || fail "an empty folder did not get the starter game"

# An existing folder is edited as it is; a relative path becomes absolute.
mkdir -p "$work/old"; echo mine > "$work/old/script"
(cd "$work" && "$ember" --edit --headless --frames 1 old > "$work/out.txt" 2>&1) || fail "--edit of an existing folder failed"
[ "$(cat "$work/old/script")" = mine ] && [ ! -e "$work/old/notes.txt" ] || fail "an existing game was changed"
grep -q "edited game: $work/old\$" "$work/editors/log.txt" || fail "editgame() did not give the absolute path"

# Refused, with status 2 and a reason: a file for a folder, editors that are
# not there, --edit with a packing or a recording.
cases=(
  "a file for the game folder|$work/old/script|is not a folder"
  "editors missing|$work/elsewhere|holds no editors|EMBER_EDITORS_DIR=$work/none"
  "with --pack|--pack $work/old $work/out|goes with neither"
  "with --record|--record rec.bin $work/old|goes with neither"
)
for c in "${cases[@]}"; do
  IFS='|' read -r what args want env <<< "$c"
  # shellcheck disable=SC2086
  env $env "$ember" --edit --headless --frames 1 $args > "$work/out.txt" 2>&1; status=$?
  [ $status = 2 ] || fail "$what: status $status, expected 2"
  grep -q "$want" "$work/out.txt" || fail "$what: no '$want' in the message"
done
[ ! -e "$work/elsewhere" ] || fail "a refused --edit made a folder"

# Editors installed where they cannot write keep their log in the user's data
# folder, as a packaged game does.
export XDG_DATA_HOME=$work/xdg
run=("$ember" --edit --headless --frames 1 "$work/old")
if [ "$(id -u)" != 0 ]; then
  chmod -R a-w "$work/editors"; "${run[@]}" > "$work/out.txt" 2>&1; status=$?; chmod -R u+w "$work/editors"
elif unshare -rm true 2> /dev/null; then
  rm -f "$work/editors/log.txt"
  unshare -rm sh -c 'mount --bind -o ro "$1" "$1" && shift && exec "$@"' sh "$work/editors" "${run[@]}" \
    > "$work/out.txt" 2>&1
  status=$?
else
  status=skip
fi
if [ "$status" != skip ]; then
  [ "$status" = 0 ] || fail "read-only editors ended with status $status"
  grep -q "edited game: $work/old\$" "$work/xdg/ember-editors/log.txt" || fail "the editors' log is not in the data folder"
fi
echo ok
