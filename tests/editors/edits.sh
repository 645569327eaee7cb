#!/usr/bin/env bash
# Small faults of the editors, each a walk: hiding a map layer is a view, not
# an edit (no unsaved mark, nothing for the recovery file); a small drag on a
# song's loop slider moves it by a bar at most, not by several.
# usage: edits.sh EMBER WORKDIR
set -u
. "$(dirname "$0")/lib.sh"
fresh_editors '{ scale = 3, check_labels = true }'
GAME=$WORK/game
steps="
{ 'key', 'f2' }, { 'click', 200, 36 }, { 'wait', 60 },
{ 'call', function() expect('a hidden layer leaves the map saved', shown('F2 map ') or not shown('F2 map*')) end },
{ 'key', 'f3' }, { 'click', 42, 16 }, { 'drag', 186, 26, 191, 26 }, { 'key', 'ctrl+s' },
"
drive "$GAME" "$steps" || fail "the editors ended with status $?"
expectations 1
if grep -qs '"map"' "$GAME/.ember-edit-recovery"; then fail "hiding a layer reached the recovery file"; fi
loop=$(grep -o 'loop = [a-z0-9]*' "$GAME/sounds.lua")
case "$loop" in "loop = false"|"loop = true") ;; *) fail "a 5-pixel drag of the loop slider gave '$loop'";; esac
echo ok
