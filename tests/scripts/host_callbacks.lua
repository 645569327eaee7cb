-- frames: 3
-- log: [init] dt=0.033
-- log: [update 1] dt=0.033
-- log: [draw 1]
-- log: [update 2]
-- log: [draw 2]
-- log: [update 3]
-- log: [draw 3]
-- log: main loop exit
-- log: [shutdown]
-- log: called _shutdown()
-- log: Shut down lua.
-- log: Initiating shutdown.
-- log: All systems shut down.
-- nolog: ERR
-- The callbacks run in order, and the first _update comes before any frame step.
n = 0
function _init() log("[init] dt=" .. dt()) end
function _update() n = n + 1 log("[update " .. n .. "] dt=" .. dt()) end
function _draw() log("[draw " .. n .. "]") end
function _shutdown() log("[shutdown]") end
