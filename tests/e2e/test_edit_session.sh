#!/usr/bin/env bash
# The editors around the edits themselves: unsaved work survives a killed
# editor and is offered on the next start; a game running with --dev beside
# the editors starts afresh once per save. The edits are made with keys
# (H flips the sprite shown), so this test does not depend on where things
# are on the editors' screen.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/edit_lib.sh"
start_display
STARTER=$EDITORS_SRC/starter/sheet.png
recovery_names() { grep -q "\[\"$1\"\]" "$GAME/.ember-edit-recovery" 2>/dev/null; }

# ---- a killed editor's unsaved edit is offered again --------------------------------
start_editor
keys h
poll recovery_names sprite || fail "the unsaved flip did not reach the recovery file"
kill -9 "$GAME_PID"; wait "$GAME_PID" 2>/dev/null; GAME_PID=""
cmp -s "$GAME/sheet.png" "$STARTER" || fail "the sheet was saved without Ctrl+S"

start_editor
wait_log "Unsaved changes from the last session: sprite." || fail "the unsaved flip was not offered"
keys y
wait_log "Restored the unsaved changes of sprite" || fail "the offer was not taken"
keys ctrl+s
wait_log "Saved" || fail "Ctrl+S did not save"
poll eval '! cmp -s "$GAME/sheet.png" "$STARTER"' || fail "the restored flip was not saved"
# Flipped back and saved: the very bytes of the starter sheet again.
keys h ctrl+s
poll cmp -s "$GAME/sheet.png" "$STARTER" || fail "flipping back did not give the starter sheet"
quit_editor
[ ! -s "$GAME/.ember-edit-recovery" ] || fail "saved work is still in the recovery file"

# ---- Escape with unsaved edits asks; N stays, Y quits ------------------------------------
start_editor
keys h Escape
wait_log "quit without saving?" || fail "Escape with an unsaved edit did not ask"
wait_frames 10
kill -0 "$GAME_PID" 2>/dev/null || fail "Escape with an unsaved edit quit the editors"
keys n
wait_frames 5
kill -0 "$GAME_PID" 2>/dev/null || fail "N quit the editors"
keys Escape y
wait_game
[ "$GAME_STATUS" = 0 ] || fail "Y ended the editors with status $GAME_STATUS"
grep -q "Quit without saving." "$LOG" || fail "the quit without saving was not logged"
# Nothing is lost even then: the next start offers the edit (dropped here).
start_editor
wait_log "Unsaved changes from the last session: sprite." || fail "the edit quit without saving was not offered"
keys n
wait_log "Dropped the unsaved changes" || fail "the offer was not dropped"
quit_editor

# ---- the game with --dev beside the editors reloads once per save ---------------------
DEV_OUT=$WORK/dev.txt
reloads() { grep -c 'Reloading the game' "$DEV_OUT"; }
at_least() { [ "$(reloads)" -ge "$1" ]; }
(cd "$WORK" && SDL_AUDIODRIVER=dummy exec "$EMBER" --dev "$GAME" > "$DEV_OUT" 2>&1) &
DEV_PID=$!
trap 'kill "$DEV_PID" 2>/dev/null; cleanup' EXIT
_game_started() { grep -q "Successfully read 'flags.txt'" "$GAME/log.txt" 2>/dev/null; }
poll _game_started || fail "the game did not start with --dev"
find_window || fail "the game's window did not appear"
OTHER_WIN=$WIN start_editor
for save in 1 2; do
  keys h ctrl+s
  poll at_least "$save" || fail "save $save did not reload the game"
done
wait_frames 50
[ "$(reloads)" = 2 ] || fail "two saves reloaded the game $(reloads) times"
grep -q '^ERR ' "$GAME/log.txt" && fail "the reloaded game logged errors"
quit_editor
kill "$DEV_PID"
echo ok
