#!/usr/bin/env bash
# A map layer renamed with real mouse and keys: a double click on its name,
# the name typed. Escape while typing drops the name and leaves the editors
# running; Enter keeps it, Ctrl+S saves it, and Escape quits again after.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/edit_lib.sh"
start_display
start_editor
keys F2
wait_frames 3

double_click() { move "$1" "$2"; xdotool click --window "$WIN" --repeat 2 --delay 80 1; wait_frames 3; }
BACKGROUND="230 45"  # the second row of the layer list

double_click $BACKGROUND
keys BackSpace BackSpace s k y Escape
wait_frames 5 || fail "Escape while typing a name quit the editors"
double_click $BACKGROUND
keys BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
keys h i l l s Return ctrl+s
wait_log 'Saved map.tmj' || fail "Ctrl+S did not save the map"
quit_editor

python3 - "$GAME/map.tmj" <<'PY' || fail "the saved layers are wrong"
import json, sys
names = [l["name"] for l in json.load(open(sys.argv[1]))["layers"] if l["type"] == "tilelayer"]
assert names == ["hills", "ground"], names
PY
echo ok
