-- frames: 2
-- log: Attempt to draw from inexistent spritesheet.
-- log: Attempting to draw from inexistant spritesheet.
-- log: Attempt to draw from inexistent spritesheet.
-- log: Cannot set inexistent surface 'nope' as spritesheet.
-- log: [forms checked]
-- log: Deleting spritesheet surface.
-- log: Attempt to draw from inexistent spritesheet.
-- log: [done]
-- The sprite globals as a game calls them: the forms chosen by the argument
-- count, defaults, conversions, and no script errors from odd arguments.

local BG = 200

-- 16 x 8 sheet of two cells; pixel (x, y) has the colour 1 + x + 16y.
local function v(x, y) return 1 + x + 16 * y end
local digits = {}
for y = 0, 7 do
  for x = 0, 15 do digits[#digits + 1] = string.format("%02X", v(x, y)) end
end

local function fresh() camera() clip() cls(BG) end

local function untouched()
  for y = 0, 127 do
    for x = 0, 127 do
      if pget(x, y) ~= BG then return false end
    end
  end
  return true
end

-- The sprite n at (x, y), 1:1, as seen through pget; flips mirror it.
local function shows(n, x, y, fx, fy)
  for j = 0, 7 do
    for i = 0, 7 do
      local si, sj = fx and 7 - i or i, fy and 7 - j or j
      if pget(x + i, y + j) ~= v(8 * n + si, sj) then return false end
    end
  end
  return true
end

-- No sheet yet: spr and sspr warn, aspr is silent, sget reads 0.
fresh()
spr(0, 0, 0)
spr(0, 0, 0, 1, 1)
aspr(0, 8, 8, 0)
sspr(0, 0, 8, 8, 0, 0)
assert(sget(0, 0) == 0, "no sheet: sget is 0")
assert(untouched(), "nothing drawn without a sheet")

assert(newsrf("16:" .. table.concat(digits), "art") == "art", "sheet made")
spritesheet("nope")
spritesheet("art")

-- spr forms.
fresh() spr(1, 10, 10)
assert(shows(1, 10, 10), "spr(n, x, y)")
fresh() spr(1, 10, 10, 1)
assert(untouched(), "4 arguments: h is 0, nothing drawn")
fresh() spr(0, 10, 10, 2, 1)
assert(shows(0, 10, 10) and shows(1, 18, 10), "5 arguments: a block, not flipped")
fresh() spr(0, 10, 10, 1, 1, 1)
assert(shows(0, 10, 10, true, false), "flip_x read as a boolean (1 is true)")
fresh() spr(0, 10, 10, 1, 1, false, 0)
assert(shows(0, 10, 10, false, true), "0 is true too")
fresh() spr(0.5, 10.5, 11.5)
assert(shows(0, 10, 12), "integers round halves to even")
fresh() camera(-3, -4) spr(1, 0, 0) camera()
assert(shows(1, 3, 4), "camera subtracted")

-- palt forms; sheet colour 3 sits at (2, 0).
fresh() palt(3, true) spr(0, 10, 10)
assert(pget(12, 10) == BG, "palt(c, true) skips the colour")
fresh() palt(3) spr(0, 10, 10)
assert(pget(12, 10) == 3, "palt(c) makes it opaque")
fresh() palt(3, true) palt(3, nil) spr(0, 10, 10)
assert(pget(12, 10) == 3, "an explicit nil is false")
fresh() palt(259, true) spr(0, 10, 10)
assert(pget(12, 10) == BG, "the colour's low 8 bits")
pal()

-- Colour 0 and palt(): a one-pixel sheet cell of colour 0.
sset(0, 0, 0)
assert(sget(0, 0) == 0, "sset then sget")
fresh() spr(0, 10, 10)
assert(pget(10, 10) == BG, "colour 0 transparent by default")
palt()
fresh() spr(0, 10, 10)
assert(pget(10, 10) == 0, "palt() makes colour 0 opaque")
pal()
fresh() spr(0, 10, 10)
assert(pget(10, 10) == BG, "pal() makes it transparent again")
sset(0, 0, 257)
assert(sget(0, 0) == 1, "sset keeps the low 8 bits")
sset(-1, 0, 9) sset(16, 0, 9) sset(0, 8, 9)
assert(sget(-1, 0) == 0 and sget(16, 0) == 0 and sget(0, 8) == 0, "outside the sheet")
assert(sget(2.5, 0) == v(2, 0), "sget rounds its coordinates")

-- sprgrid forms.
sprgrid(4)
fresh() spr(0, 10, 10)
assert(untouched(), "one argument: gh is 0, no sprites")
sprgrid(16, 8)
fresh() spr(0, 10, 10)
assert(shows(0, 10, 10) and shows(1, 18, 10), "a 16 x 8 cell")
sprgrid()
fresh() spr(1, 10, 10)
assert(shows(1, 10, 10) and pget(18, 10) == BG, "sprgrid() restores 8 x 8")

-- sspr forms.
fresh() sspr(-4, 0, 8, 8, 10, 10)
assert(pget(13, 10) == BG and pget(14, 10) == v(0, 0) and pget(17, 10) == v(3, 0) and pget(18, 10) == BG,
       "1:1 copy, the part off the sheet skipped")
fresh() sspr(0, 0, 8, 8, 10, 10, 16)
assert(untouched(), "7 arguments: dh is 0, nothing drawn")
fresh() sspr(0, 0, 8, 8, 10, 10, -16, 16)
assert(pget(10, 10) == v(0, 0) and pget(9, 10) == v(0, 0) and pget(0, 10) == v(5, 0) and pget(11, 10) == BG,
       "negative width mirrors to the left")
fresh() sspr(0, 0, -8, 8, 10, 10) sspr(0, 0, 8, -8, 10, 10, 16, 16)
assert(untouched(), "negative source sizes draw nothing")

-- aspr forms.
fresh() aspr(1, 24, 24, 0)
assert(shows(1, 20, 20), "4 arguments: one cell, centred")
fresh() aspr(1, 24, 24, 0, 1)
assert(untouched(), "5 arguments: h is 0")
fresh() aspr(0, 24, 24, 0, 2, 1)
assert(shows(0, 16, 20) and shows(1, 24, 20), "6 arguments: a block centred on the point")
fresh() aspr(0, 24, 24, 0, 1, 1, 1)
assert(untouched(), "7 arguments: sy is 0")
fresh() aspr(1, 24, 24, 0, 1, 1, -1, 1)
assert(shows(1, 20, 20, true, false), "negative x scale mirrors")
fresh() aspr(1, 24, 24, 0, 1, 1, 1, 1, 0, 0)
assert(shows(1, 24, 24), "anchored at the top-left")
fresh() aspr(0, 24, 24, 0.25)
assert(pget(20, 27) == v(0, 0) and pget(20, 20) == v(7, 0), "a quarter turn is counter-clockwise")

-- spritesheet takes a number as its text.
assert(newsrf("h1:5", "12") == "12", "numbered surface")
spritesheet(12)
assert(sget(0, 0) == 5, "spritesheet(12) selects '12'")
spritesheet("art")

-- Odd arguments never raise script errors.
for _, f in ipairs({ spritesheet, sprgrid, palt, spr, aspr, sspr, sset, sget }) do
  assert(pcall(f, {}, "x", nil, true, -1, 1e300, 0 / 0, -2 ^ 40, {}, "", 1, 1))
  assert(pcall(f))
end
sprgrid() pal()
log("[forms checked]")

-- Deleting the selected sheet leaves no sheet.
delsrf("art")
fresh() spr(0, 10, 10)
assert(untouched(), "no sheet after deleting it")
log("[done]")
