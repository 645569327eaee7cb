-- frames: 1
-- log: Could not open file 'config.txt'.
-- nolog: ERR
-- A missing config.txt is one warning.
function _init() assert(config == nil, "no config") end
