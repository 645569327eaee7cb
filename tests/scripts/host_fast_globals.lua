-- luajit: only
-- frames: 1
-- log: hot globals compiled
-- The hot globals are the compiled forms (Lua functions, which string.dump
-- takes), the others stay native, and the FFI behind them is out of reach.
for _, name in ipairs({"pset", "spr", "sspr", "btn", "peek", "poke4", "rnd", "irnd"}) do
  assert(pcall(string.dump, _G[name]), name .. " is native")
end
for _, name in ipairs({"cls", "print", "map", "btnv"}) do
  assert(not pcall(string.dump, _G[name]), name .. " is compiled")
end
assert(ffi == nil and jit == nil and require == nil and package == nil, "the FFI is reachable")
log("hot globals compiled")
