-- frames: 2
-- nolog: ERR
-- The drawing globals as a game calls them: optional colours, fillp's forms,
-- real radii, rounded coordinates, and no script errors from bad arguments.

local function count(c)
  local n = 0
  for y = 0, 127 do
    for x = 0, 127 do
      if pget(x, y) == c then n = n + 1 end
    end
  end
  return n
end

local function row(y, x0, x1)
  local s = ""
  for x = x0, x1 do s = s .. pget(x, y) end
  return s
end

-- cls: default 0, ignores camera and clip.
camera(10, 10) clip(5, 5, 5, 5)
cls(3)
camera() clip()
assert(count(3) == 128 * 128, "cls(3) fills the screen")
cls()
assert(count(0) == 128 * 128, "cls() clears to 0")

-- Colour forms set both colours and leave them set.
pset(1, 1, 0x0201)
assert(pget(1, 1) == 1, "pset colour form draws colour a")
fillp(0xFFFF)
pset(2, 2)
assert(pget(2, 2) == 2, "fillp(p) is opaque: marked pixels take colour b")
fillp(0xFFFF, true)
pset(3, 3)
assert(pget(3, 3) == 0, "transparent marks are not written")
fillp(0xFFFF, nil)
pset(4, 4)
assert(pget(4, 4) == 2, "an explicit nil is not transparent")
fillp()
pset(5, 5)
assert(pget(5, 5) == 1, "fillp() clears the pattern")

-- The pattern example.
cls()
fillp(0x1248)
rectfill(0, 0, 7, 3, 0x0201)
fillp()
assert(row(0, 0, 7) == "11121112", "pattern row 0: " .. row(0, 0, 7))
assert(row(3, 0, 7) == "21112111", "pattern row 3: " .. row(3, 0, 7))

-- Every primitive with and without its colour.
local shapes = {
  {rectfill, 10, 10, 20, 20}, {rect, 10, 10, 20, 20}, {circfill, 64, 64, 9}, {circ, 64, 64, 9},
  {trifill, 0, 0, 30, 5, 10, 40}, {tri, 0, 0, 30, 5, 10, 40}, {line, 0, 0, 127, 90}, {pset, 7, 7},
}
for i, s in ipairs(shapes) do
  local f, n = s[1], #s - 1
  cls()
  f(unpack(s, 2, n + 1))
  local plain = count(1)
  assert(plain > 0, "shape " .. i .. " draws in colour a")
  cls()
  local args = {unpack(s, 2, n + 1)}
  args[n + 1] = 0x0309
  f(unpack(args, 1, n + 1))
  assert(count(9) == plain, "shape " .. i .. " colour form draws the same pixels in 9")
  color(1)
end

-- Radii are reals; coordinates round to nearest, halves to even.
cls() circfill(64, 64, 3.4, 1) assert(count(1) == 45, "r = 3.4 fills 45")
cls() circfill(64, 64, 3.5, 1) assert(count(1) == 60, "r = 3.5 fills 60")
cls() circfill(64, 64, "3.5", 1) assert(count(1) == 60, "numeric strings are numbers")
cls() circfill(64, 64, -0.3, 1) assert(count(1) == 1, "r = -0.3 is one pixel")
cls() pset(2.5, 3.5, 1) assert(pget(2, 4) == 1, "pset(2.5, 3.5) lands on 2, 4")
assert(pget(2.5, 3.5) == 1, "pget rounds the same way")
cls() line(0, 0, 1, 3, 1)
assert(pget(0, 0) == 1 and pget(0, 1) == 1 and pget(0, 2) == 1 and pget(1, 3) == 1 and count(1) == 4, "line(0,0,1,3)")

-- pget: 0 outside the clip and outside the target.
cls(6)
clip(10, 10, 10, 10)
assert(pget(5, 5) == 0 and pget(15, 15) == 6, "pget outside the clip is 0")
clip()
assert(pget(-1, 0) == 0 and pget(128, 0) == 0, "pget off the screen is 0")
assert(type(pget(0, 0)) == "number", "pget returns a number")

-- Nothing raises, whatever the arguments.
for _, f in ipairs({fillp, cls, rectfill, rect, circfill, circ, trifill, tri, line, pset, pget}) do
  assert(pcall(f), "no arguments")
  assert(pcall(f, {}, "x", nil, true, print, 1e300, -1e300, 0 / 0), "odd arguments")
end
assert(select("#", rectfill(0, 0, 1, 1)) == 0, "actions return nothing")

-- Huge shapes stay quick and draw their visible part.
cls()
line(-1e9, 3, 1e9, 3, 1)
assert(count(1) == 128, "a line across a billion pixels draws its visible row")
cls() circfill(64, 64, 1e9, 1) assert(count(1) == 128 * 128, "a huge disc covers the screen")
cls() circ(64, 64, 1e9, 1) assert(count(1) == 0, "a huge ring misses the screen")
cls() rectfill(-2147483648, 0, 2147483647, 5, 1) assert(count(1) == 6 * 128, "rectfill at the 32-bit limits")
