#!/usr/bin/env bash
# A real recorded session of examples/breakout (made by make_playthrough.sh
# with a bot under Xvfb: level 1 cleared, then a life lost in level 2, ended
# with Escape) replays headless without diverging, runs to its last frame, and
# ends on the stored picture, which shows level 2 and the lives left.
# usage: test_playthrough.sh EMBER PNGDIFF
set -u
ember=$1; pngdiff=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
rec=$here/breakout_playthrough.rec
golden=$root/tests/fixtures/golden_breakout_playthrough.png
# The recording's length and the lives left at its end (one fewer than when
# level 2 began); make_playthrough.sh rewrites these lines.
frames=4010
lives=3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; tail -n 20 "$dir/game/log.txt" 2>/dev/null; exit 1; }

# The game as it was when recorded: the files git keeps (no saved score) and
# the seed the recording was made with.
mkdir -p "$dir/game"
(cd "$root/examples/breakout" && git ls-files --cached --others --exclude-standard . |
   while IFS= read -r f; do mkdir -p "$dir/game/$(dirname "$f")" && cp "$f" "$dir/game/$f"; done)
[ -f "$dir/game/script" ] || cp -r "$root/examples/breakout/." "$dir/game/"
rm -f "$dir/game/log.txt" "$dir/game/hiscore.txt"
echo '{ seed = 1 }' > "$dir/game/config.txt"

"$ember" --headless --replay "$rec" --screenshot "$dir/final.png" "$dir/game" > /dev/null 2> "$dir/err"
status=$?
[ $status = 0 ] || fail "the replay ended with status $status: $(cat "$dir/err")"
grep -q 'diverged' "$dir/game/log.txt" && fail "the replay diverged"
grep -q 'different script' "$dir/game/log.txt" && fail "the game's script is not the recorded one"
grep -q "The recording ended after $frames frames\." "$dir/game/log.txt" ||
  fail "the replay did not run the recording's $frames frames"
"$pngdiff" "$golden" "$dir/final.png" || fail "the last screen differs from $golden"

# What the last screen shows, read back by the engine: the level in the top
# bar ("LV 2" in the small font, as the game prints it) and the life icons,
# one per 8-pixel slot from the right edge.
mkdir -p "$dir/check"
cp "$golden" "$dir/check/final.png"
cat > "$dir/check/script" <<'LUA'
function _init()
  local shot = newsrf("final.png")
  target(shot)
  local s = flr(srfsize() / 128)
  local function at(x, y) return pget(x * s, y * s) end
  newsrf(128, 10, "want")
  target("want"); cls(0); font("smol"); print("LV 2", 66, 2, 6); font()
  local want = {}
  for y = 0, 9 do for x = 60, 90 do want[y * 128 + x] = pget(x, y) end end
  target(shot)
  local same = true
  for y = 0, 9 do for x = 60, 90 do
    if at(x, y) ~= want[y * 128 + x] then same = false end
  end end
  local lives = 0
  for i = 1, 5 do
    local any = false
    for y = 1, 8 do for x = 127 - i * 8, 134 - i * 8 do
      if at(x, y) ~= 0 then any = true end
    end end
    if any then lives = lives + 1 end
  end
  target()
  log("level 2 shown: " .. tostring(same))
  log("lives shown: " .. lives)
  require_exit()
end
LUA
"$ember" --headless --frames 5 "$dir/check" > /dev/null 2>&1
grep -q 'level 2 shown: true' "$dir/check/log.txt" || fail "the last screen does not show level 2"
grep -q "lives shown: $lives\$" "$dir/check/log.txt" ||
  fail "the last screen does not show $lives lives: $(grep 'lives shown' "$dir/check/log.txt")"
echo ok
