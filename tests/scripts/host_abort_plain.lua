-- frames: 3
-- exit: 1
-- log: Initiating shutdown.
-- nolog: ABORT
-- abort() with no argument writes no ABORT line.
function _init() abort() end
