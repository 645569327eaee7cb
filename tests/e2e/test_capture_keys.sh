#!/usr/bin/env bash
# F6 saves a screenshot, F8 starts and stops a GIF recording, F9 saves the
# last seconds: real key events under Xvfb, files in the game's "captures".
. "$(dirname "$0")/lib.sh"
start_display
cat > "$WORK/game.lua" <<'LUA'
local t = 0
function _update() t = t + 1 end
function _draw() cls(1) rectfill(t % 128, 40, t % 128 + 10, 60, 8) end
LUA
start_game "$WORK/game.lua"
saved() { [ "$(grep -c "$1" "$WORK/log.txt")" -ge "$2" ]; }

press F6
poll saved 'Saved screenshot at captures/' 1 || fail "F6 saved no screenshot"
press F8
wait_log 'Recording GIF to captures/' || fail "F8 started no recording"
wait_frames 10
press F8
poll saved 'Saved GIF at captures/' 1 || fail "the second F8 saved no GIF"
press F9
poll saved 'Saved GIF at captures/' 2 || fail "F9 saved no GIF"
press Escape
wait_game
[ "$GAME_STATUS" = 0 ] || fail "exit status $GAME_STATUS"
grep -q '^ERR ' "$WORK/log.txt" && fail "errors logged"

game=$(basename "$WORK")
pngs=$(ls "$WORK"/captures/"$game"_*.png 2>/dev/null | wc -l)
gifs=$(ls "$WORK"/captures/"$game"_*.gif 2>/dev/null | wc -l)
[ "$pngs" = 1 ] && [ "$gifs" = 2 ] || fail "captures: $(ls "$WORK/captures")"
for f in "$WORK"/captures/*.gif; do
  [ "$(head -c 6 "$f")" = GIF89a ] || fail "$f is not a GIF"
done
ls "$WORK"/captures/*.tmp~* >/dev/null 2>&1 && fail "a partial file was left"
# The screenshot is at the window's scale: 128 x 4 wide (the PNG header's width).
[ "$(od -An -tu1 -j16 -N4 "$WORK"/captures/*.png | tr -s ' ')" = " 0 0 2 0" ] || fail "screenshot width"
echo ok
