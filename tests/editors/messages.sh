#!/usr/bin/env bash
# What the editors say is read whole and stays: a sounds.lua they cannot read
# is named with its line on the sound tab for as long as it lasts (and said on
# the tab shown at start, past the few seconds a message used to last); a
# long message wraps; a message goes with the next key.
# usage: messages.sh EMBER WORKDIR
set -u
. "$(dirname "$0")/lib.sh"
fresh_editors '{ scale = 3, check_labels = true }'
GAME=$WORK/game
mkdir -p "$GAME"
cp -r "$HERE/../../editors/starter/." "$GAME/"
printf -- '-- sounds\nnewsfx(0, { wave = "sine" })\nnewsfx(1, { wave = = 3 })\n' > "$GAME/sounds.lua"
cp "$GAME/sounds.lua" "$WORK/broken.lua"

steps="
{ 'wait', 300 },
{ 'call', function() expect('the reason, with its line, still on the first tab after 5 s', shown('sounds.lua:3:')) end },
{ 'key', 'f3' },
{ 'call', function() expect('the key took the message away', ui.message() == nil) end },
{ 'wait', 300 },
{ 'call', function() expect('the sound tab names the line it could not read', shown('sounds.lua:3:')) end },
{ 'key', 'f1' },
{ 'call', function() expect('the sprite tab does not', not shown('sounds.lua:3:')) end },
{ 'key', 'f3' }, { 'key', 'ctrl+s' }, { 'wait', 300 },
{ 'call', function() expect('the save and the kept file said whole, after 5 s',
    shown('Saved sounds.lua; the old file is sounds.lua.bak.')) end },
{ 'call', function() expect('the problem is gone once the file is kept', not shown('sounds.lua:3:')) end },
{ 'key', 'down' },
{ 'call', function() expect('the next key took the message away', ui.message() == nil) end },
"
drive "$GAME" "$steps" || fail "the editors ended with status $?: $(tail -n 5 "$WORK/out.txt")"
expectations 7
cmp -s "$GAME/sounds.lua.bak" "$WORK/broken.lua" || fail "the unreadable sounds.lua was not kept as sounds.lua.bak"
grep -q 'overflows its box' "$LOG" && { grep 'overflows' "$LOG" | head; fail "a label overflows"; }
echo ok
