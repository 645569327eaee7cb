-- frames: 2
-- log: robust calls done
-- nolog: ABORT
-- Every registered global (extensions included) called with odd arguments
-- raises no script error and does not crash. Globals that end the program,
-- wait, or reach the desktop are left out.
local skip = {
  abort = true, abort_brutal = true, assert = true, sleep = true, freeze = true,
  url = true, require_exit = true, clipboard = true,
  -- Chunks of gigabytes are legal and covered by the memory tests; here they
  -- would only make the run slow.
  newchk = true, modchk = true,
}
local odd = {
  {}, {nil}, {{}}, {"x"}, {"12"}, {0/0}, {1e300}, {-1e300}, {1/0}, {-1/0},
  {2147483648}, {-2147483649}, {4294967296}, {-1}, {true}, {print},
  {0/0, 0/0, 0/0, 0/0, 0/0, 0/0, 0/0, 0/0, 0/0, 0/0},
  {1e300, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300},
  {-1e300, -1e300, -1e300, -1e300, -1e300, -1e300, -1e300, -1e300},
  {"", "", "", "", "", ""}, {{}, {}, {}, {}, {}}, {nil, nil, nil, nil, 5},
  {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {-5, -5, -5, -5, -5, -5, -5, -5},
  {"0", "1", "2", "3", "4", "5", "6", "7"}, {"h2:0102", "a.png", 3},
}
local calls = 0
local registered = dofile("registry.lua")
assert(#registered >= 115, "the live registry is listed")
for _, name in ipairs(registered) do
  local f = _G[name]
  if f and not skip[name] then
    for _, args in ipairs(odd) do
      local ok, err = pcall(f, unpack(args, 1, 10))
      assert(ok, "raised: " .. name .. ": " .. tostring(err))
      calls = calls + 1
    end
  end
end
log("robust calls done (" .. calls .. ")")
