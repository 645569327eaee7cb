-- frames: 2
-- fixture: map_tiled
-- log: Attempt to draw from inexistent tile map.
-- log: Cannot set inexistent surface 'nope' as tile map.
-- log: Loaded map 'zlib.tmj' into the 5 x 3 surface 'lvl'.
-- log: Can't load map 'csv.tmj': no tile layer named 'sky'.
-- log: Map 'flip.tmj' has flipped tiles; they are drawn unflipped.
-- log: Cannot read sprite flags: expected up to 512 hex digits in pairs.
-- log: Saved map 'out.tmj' (6 x 4 cells, 2 tile layers).
-- log: Can't save map 'bad.tmj': surface 'lvl' is 5 x 3, not 6 x 4 as 'm'.
-- log: Can't save map 'bad.tmj': layer 1 is not a table with a name and a map (strings).
-- log: Can't save map 'bad.tmj': tilew is not a whole number from 1 to 65536.
-- log: Can't read map 'missing.tmj': the file cannot be read.
-- log: [done]
-- The tile map globals as a game calls them: forms by argument count,
-- defaults, conversions, map drawing equal to spr, and no script errors.

local BG = 250
local function fresh() camera() clip() cls(BG) end
local function screen()
  local t = {}
  for y = 0, 127 do for x = 0, 127 do t[#t + 1] = pget(x, y) end end
  return table.concat(t, ",")
end

-- No map yet: nothing drawn, warning logged, cells read 0.
fresh()
local empty = screen()
map()
assert(screen() == empty, "no map: nothing drawn")
assert(mget(0, 0) == 0 and tilemap() == "", "no map: mget 0, no name")
tilemap("nope")

-- A 16 x 16 sheet of four 8 x 8 cells, each pixel its own colour.
local d = {}
for y = 0, 15 do for x = 0, 15 do d[#d + 1] = string.format("%02X", 1 + x + 16 * y) end end
newsrf("16:" .. table.concat(d), "art")
spritesheet("art")

-- Maps from Tiled: by default the first tile layer, or by name or position.
assert(newmap("lvl", "zlib.tmj") == "lvl", "newmap returns the name")
tilemap("lvl")
assert(tilemap() == "lvl", "tilemap() names the current map")
assert(mget(2, 0) == 1 and mget(3, 0) == 2 and mget(0, 1) == 16 and mget(2, 1) == 255, "ground cells")
assert(newmap("front", "gzip.tmj", "front") == "front", "layer by name")
assert(newmap("front2", "base64.tmj", 2) == "front2", "layer by position")
tilemap("front2")
assert(mget(0, 0) == 3 and mget(4, 2) == 3 and mget(1, 1) == 0, "front cells")
assert(newmap("sky", "csv.tmj", "sky") == "", "unknown layer: empty name")
file("flip.tmj", '{"layers": [{"type": "tilelayer", "width": 1, "height": 1, "data": [2147483650]}]}')
assert(newmap("flip", "flip.tmj") == "flip", "flipped tiles load")

-- A map of our own: mset keeps the low 8 bits; outside the map nothing.
newsrf(6, 4, "m")
tilemap("m")
for y = 0, 3 do for x = 0, 5 do mset(x, y, (x + y) % 4) end end
mset(1, 1, 256 + 3)
assert(mget(1, 1) == 3, "mset keeps the low 8 bits")
mset(6, 0, 1) mset(-1, 0, 1)
assert(mget(6, 0) == 0 and mget(-1, 0) == 0 and mget(0, 4) == 0, "outside: 0")
assert(mget(1.5, 0.5) == mget(2, 0), "cell coordinates round to nearest")

-- Flags: byte and bit forms, text of the whole table.
fset(1, 5)
fset(2, 3, true)
assert(fget(1) == 5 and fget(1, 0) == true and fget(1, 1) == false and fget(2) == 8, "flag forms")
local text = fget()
assert(#text == 512 and text:sub(1, 6) == "000508", "flags as text")
fset("zz")
assert(fget(1) == 5, "bad flag text changes nothing")
fset(string.rep("0", 512))
assert(fget(1) == 0 and fget(2) == 0, "text clears")
fset(text)
assert(fget() == text, "flags round-trip through text")

-- map draws what spr draws: camera, clip and mask included.
local function band(a, b)
  local r, v = 0, 1
  for _ = 0, 7 do
    if a % 2 == 1 and b % 2 == 1 then r = r + v end
    a, b, v = math.floor(a / 2), math.floor(b / 2), v * 2
  end
  return r
end
local function by_spr(cx, cy, x, y, cw, ch, mask)
  for j = 0, ch - 1 do
    for i = 0, cw - 1 do
      local n = mget(cx + i, cy + j)
      if n ~= 0 and (not mask or band(fget(n), mask) ~= 0) then spr(n, x + 8 * i, y + 8 * j) end
    end
  end
end
local cases = {
  {cam = {0, 0}},
  {cam = {-5, 3}, clip = {4, 2, 30, 21}, args = {1, 1, 7, 9, 4, 2}},
  {cam = {2, 2}, args = {0, 0, -3, 4, 6, 4, 1}},
  {args = {-2, -1, 0, 0, 9, 9, 8}},
}
for k, c in ipairs(cases) do
  fresh() camera(unpack(c.cam or {0, 0})) if c.clip then clip(unpack(c.clip)) end
  local a = c.args or {0, 0, 0, 0, 6, 4}
  map(unpack(a))
  local got = screen()
  fresh() camera(unpack(c.cam or {0, 0})) if c.clip then clip(unpack(c.clip)) end
  by_spr(a[1], a[2], a[3], a[4], a[5], a[6], a[7])
  assert(got == screen(), "map equals spr, case " .. k)
end
-- Four arguments draw the rest of the map from the cell; huge ranges are fine.
fresh() map(1, 0, 8, 0) local got = screen()
fresh() by_spr(1, 0, 8, 0, 5, 4)
assert(got == screen(), "map(cx, cy, x, y) draws to the map's edge")
fresh() map(0, 0, 0, 0, 1e9, 1e9) got = screen()
fresh() map()
assert(got == screen(), "huge ranges draw just the map")

-- Maps saved for Tiled read back the same, with their outline.
local function cells(name)
  tilemap(name)
  local t = {}
  for y = 0, 3 do for x = 0, 5 do t[#t + 1] = mget(x, y) end end
  return table.concat(t, ",")
end
newsrf(6, 4, "m2")
tilemap("m2")
for y = 0, 3 do for x = 0, 5 do mset(x, y, (x * 37 + y * 11) % 256) end end
assert(savemap("out.tmj", {{name = "ground", map = "m"}, {name = "top", map = "m2"}},
  {tileset = "art.png", tilew = 16, tileh = 16, sheetw = 32, sheeth = 32}) == true, "savemap writes")
local info = mapinfo("out.tmj")
assert(info.w == 6 and info.h == 4 and info.tilew == 16 and info.tileh == 16, "outline sizes")
assert(info.firstgid == 1 and info.tileset == "art.png", "outline tileset")
assert(#info.layers == 2 and info.layers[1] == "ground" and info.layers[2] == "top", "outline layers")
assert(newmap("back", "out.tmj", "top") == "back" and cells("back") == cells("m2"), "saved cells read back")
-- Over a Tiled map: its tile layers become the given ones, the rest stays.
assert(savemap("zlib.tmj", {{name = "front", map = "m"}}) == true, "over a Tiled map")
info = mapinfo("zlib.tmj")
assert(info.w == 6 and #info.layers == 1 and info.layers[1] == "front" and info.tileset == nil, "outline after")
assert(file("zlib.tmj"):find('"name": "things"', 1, true), "the object layer stays")
-- Refused: false or nil with one error line, nothing written.
assert(savemap("bad.tmj", {{name = "a", map = "m"}, {name = "b", map = "lvl"}}) == false, "sizes differ")
assert(savemap("bad.tmj", {{name = "a"}}) == false, "a layer without a map")
assert(savemap("bad.tmj", {{name = "a", map = "m"}}, {tilew = 0}) == false, "a bad option")
assert(mapinfo("missing.tmj") == nil, "no file: nil")
assert(file("bad.tmj") == "", "nothing written")

-- Odd arguments never raise.
local odd = {nil, true, {}, "x", -1e300, 1e300, 0 / 0, print}
for _, f in ipairs({tilemap, map, mget, mset, fget, fset, newmap, mapinfo, savemap}) do
  for _, a in ipairs(odd) do
    assert(pcall(f, a, a, a, a, a, a, a), "no script error")
  end
end
camera() clip()
log("[done]")
