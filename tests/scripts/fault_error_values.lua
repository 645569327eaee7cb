-- frames: 3
-- log: (error object is a table value)
-- log: (error object is a boolean value)
-- log: ERR
-- log: in _draw
-- log: main loop exit
-- log: in _shutdown
-- log: All systems shut down.
-- Errors raised with tables and booleans, and errors in every callback, are
-- logged and the loop goes on.
function _init() error({}) end
function _update() error(true) end
function _draw() error("in _draw") end
function _shutdown() error("in _shutdown") end
