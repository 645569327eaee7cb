#!/usr/bin/env bash
# In the development loop a saved script restarts the game, a
# save by rename (temporary file, then rename) restarts it once, F5 restarts
# it by hand, and the main window stays where the user moved it.
. "$(dirname "$0")/lib.sh"
start_display
version() { printf 'function _init() log("version %s") end\n' "$1"; echo "$FRAME_COUNTER"; }
# log.txt starts afresh with each start of the game; standard output keeps all.
OUT=$WORK/stdout.txt
reloads() { grep -c 'Reloading the game' "$OUT"; }
_window_at() { xdotool getwindowgeometry "$WIN" 2>/dev/null | grep -q "Position: $1"; }

version 1 > "$WORK/game.lua"
start_game "$WORK/game.lua" --dev --frames 100000
wait_log 'version 1' || fail "the first script did not run"
xdotool windowmove "$WIN" 130 90
poll _window_at '130,90' || fail "the window could not be moved"
wait_frames 3

# A plain save: the new script runs (the wait's deadline is generous: a
# loaded machine is slow, not wrong).
version 2 > "$WORK/script"
wait_log 'version 2' || fail "saving the script did not reload the game"
find_window
poll _window_at '130,90' || fail "the window did not keep its place: $(xdotool getwindowgeometry "$WIN")"
wait_frames 3

# A save through a temporary file and a rename: exactly one reload.
before=$(reloads)
version 3 > "$WORK/script.tmp"
mv "$WORK/script.tmp" "$WORK/script"
wait_log 'version 3' || fail "a rename-save did not reload the game"
find_window
wait_frames 20
[ "$(reloads)" = $((before + 1)) ] || fail "a rename-save reloaded $(( $(reloads) - before )) times"

# Files the game writes for itself (here the frame counter) and log.txt do
# not count; F5 reloads by hand.
[ "$(grep -c 'version 3' "$OUT")" = 1 ] || fail "the game reloaded without a save"
timeout "$DEADLINE" xdotool windowfocus --sync "$WIN" 2>/dev/null || xdotool windowfocus "$WIN"
wait_frames 3
press F5

_seen_twice() { [ "$(grep -c 'version 3' "$OUT")" -ge 2 ]; }
poll _seen_twice || fail "F5 did not reload the game"
grep -q 'Reloading the game (F5)' "$OUT" || fail "the F5 reload was not logged"
find_window
xdotool key --window "$WIN" Escape
wait_game
[ "$GAME_STATUS" = 0 ] || fail "the game ended with status $GAME_STATUS"
echo ok
