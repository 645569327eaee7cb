-- Marks the first presented frame: the second _update runs after the first
-- frame step, which presented the screen.
local n = 0
function _update() n = n + 1 if n == 2 then log("FIRST FRAME") end end
