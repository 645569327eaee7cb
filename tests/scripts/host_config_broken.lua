-- fixture: config_broken
-- frames: 1
-- log: Successfully read 'config.txt'.
-- log: ERR
-- log: still running
-- A broken config.txt is one error line; config stays nil.
config = nil
function _init() assert(config == nil, "broken config leaves config nil") log("still running") end
