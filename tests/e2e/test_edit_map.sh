#!/usr/bin/env bash
# The map editor with real mouse and keys on the starter game: sprites picked
# in the picker (and by a right click) and painted by click, drag and
# rectangle on two layers, a cell erased, a layer added, the map widened, Ctrl+S; a paint taken back with Ctrl+Z and saved again. The
# saved map.tmj must give the same cells to newmap and be a Tiled map.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/edit_lib.sh"
start_display
start_editor
keys F2
wait_frames 3

# Screen places of the editor's parts (the starter map fills the view from
# its top-left corner at 1x, 4 pixels in).
cell() { echo $(( 4 + $1 * 8 + 4 )) $(( 26 + $2 * 8 + 4 )); }  # middle of map cell x, y
sprite() { echo $(( $1 % 16 * 8 + 4 )) $(( 133 + $1 / 16 * 8 + 4 )); }  # sprite n in the picker
layer_row() { echo 230 $(( 32 + ($1 - 1) * 9 + 4 )); }  # row r of the layer list, the front layer first

# The ground layer (the front one, current at start): one cell by a click,
# six by a drag.
click $(sprite 17)
click $(cell 2 3)
drag $(cell 4 5) $(cell 9 5)

# The background layer: one cell, a rectangle (tool 2) with a hole erased
# (tool 3) in it.
click $(sprite 35)
click $(layer_row 2)
click $(cell 3 7)
keys 2
drag $(cell 14 1) $(cell 16 3)
keys 3
click $(cell 15 2)

# Back on the ground: a right click picks the sprite of a cell, which paints.
click $(layer_row 1)
keys 1
click $(cell 2 3) 3
click $(cell 20 3)

# A layer added above the background, the map one cell wider, the first save.
click $(layer_row 2)
click 203 26   # add a layer
click 212 16   # W+
keys ctrl+s
wait_log 'Saved map.tmj' || fail "Ctrl+S did not save the map"

# A paint on the background taken back: the saved cell is as it was.
click $(layer_row 3)
click $(cell 12 2)
keys ctrl+z ctrl+s
_saved_twice() { [ "$(grep -c 'Saved map.tmj' "$LOG")" -ge 2 ]; }
poll _saved_twice || fail "the second Ctrl+S did not save the map"
quit_editor
grep -q '^ERR ' "$LOG" && fail "the editors logged an error"

# What newmap reads from the saved file, against the starter map.
mkdir -p "$WORK/check"
cp "$GAME/map.tmj" "$WORK/check/map.tmj"
cp "$EDITORS_SRC/starter/map.tmj" "$WORK/check/start.tmj"
cat > "$WORK/check/script" <<'EOF'
local bad = {}
local function expect(m, x, y, want)
  tilemap(m)
  local got = mget(x, y)
  if got ~= want then bad[#bad + 1] = m .. " " .. x .. "," .. y .. "=" .. got .. " not " .. want end
end
local function was(m, x, y) tilemap(m) return mget(x, y) end
function _init()
  newmap("ground", "map.tmj", "ground")
  newmap("back", "map.tmj", "background")
  newmap("added", "map.tmj", "layer3")
  newmap("ground0", "start.tmj", "ground")
  newmap("back0", "start.tmj", "background")
  expect("ground", 2, 3, 17)
  for x = 4, 9 do expect("ground", x, 5, 17) end
  expect("ground", 3, 3, 0)
  expect("ground", 20, 3, 17)
  expect("ground", 10, 8, was("ground0", 10, 8))
  expect("ground", 5, 14, was("ground0", 5, 14))
  expect("back", 3, 7, 35)
  for y = 1, 3 do
    for x = 14, 16 do expect("back", x, y, (x == 15 and y == 2) and 0 or 35) end
  end
  expect("back", 12, 2, was("back0", 12, 2))
  expect("back", 5, 12, was("back0", 5, 12))
  expect("added", 3, 7, 0)
  log("check " .. (#bad == 0 and "ok" or table.concat(bad, "; ")))
end
EOF
SDL_AUDIODRIVER=dummy "$EMBER" --headless --frames 1 "$WORK/check" > /dev/null 2>&1
result=$(grep -o 'check .*' "$WORK/check/log.txt")
[ "$result" = "check ok" ] || fail "the saved cells: ${result:-no result}"

# The fields Tiled writes.
python3 - "$GAME/map.tmj" <<'EOF' || fail "map.tmj is not the Tiled map it should be"
import json, sys
m = json.load(open(sys.argv[1]))
def need(cond, what):
    if not cond:
        print("map.tmj:", what)
        sys.exit(1)
for k in ("width", "height", "tilewidth", "tileheight", "orientation", "renderorder",
          "infinite", "type", "version", "tiledversion", "nextlayerid", "layers", "tilesets"):
    need(k in m, "no " + k)
need((m["width"], m["height"]) == (33, 16), "size %dx%d, not 33x16" % (m["width"], m["height"]))
need(m["orientation"] == "orthogonal" and m["infinite"] is False and m["type"] == "map", "not a finite orthogonal map")
names = [l.get("name") for l in m["layers"]]
need(names == ["background", "layer3", "ground"], "layers %s" % names)
for l in m["layers"]:
    for k in ("id", "name", "type", "width", "height", "data", "opacity", "visible", "x", "y"):
        need(k in l, "layer %s has no %s" % (l.get("name"), k))
    need(l["type"] == "tilelayer", "layer %s is no tile layer" % l["name"])
    need(len(l["data"]) == l["width"] * l["height"] == m["width"] * m["height"], "layer %s: data size" % l["name"])
need(len(set(l["id"] for l in m["layers"])) == 3 and m["nextlayerid"] > max(l["id"] for l in m["layers"]), "layer ids")
need(len(m["tilesets"]) >= 1 and "firstgid" in m["tilesets"][0] and "image" in m["tilesets"][0], "tileset")
EOF
echo ok
