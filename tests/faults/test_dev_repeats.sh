#!/usr/bin/env bash
# The development loop under a game that fails every frame: each warning and
# error is written once per start with a count of what was left out, and a
# game whose start failed (a broken map) is stopped with the error shown.
set -u
ember=$1
dir=$(mktemp -d); trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; tail -n 30 "$dir/log.txt"; exit 1; }
count() { grep -c -F -- "$1" "$dir/log.txt"; }
run() { SDL_AUDIODRIVER=dummy timeout 60 "$ember" --headless --unpaced --frames 100 "$@" "$dir" > "$dir/out.txt" 2>&1 || fail "status $?"; }

# A missing map read every frame: one warning, then the count.
echo 'function _update() mget(0, 0) mget(1, 1) end' > "$dir/script"
run --dev
[ "$(count ' !! Attempt to read from inexistent tile map.')" = 1 ] || fail "the warning was written $(count 'inexistent tile map') times"
grep -q '^  \. The development loop wrote each warning and error once: 199 repeats were left out\.$' "$dir/log.txt" ||
  fail "no count of the repeats"
grep -q 'stopped by the error' "$dir/log.txt" && fail "a game that starts well was stopped"
# Outside the loop every line is written, as always.
run
[ "$(count ' !! Attempt to read from inexistent tile map.')" = 200 ] || fail "a plain run left lines out"

# A map that cannot be read at the start stops the game with the error in view.
printf '{"width": 4, "height"' > "$dir/map.tmj"
echo 'function _init() newmap("ground", "map.tmj") end function _update() tilemap("ground") end' > "$dir/script"
run --dev
[ "$(count "ERR Can't load map 'map.tmj'")" = 1 ] || fail "the map's error was not written once"
grep -q 'The game is stopped by the error' "$dir/log.txt" || fail "the game was not stopped"
grep -q 'inexistent surface' "$dir/log.txt" && fail "the stopped game went on"
echo ok
