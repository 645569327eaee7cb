#!/usr/bin/env bash
# Makes the recorded breakout play-through that replay.test_playthrough
# replays: a bot (breakout_bot.c) plays a copy of examples/breakout under a
# private Xvfb display while ember records, clearing level 1 and then losing
# a life in level 2; Escape ends the session. A headless replay of the
# recording then makes the golden picture, and the test itself checks the
# result. Writes tests/replay/breakout_playthrough.rec,
# tests/fixtures/golden_breakout_playthrough.png and the frame count in
# tests/replay/test_playthrough.sh, with the lives left at the end. Tries up
# to three times: a try fails when the bot does not reach its goals in time
# or catches a heart that makes up for the lost life.
# usage: make_playthrough.sh [EMBER [PNGDIFF]]   (default: build/ember, build/tests/pngdiff)
# Needs Xvfb, xdotool and a C compiler with the Xlib headers.
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
ember=$(realpath "${1:-$root/build/ember}")
pngdiff=$(realpath "${2:-$root/build/tests/pngdiff}")
[ -x "$ember" ] && [ -x "$pngdiff" ] || { echo "usage: $0 [EMBER [PNGDIFF]]"; exit 2; }
DEADLINE=30
. "$here/../e2e/lib.sh" "$ember"

rec=$here/breakout_playthrough.rec
golden=$root/tests/fixtures/golden_breakout_playthrough.png
test=$here/test_playthrough.sh

grep -q '^frames=' "$test" && grep -q '^lives=' "$test" || fail "$test lacks its frames= or lives= line"
cc -O2 -Wall -Wextra -o "$WORK/bot" "$here/breakout_bot.c" -lX11 -lm || fail "the bot does not build"

# copy_game DIR: the breakout files git keeps, and the fixed seed.
copy_game() {
  rm -rf "$1"; mkdir -p "$1"
  (cd "$root/examples/breakout" && git ls-files --cached --others --exclude-standard . |
     while IFS= read -r f; do mkdir -p "$1/$(dirname "$f")" && cp "$f" "$1/$f"; done)
  echo '{ seed = 1 }' > "$1/config.txt"
}

_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$WIN" ]; }

start_display
attempt() {
  local game=$WORK/game
  copy_game "$game"
  rm -f "$WORK/play.rec"
  # The log of the engine goes to the game's folder; fail() shows $WORK/log.txt.
  ln -sf "$game/log.txt" "$WORK/log.txt"
  unset SDL_VIDEODRIVER
  SDL_AUDIODRIVER=dummy "$ember" --record "$WORK/play.rec" "$game" > "$WORK/stdout.txt" 2>&1 &
  GAME_PID=$!
  find_window || { echo "no window appeared"; return 1; }
  xdotool windowfocus "$WIN"
  poll _focused || { echo "the window did not get the focus"; return 1; }
  if ! "$WORK/bot" "$WIN" > "$WORK/bot.txt"; then
    kill "$GAME_PID" 2>/dev/null; wait "$GAME_PID" 2>/dev/null; GAME_PID=""
    return 1
  fi
  lives=$(sed -n 's/^lives \([0-9]\)$/\1/p' "$WORK/bot.txt")
  [ -n "$lives" ] || { echo "the bot did not tell the lives left"; return 1; }
  xdotool key Escape
  wait_game
  [ "$GAME_STATUS" = 0 ] || { echo "the recorded game ended with status $GAME_STATUS"; return 1; }

  # The golden picture comes from a headless replay of a fresh copy.
  copy_game "$WORK/replay"
  "$ember" --headless --replay "$WORK/play.rec" --screenshot "$WORK/final.png" "$WORK/replay" \
    > /dev/null 2>&1 || { echo "the headless replay failed"; tail -n 5 "$WORK/replay/log.txt"; return 1; }
  frames=$(sed -n 's/^.*The recording ended after \([0-9]*\) frames\..*$/\1/p' "$WORK/replay/log.txt")
  [ -n "$frames" ] || { echo "the replay did not reach the end of the recording"; return 1; }
  cp "$WORK/play.rec" "$rec"
  cp "$WORK/final.png" "$golden"
  sed -i -e "s/^frames=.*/frames=$frames/" -e "s/^lives=.*/lives=$lives/" "$test"
  echo "recorded $frames frames ($(stat -c %s "$rec") bytes)"
  "$test" "$ember" "$pngdiff"
}

for try in 1 2 3; do
  attempt && { echo "wrote $rec and $golden"; exit 0; }
  echo "attempt $try did not make a good play-through"
done
git -C "$root" checkout -- "$rec" "$golden" "$test" 2>/dev/null
fail "no good play-through in three attempts"
