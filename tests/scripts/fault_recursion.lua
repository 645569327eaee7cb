-- frames: 2
-- log: stack overflow
-- log: recovered
-- Runaway recursion is a script error, not a crash; so is a deep chain of
-- engine calls.
local function down(n) return down(n + 1) + 1 end
function _init()
  local ok, err = pcall(down, 1)
  log(tostring(err))
  local t = {}
  setmetatable(t, {__index = function(t, k) return t[k + 1] end})
  pcall(function() return t[1] end)
  log("recovered")
end
function _update() down(1) end
