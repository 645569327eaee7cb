-- frames: 2
-- nolog: ERR
-- nolog: ABORT
-- log: text print done
-- The script's print turns any value into text as tostring would, strwidth
-- measures, and the colour argument sets the drawing colours.
local function shot()
  local s = {}
  for y = 0, 12 do
    for x = 0, 80 do s[#s + 1] = pget(x, y) end
  end
  return table.concat(s, ",")
end

local function drawn(...)
  cls(1)
  print(...)
  return shot()
end

local cases = {
  {"0.25", 1 / 4}, {"12", 12}, {"-3", -3}, {tostring(2 ^ 53), 2 ^ 53}, {"1e+100", 1e100},
  {"true", true}, {"false", false}, {"[table]", {}}, {"[function]", print}, {"[nil]", nil},
  {"ab", "ab\0cd"},
}
for i, c in ipairs(cases) do
  assert(drawn(c[2], 0, 0) == drawn(c[1], 0, 0), "case " .. i .. ": " .. c[1])
end
assert(drawn() == drawn("[nil]", 0, 0), "no arguments")
assert(drawn("A", 0, 0) ~= drawn("B", 0, 0), "different texts differ")

-- colours: a trailing colour persists, nil is colour 0, only 16 bits count
cls(1)
print("A", 0, 0, 0x0102)
print("A", 10, 0)
assert(pget(11, 5) == 2 and pget(1, 5) == 2, "colour a is 2 and stays")
cls(1)
print("A", 0, 0, nil)
assert(pget(1, 5) == 0, "an explicit nil colour is 0")
print("A", 10, 0, 0x1FF07)
assert(pget(11, 5) == 7, "colour cut to 16 bits")

-- widths
assert(strwidth("AB") == 12 and strwidth(" ") == 6 and strwidth("") == 0, "default widths")
assert(strwidth(12) == 12 and strwidth(nil) == 0 and strwidth({}) == 0, "strwidth's text convention")
font("smol")
assert(strwidth("A.") == 6, "smol widths")
font()
log("text print done")
