#!/usr/bin/env bash
# Saves that fail say which file and why (the system's reason), and the
# message stays until the next key: each editor's Ctrl+S in a game folder the
# editors may not write, and the recovery file that cannot be kept. As root
# the editors run as the user nobody (root writes anywhere); skipped (77)
# when that cannot be done.
# usage: saves.sh EMBER WORKDIR
set -u
. "$(dirname "$0")/lib.sh"
as_user=()
if [ "$(id -u)" = 0 ]; then
  command -v setpriv > /dev/null || { echo "no setpriv to drop root"; exit 77; }
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
fresh_editors '{ scale = 3, check_labels = true }'
chmod -R a+rwX "$WORK"
GAME=$WORK/game
mkdir -p "$GAME"
cp -r "$HERE/../../editors/starter/." "$GAME/"
mkdir -p "$GAME/exports"
printf 'newsfx(0, { wave = "sine" })\n' > "$GAME/sounds.lua"
chmod -R a+rX,a-w "$GAME"
"${as_user[@]}" sh -c "touch '$GAME/x' 2> /dev/null" && { echo "the game folder stays writable here"; exit 77; }

said() {  # the message said now holds each of its arguments
  local a checks="" what=$1; shift
  for a in "$@"; do checks="$checks and (ui.message() or ''):find('$a', 1, true) ~= nil"; done
  echo "{ 'call', function() expect('$what', true $checks) end },"
}
steps="
{ 'key', 'h' }, { 'wait', 60 },
$(said 'the recovery file, unwritten, is named with the reason' '.ember-edit-recovery' 'Permission denied')
{ 'key', 'ctrl+s' }, { 'wait', 300 },
$(said 'the sheet, unsaved, is named with the reason, after 5 s' 'sheet.png' 'Permission denied')
{ 'key', 'f2' }, { 'click', 60, 60 }, { 'key', 'ctrl+s' },
$(said 'the map, unsaved, is named with the reason' 'map.tmj' 'Permission denied')
{ 'key', 'f3' }, { 'key', 'm' }, { 'key', 'ctrl+s' },
$(said 'sounds.lua, unsaved, is named with the reason' 'sounds.lua' 'Permission denied')
{ 'key', 'e' },
$(said 'the export, unwritten, is named' 'exports/sound0.wav')
"
drive_as() { "${as_user[@]}" env EMBER_EDITORS_DIR="$EDITORS" SDL_AUDIODRIVER=dummy "$EMBER" --edit --headless --unpaced \
  --frames 20000 "$GAME" > "$WORK/out.txt" 2>&1; }
drive() {  # as lib.sh's, run as the user chosen above
  cat > "$EDITORS/steps.lua" <<LUA
local function expect(what, ok) log("expect " .. (ok and "ok" or "FAILED") .. ": " .. what) end
return { $1 }
LUA
  drive_as
}
drive "$steps" || fail "the editors ended with status $?: $(tail -n 5 "$WORK/out.txt")"
grep 'expect' "$LOG"
expectations 5
echo ok
