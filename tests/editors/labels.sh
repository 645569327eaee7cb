#!/usr/bin/env bash
# Every label the editors draw fits its box: the editors run headless with
# config.check_labels, which measures each label (strwidth and its font's
# glyph rows) against its box and logs an error for any that overflows,
# through every view: the three tabs, each tool, grid sizes, effects and
# songs with every slider hovered, the piano roll, layers with long names,
# the recovery offer and long messages.
# usage: labels.sh EMBER WORKDIR
set -u
. "$(dirname "$0")/lib.sh"
fresh_editors '{ scale = 3, check_labels = true }'
GAME=$WORK/game
mkdir -p "$GAME"
cp -r "$HERE/../../editors/starter/." "$GAME/"
python3 - "$GAME/map.tmj" <<'PY'
import json, sys
m = json.load(open(sys.argv[1]))
m["layers"][0]["name"] = "background of the far hills"
json.dump(m, open(sys.argv[1], "w"))
PY
printf 'return {\n  ["sprite"] = "1:00\\n",\n}\n' > "$GAME/.ember-edit-recovery"

hover_sliders() {  # every slider of the voice panel from row y
  local col row
  for col in 60 100 159 199; do
    for row in $(seq 0 10); do echo "{ 'move', $col, $(( $1 + row * 8 + 3 )) },"; done
  done
}
steps="
{ 'wait', 3 }, { 'key', 'n' },
{ 'key', '1' }, { 'key', '2' }, { 'key', '3' }, { 'key', '4' }, { 'key', '5' }, { 'key', '6' },
{ 'move', 40, 40 }, { 'key', 'g' }, { 'key', 'g' }, { 'key', 'g' }, { 'key', 'r' }, { 'key', 'ctrl+v' },
{ 'key', 'ctrl+s' },
{ 'key', 'f2' }, { 'move', 220, 16 }, { 'click', 203, 26 }, { 'click', 203, 26 }, { 'key', 'ctrl+s' },
{ 'move', 60, 60 }, { 'click', 60, 60 }, { 'key', 'f3' },
{ 'click', 14, 16 }, $(hover_sliders 46)
{ 'click', 137, 27 }, { 'click', 65, 35 }, { 'click', 150, 140 }, { 'key', 'c' }, { 'key', 'return' },
{ 'click', 42, 16 }, { 'click', 42, 16 }, $(hover_sliders 23)
{ 'key', 'tab' }, { 'key', 'ctrl+s' }, { 'click', 14, 25 }, { 'click', 14, 25 }, { 'click', 14, 25 }, { 'click', 14, 25 },
{ 'key', 'f1' }, { 'key', 'ctrl+z' }, { 'key', 'ctrl+z' }, { 'key', 'ctrl+z' },
"
drive "$GAME" "$steps" || fail "the editors ended with status $?: $(tail -n 5 "$WORK/out.txt")"
grep -q "Saved map.tmj" "$LOG" || fail "the walk did not reach the map's save"
if grep -q 'overflows its box' "$LOG"; then
  grep 'overflows its box' "$LOG" | head -n 20
  fail "labels overflow their boxes"
fi
grep -q '^ERR ' "$LOG" && { grep '^ERR ' "$LOG" | head; fail "the editors logged errors"; }
echo ok
