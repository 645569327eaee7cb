-- frames: 3
-- exit: 1
-- log: ABORT Assert Failed: boom
-- log: Initiating shutdown.
-- log: Ending Log.
-- nolog: main loop exit
-- The engine's assert ends the program with status 1 after the orderly shutdown.
function _update() assert(false, "boom") end
