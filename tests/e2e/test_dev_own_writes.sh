#!/usr/bin/env bash
# In the development loop the files the game writes itself (a sound, a
# picture, a save, a screenshot, in the folder and below it) never reload it,
# while an edit of a map it reads does, once.
. "$(dirname "$0")/lib.sh"
start_display
OUT=$WORK/stdout.txt
reloads() { grep -c 'Reloading the game' "$OUT"; }
starts() { grep -c 'game started' "$OUT"; }

mkdir -p "$WORK/saves"
echo '{"width": 1}' > "$WORK/level.tmj"
cat > "$WORK/game.lua" <<'LUA'
function _init()
  newsfx(0, "coin")
  assert(savesfx(0, "boom.wav"), "savesfx")
  assert(savesfx(0, "saves/boom.wav"), "savesfx in a folder")
  srfshot(1, "shot")
  assert(screenshot("x.png"), "screenshot")
  file("save.txt", "progress")
  file("saves/slot.json", "{}")
  log("game started")
end
LUA
start_game "$WORK/game.lua" --dev --frames 100000
wait_log 'game started' || fail "the game did not start"
# Three seconds of the game's frames: each write's event has long been read.
wait_frames 150
[ "$(reloads)" = 0 ] || fail "the game's own writes reloaded it $(reloads) times: $(grep 'Reloading' "$OUT")"

echo '{"width": 2}' > "$WORK/level.tmj"
poll grep -q "Reloading the game: 'level.tmj' changed." "$OUT" || fail "editing the map did not reload the game"
_started_twice() { [ "$(starts)" -ge 2 ]; }
poll _started_twice || fail "the game did not start again"
find_window
wait_frames 150
[ "$(reloads)" = 1 ] || fail "one edit reloaded the game $(reloads) times: $(grep 'Reloading' "$OUT")"
grep -q '^ERR ' "$OUT" && fail "errors: $(grep '^ERR ' "$OUT")"
kill "$GAME_PID"; wait_game
echo ok
