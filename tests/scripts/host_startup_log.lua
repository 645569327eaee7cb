-- frames: 1
-- log: Initializing EMBER.
-- log: Registered 1 input for button 123 on player 0
-- log: Registered 1 input for button 666 on player 0
-- log: Registered 1 input for button 0 on player 0
-- log: Registered 1 input for button 5 on player 0
-- log: Registered 1 input for button 10 on player 0
-- log: Could not open file 'config.txt'.
-- log: bound twice
-- nolog: input for button 6169
-- nolog: input for button 617
-- nolog: already exists, overriding.
-- nolog: ERR
-- A default start logs the game's buttons only: the host's own keys (F-keys,
-- Alt+Enter, in the reserved range) are bound without a line, and bind()
-- replaces a binding without the override warning register_btn gives.
function _init()
  bind(20, 0, "key:p")
  bind(20, 0, "key:o")
  bind(4, 0, "key:z", "key:space")
  log("bound twice")
end
