-- frames: 5
-- log: ERR
-- log: main loop exit
-- log: All systems shut down.
-- A script that does not compile leaves the loop running with no callbacks.
function _update(
