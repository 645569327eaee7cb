#!/usr/bin/env bash
# A new game made by --edit leaves room for the maker's own sprites: its
# sheet holds the built-in sheet's sprites at their numbers, and below them
# blank rows (colour 0) up to sprite 255, the last a map cell or a flag can
# name; the starter map's tileset spans the whole sheet, so Tiled shows
# every sprite painted; the starter game runs on it.
# usage: room.sh EMBER WORKDIR
set -u
. "$(dirname "$0")/lib.sh"
fresh_editors '{ scale = 3, check_labels = true }'
GAME=$WORK/game
steps="
{ 'call', function()
  local s = ui.sheet
  expect('the sheet is 128 x 128', s.w == 128 and s.h == 128)
  local built_in, blank = true, true
  for y = 0, s.h - 1 do
    for x = 0, s.w - 1 do
      target(s.surface)
      local c = pget(x, y)
      target('sheet')
      if y < 96 then built_in = built_in and c == pget(x, y) else blank = blank and c == 0 end
    end
  end
  target()
  expect('the top 96 rows are the built-in sheet', built_in)
  expect('the rows below are colour 0', blank)
end },
"
drive "$GAME" "$steps" || fail "the editors ended with status $?: $(tail -n 5 "$WORK/out.txt")"
grep 'expect' "$LOG"
expectations 3
python3 - "$GAME/map.tmj" <<'PY' || fail "the starter map's tileset does not span the sheet"
import json, sys
t = json.load(open(sys.argv[1]))["tilesets"][0]
assert (t["image"], t["imagewidth"], t["imageheight"], t["columns"], t["tilecount"]) == ("sheet.png", 128, 128, 16, 256), t
PY
"$EMBER" --headless --unpaced --frames 60 "$GAME" > "$WORK/game.txt" 2>&1 || fail "the starter game ended with status $?"
grep -q '^ERR ' "$GAME/log.txt" && { grep '^ERR ' "$GAME/log.txt" | head; fail "the starter game logged errors"; }
echo ok
