#!/usr/bin/env bash
# A map layer renamed in the editor (a double click on its name, the new name
# typed, Enter) is an edit: marked unsaved, undone and redone, and saved under
# its new name with its cells, the old name gone from the file. Escape drops
# the typing; a name another layer has, or none, is refused.
# usage: rename.sh EMBER WORKDIR
set -u
. "$(dirname "$0")/lib.sh"
fresh_editors '{ scale = 3, check_labels = true }'
GAME=$WORK/game
mkdir -p "$GAME"
cp -r "$HERE/../../editors/starter/." "$GAME/"

# The starter's layers, front first in the list: ground (row at y 32), background (y 41).
typed() { local k; for k in $(echo "$1" | sed 's/./& /g'); do echo "{ 'key', '$k' },"; done; }
erase() { local i; for i in $(seq "$1"); do echo "{ 'key', 'backspace' },"; done; }
rename() { echo "{ 'click', 220, $1 }, { 'click', 220, $1 }, $(erase "$2") $(typed "$3")"; }
saved() { echo "{ 'call', function() expect('$1', $2 shown('F2 map ') and not shown('F2 map*')) end },"; }
unsaved() { echo "{ 'call', function() expect('$1', $2 shown('F2 map*')) end },"; }
steps="
{ 'key', 'f2' },
$(rename 41 10 'sky') { 'key', 'escape' },
$(saved 'Escape drops the typed name' "shown('layer background') and")
$(rename 41 10 'ground') { 'key', 'return' },
$(saved 'the name of another layer is refused' "shown('layer background') and")
$(rename 41 10 '') { 'key', 'space' }, { 'key', 'return' },
$(saved 'a blank name is refused' "shown('layer background') and")
$(rename 32 6 'floor') { 'move', 60, 60 }, { 'key', 'return' }, { 'move', 220, 35 },
$(unsaved 'a rename is an edit' "shown('layer floor') and")
{ 'key', 'ctrl+z' },
$(saved 'a rename is undone' "shown('layer ground') and")
{ 'key', 'ctrl+y' },
$(unsaved 'and redone' "shown('layer floor') and")
{ 'key', 'ctrl+s' },
$(saved 'and saved' "shown('layer floor') and")
"
drive "$GAME" "$steps" || fail "the editors ended with status $?: $(tail -n 5 "$WORK/out.txt")"
grep 'expect' "$LOG"
expectations 7
grep -q "Saved map.tmj" "$LOG" || fail "the map was not saved"
python3 - "$HERE/../../editors/starter/map.tmj" "$GAME/map.tmj" <<'PY' || fail "the saved map is wrong"
import json, sys
old, new = (json.load(open(p)) for p in sys.argv[1:3])
def tiles(m): return {l["name"]: l["data"] for l in m["layers"] if l["type"] == "tilelayer"}
was, now = tiles(old), tiles(new)
assert list(now) == ["background", "floor"], "layers %s" % list(now)
assert now["floor"] == was["ground"] and now["background"] == was["background"], "the cells changed"
PY
grep -q 'overflows its box' "$LOG" && { grep 'overflows its box' "$LOG" | head; fail "labels overflow their boxes"; }
grep -q '^ERR ' "$LOG" && { grep '^ERR ' "$LOG" | head; fail "the editors logged errors"; }
echo ok
