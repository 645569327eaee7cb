-- frames: 3
-- log: boom
-- log: drawn
-- log: boom
-- log: drawn
-- log: boom
-- log: drawn
-- log: main loop exit
-- An error in _update is logged each frame and the loop goes on.
function _update() error("boom") end
function _draw() log("drawn") end
