-- fixture: config_empty
-- frames: 1
-- log: Successfully read 'config.txt'.
-- nolog: ERR
-- An empty config.txt is read but not run.
function _init() assert(config == nil, "empty config leaves config nil") end
