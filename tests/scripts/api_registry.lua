-- frames: 1
-- fixture: api
-- log: 115 engine globals
-- Every engine global exists once, as a native function.
local names = dofile("names.lua")
assert(#names == 115, "the list holds 115 names")
local seen = {}
for _, name in ipairs(names) do
  assert(not seen[name], "duplicate " .. name)
  seen[name] = true
  assert(type(_G[name]) == "function", "missing global " .. name)
end
assert(type(test_foo) == "function", "test_foo")
log(#names .. " engine globals")
