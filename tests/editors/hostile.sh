#!/usr/bin/env bash
# Game folders the editors must survive: files that are pipes, huge, endless
# or links; each case opens within DRIVE_LIMIT seconds, says what it skipped
# or refused on screen, and leaves the file as it was.
# usage: hostile.sh EMBER WORKDIR
set -u
. "$(dirname "$0")/lib.sh"
fresh_editors '{ scale = 3 }'
DRIVE_LIMIT=60

# new_game NAME: a game from the starter in $WORK/NAME (the path in $GAME).
new_game() {
  GAME=$WORK/$1
  rm -rf "$GAME"; mkdir -p "$GAME"
  cp -r "$HERE/../../editors/starter/." "$GAME/"
}

# said_at_start TEXT...: steps checking that the message at start holds each TEXT.
said_at_start() {
  local a checks=""
  for a in "$@"; do checks="$checks and (ui.message() or ''):find('$a', 1, true) ~= nil"; done
  echo "{ 'wait', 2 }, { 'call', function() expect('said at start: $*', true $checks) end },"
}

# ---- pipes: never read (a reader would wait for a writer), named as skipped ----
for name in sounds.lua .ember-edit-recovery flags.txt sheet.png map.tmj script; do
  new_game "fifo_${name#.}"
  rm -f "$GAME/$name"; mkfifo "$GAME/$name"
  drive "$GAME" "$(said_at_start "$name" 'not a regular file')" || fail "$name as a pipe: the editors ended with status $?"
  expectations 1
  [ -p "$GAME/$name" ] || fail "$name as a pipe was replaced"
done

echo ok
