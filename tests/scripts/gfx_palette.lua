-- frames: 1
-- log: 'PICO8' isn't a preset palette.
-- log: Cannot use an empty palette.
-- log: Saved srfshot at three.png
-- log: Correctly loaded 'three.png' into 'loaded' surface.
-- log: palette checks done
-- Palettes from presets, lists and PNG files; colour values as script numbers.
assert(palette() == 17, "start-up palette has 17 colours")
assert(palette("pico8") == 16, "pico8 has 16 colours")
assert(palette("oxu_splendor128") == 128, "oxu_splendor128")
assert(palette("PICO8") == 0, "preset names are case-sensitive")
assert(palette() == 128, "a failed change keeps the palette")

assert(rgb(255, 0, 0) == -65536, "rgb(255, 0, 0)")
assert(rgb(1, 2, 3) == -16711165, "rgb(1, 2, 3)")
assert(rgb(256 + 1, 2, 3) == rgb(1, 2, 3), "low 8 bits of each")
assert(hsv(0, 255, 255) == rgb(255, 0, 0), "hsv red")
assert(hsv(85, 255, 255) == -16646400, "hsv(85, 255, 255)")
assert(hsv(0, 0, 128) == rgb(128, 128, 128), "hsv grey")

local long = {}
for i = 1, 300 do long[i] = i end
assert(palette(long) == 256, "300 colours give 256")
assert(palette({}) == 0, "empty list")
assert(palette(true) == 0 and palette() == 256, "other argument types change nothing")
assert(palette({rgb(255, 0, 0), 0x0000FF, rgb(0, 255, 0), 0x123456}) == 4, "list of colour values")

-- pltget reads entries back; a short palette repeats through all 256.
local reads = {
  {0, 0xFF0000}, {1, 0x0000FF}, {3, 0x123456}, {4, 0xFF0000}, {255, 0x123456},
  {256, nil}, {-1, nil}, {1.5, 0x00FF00}, {2.5, 0x00FF00}, {"3", 0x123456},
}
for _, case in ipairs(reads) do
  assert(pltget(case[1]) == case[2], "pltget(" .. tostring(case[1]) .. ") is " .. tostring(pltget(case[1])))
end
assert(editgame() == nil, "no edited game outside ember --edit")

-- A PNG written by srfshot defines a palette in order of first appearance.
local s = newsrf("h4:2102")
target(s)
srfshot(1, "three")
target()
assert(palette("three.png") == 3, "three colours")
-- Surfaces from the same PNG find every colour exactly.
assert(newsrf("three.png", "loaded") == "loaded")
target("loaded")
assert(expsrf() == "h4:0120", "indices in the new palette: " .. expsrf())
target()

pal()
pal(3, 7)
pal({[1] = 2, [300] = 4}, true)
pal(2, 3, true)
color()
color(0x0201)
color(1, 2)
log("palette checks done")
