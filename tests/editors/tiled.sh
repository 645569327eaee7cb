#!/usr/bin/env bash
# Maps go both ways between Ember and the Tiled editor itself: a map savemap
# writes opens in Tiled; the copy Tiled saves (its own JSON) gives newmap the
# same cells; savemap over Tiled's file keeps what Tiled wrote and Tiled opens
# it again with the new cells. Skipped (77) without Tiled.
# usage: tiled.sh EMBER WORKDIR
set -u
ember=$1; work=$2
command -v tiled > /dev/null || { echo "SKIP: Tiled is not installed"; exit 77; }
rm -rf "$work"; mkdir -p "$work/game"
fail() { echo "FAIL: $*"; tail -n 20 "$work/game/log.txt" 2>/dev/null; exit 1; }
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
tiled_export() { timeout 120 tiled --export-map "$1" "$2" > "$work/tiled.txt" 2>&1 && [ -s "$2" ]; }
run() {
  cp "$1" "$work/game/script"
  "$ember" --headless --frames 1 "$work/game" > /dev/null 2>&1 || fail "the game $1 ended with an error status"
  ! grep -q '^ERR ' "$work/game/log.txt" || fail "the game $(basename "$1") logged an error"
}
# cells FILE: every tile layer of a map as "name=data" lines, read by newmap.
cat > "$work/cells.lua" <<'LUA'
local info = mapinfo(FILE)
for i, name in ipairs(info.layers) do
  newmap("l" .. i, FILE, name)
  target("l" .. i)
  log("cells " .. name .. "=" .. expsrf())
  target()
end
LUA
cells() {
  { echo "FILE = '$1'"; cat "$work/cells.lua"; } > "$work/cells_game.lua"
  run "$work/cells_game.lua"
  grep -o 'cells .*' "$work/game/log.txt"
}

cat > "$work/make.lua" <<'LUA'
local function layer(name, cells)
  newsrf(40, 12, name) target(name) cls(0) target()
  tilemap(name)
  for _, c in ipairs(cells) do mset(c[1], c[2], c[3]) end
end
layer("ground", { { 0, 0, 1 }, { 39, 11, 191 }, { 5, 6, 17 } })
layer("top", { { 2, 3, 44 }, { 20, 0, 255 } })
assert(savemap("made.tmj", { { name = "ground", map = "ground" }, { name = "top", map = "top" } },
               { tileset = "sheet.png", sheetw = 128, sheeth = 128 }))
LUA
run "$work/make.lua"
cp "$work/game/made.tmj" "$work/made.tmj"
tiled_export "$work/made.tmj" "$work/made.tmx" || fail "Tiled could not open the map savemap made: $(cat "$work/tiled.txt")"
tiled_export "$work/made.tmj" "$work/game/tiled.tmj" || fail "Tiled could not save the map as JSON"
made=$(cells "$work/made.tmj"); [ -n "$made" ] || fail "newmap read no layers of the map savemap made"
[ "$(cells "$work/game/tiled.tmj")" = "$made" ] || fail "Tiled's copy has other cells than the map it opened"

# Over Tiled's own file: new cells, one layer dropped; Tiled opens the result.
cat > "$work/edit.lua" <<'LUA'
newmap("g", "tiled.tmj", "ground")
tilemap("g") mset(7, 7, 99)
assert(savemap("tiled.tmj", { { name = "ground", map = "g" } }))
LUA
cp "$work/game/tiled.tmj" "$work/tiled_before.tmj"
run "$work/edit.lua"
python3 - "$work/tiled_before.tmj" "$work/game/tiled.tmj" <<'PY' || fail "savemap lost what Tiled wrote"
import json, sys
before, after = (json.load(open(f)) for f in sys.argv[1:])
assert [l["name"] for l in after["layers"]] == ["ground"], after["layers"]
kept = {k: v for k, v in before.items() if k != "layers"}
assert {k: after.get(k) for k in kept} == kept, "fields other than the layers changed"
ground = lambda m: {k: v for k, v in m["layers"][0].items() if k != "data"}
assert ground(after) == ground(before), "the ground layer's own fields changed"
PY
tiled_export "$work/game/tiled.tmj" "$work/again.tmj" || fail "Tiled could not open the map savemap edited"
grep -q '"tiledversion"' "$work/again.tmj" || fail "Tiled's second copy is not its JSON"
[ "$(cells "$work/again.tmj")" = "$(cells "$work/game/tiled.tmj")" ] || fail "Tiled read other cells from the edited map"
cells "$work/again.tmj" | grep -q "^cells ground=" || fail "the edited map lost its ground layer"
echo ok
