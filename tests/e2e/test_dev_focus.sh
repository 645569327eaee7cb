#!/usr/bin/env bash
# A game restarted by the development loop keeps out of the way of the window
# the user works in (the editors, say): its new window opens where the old one
# was, below that window, and the keyboard stays with it.
. "$(dirname "$0")/lib.sh"
start_display
version() { printf 'function _init() log("version %s") end\n' "$1"; echo "$FRAME_COUNTER"; }
printf 'function _init() log("version 1") end\n' > "$WORK/game.lua"
start_game "$WORK/game.lua" --dev --frames 100000
wait_log 'version 1' || fail "the game did not start"
xdotool windowmove "$WIN" 300 200
GAME_WIN=$WIN

# The user's window: another engine window, given the keyboard and placed
# over the game's.
mkdir -p "$WORK/editor"
echo 'function _draw() cls(8) end' > "$WORK/editor/script"
SDL_AUDIODRIVER=dummy "$EMBER" "$WORK/editor" > "$WORK/editor/out.txt" 2>&1 &
EDITOR_PID=$!
trap 'kill $EDITOR_PID 2>/dev/null; cleanup' EXIT
find_window "$GAME_WIN" || fail "the editor's window did not appear"
EDITOR_WIN=$WIN
xdotool windowmove "$EDITOR_WIN" 350 250
timeout "$DEADLINE" xdotool windowfocus --sync "$EDITOR_WIN" 2>/dev/null || xdotool windowfocus "$EDITOR_WIN"
_editor_has_keys() { [ "$(xdotool getwindowfocus)" = "$EDITOR_WIN" ]; }
poll _editor_has_keys || fail "the editor's window did not take the keyboard"

# Windows in stacking order, bottom first.
_stacking() { xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | while read -r id; do echo $((id)); done; }
_below() { _stacking | grep -n -x -e "$1" -e "$2" | cut -d: -f2 | head -n 1 | grep -q -x "$1"; }

for v in 2 3; do
  version $v > "$WORK/script"
  wait_log "version $v" || fail "saving did not reload the game"
  find_window "$EDITOR_WIN" || fail "no game window after the reload"
  # The other window of the class that is not the editor's is the game's.
  GAME_WIN=$(xdotool search --onlyvisible --class ember | grep -v -x "$EDITOR_WIN" | head -n 1)
  wait_frames 3
  [ "$(xdotool getwindowfocus)" = "$EDITOR_WIN" ] || fail "reload $v took the keyboard from the editor"
  _below "$GAME_WIN" "$EDITOR_WIN" || fail "reload $v put the game over the editor: $(_stacking | tr '\n' ' ')"
  xdotool getwindowgeometry "$GAME_WIN" | grep -q 'Position: 300,200' ||
    fail "reload $v moved the game: $(xdotool getwindowgeometry "$GAME_WIN")"
done
kill "$EDITOR_PID" 2>/dev/null
xdotool key --window "$GAME_WIN" Escape
wait_game
[ "$GAME_STATUS" = 0 ] || fail "the game ended with status $GAME_STATUS"
echo ok
