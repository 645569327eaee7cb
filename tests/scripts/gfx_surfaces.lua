-- frames: 1
-- log: Created the 8 x 8 surface '1'.
-- log: Deleted surface '1'.
-- log: Could not create surface 'sheet': name is already taken.
-- log: Couldn't make surface 'bad': data string is misformatted.
-- log: Could not create surface 'big': memory req failed.
-- log: Could not create surface 'huge': memory req failed.
-- log: Could not delete inexistant surface 'nosuch'.
-- log: Cannot target inexistant surface 'nosuch'.
-- log: Saved srfshot at shot.png
-- log: surface checks done
-- Surface creation in every form, names, data strings, export, target and info.
assert(newsrf(8, 8) == "1", "first automatic name")
assert(newsrf(8, 8) == "2", "second automatic name")
delsrf("1")
assert(newsrf(8, 8) == "1", "a freed name is reused")
assert(newsrf(8, 8, "sheet") == "", "sheet is taken")
assert(newsrf(2, 2, "at", 40000) == "at", "named, at an address")
assert(newsrf(2, 2, 41000) == "3", "automatic name, at an address")

local cases = {
  {"h4:0123456789ABCDEF", 4, 4},
  {"4:0001020304050607", 4, 2, "h4:01234567"},
  {"2:FF00107F", 2, 2},
  {"h4:012345", 4, 1, "h4:0123"},
}
for i, c in ipairs(cases) do
  local name = "d" .. i
  assert(newsrf(c[1], name) == name, c[1])
  target(name)
  local w, h = srfsize()
  assert(w == c[2] and h == c[3], c[1] .. " size " .. w .. " x " .. h)
  assert(expsrf() == (c[4] or c[1]), "export of " .. c[1] .. ": " .. expsrf())
end
target()

assert(newsrf("h2:1234", 42000) == "4", "data string at an address")
target("4")
local name, chunk, addr, size = srfinfo()
assert(name == "4" and chunk == "_ember_" and addr == 42000 and size == 4, "srfinfo")
target()
assert(srfinfo() == "__ember___screen", "target() is the screen")
local w, h = srfsize()
assert(w == 128 and h == 128, "screen size")

assert(newsrf("no colon", "bad") == "", "misformatted")
assert(newsrf(65536, 65537, "big") == "", "w x h must not wrap")
assert(newsrf(100000, 100000, "huge") == "", "too big")
delsrf("nosuch")
target("nosuch")
assert(srfinfo() == "__ember___screen", "target kept")

-- Deleting the target retargets the screen.
target("at")
delsrf("at")
assert(srfinfo() == "__ember___screen", "back on the screen")

clip(-5, -5, 20, 20)
clip()
camera(3, 4)
tcamera(-3, -4)
camera()
srfshot(0, "none")
assert(file("none.png") == "", "scale 0 writes nothing")
srfshot(2, "shot")
log("surface checks done")
