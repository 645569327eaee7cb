-- frames: 2
-- log: Player 1 doesn't exist.
-- log: Button 99for player 0 isn't registered.
-- log: Player 4294967295 doesn't exist.
-- log: Button -7for player 0 isn't registered.
-- log: lookups done
-- nolog: Button 4for player 0
-- nolog: controller mappings
-- Reading a missing player or button warns and gives a neutral result; the
-- host's own buttons read silently.
function _init()
  assert(btn(3, 1) == false, "btn of a missing player")
  assert(btnp(99) == false, "btnp of a missing button")
  assert(btn(0, -1) == false, "a negative player is a missing one")
  assert(btnv(-7) == 0, "btnv of a missing button")
  assert(btnr(4, 0) == false, "btnr of a host button at rest")
  log("lookups done")
end
function _update() end
