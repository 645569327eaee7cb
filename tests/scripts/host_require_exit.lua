-- frames: 100
-- log: frame 2
-- log: main loop exit
-- nolog: frame 3
-- require_exit ends the loop after the current frame.
n = 0
function _update() n = n + 1 log("frame " .. n) if n == 2 then require_exit() end end
