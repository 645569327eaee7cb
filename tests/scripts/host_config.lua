-- fixture: config_table
-- frames: 1
-- log: Successfully read 'config.txt'.
-- log: config ok
-- config.txt is read into the global config before _init.
function _init()
  assert(config ~= nil and config.speed == 2 and config.name == "x", "config read before _init")
  log("config ok")
end
