-- frames: 2
-- log: 12
-- log: [empty follows]
-- log: before
-- nolog: after
-- Argument conventions seen from a game.
assert(hex(2.5) == "0x2", "hex(2.5)")
assert(hex(3.5) == "0x4", "hex(3.5)")
assert(hex(255.9) == "0x100", "hex(255.9)")
assert(hex(-1) == "0xFFFFFFFF", "hex(-1)")
assert(hex("12") == "0xC", "numeric strings are numbers")
assert(hex() == "0x0" and hex({}) == "0x0", "nil and tables read as 0")
assert(t() == time(), "t and time are one function")
assert(dt() == delta(), "dt and delta")
assert(assert ~= nil and print ~= nil, "engine globals replace the base library's")
assert(0, "0 is true")
assert("", "the empty string is true")
log(12)
log("[empty follows]")
log(nil) log({}) log()
log("before\0after")
local r = { pcall(log, "x") }
assert(r[1] == true and #r == 1, "bindings return nothing for actions")
cos = nil
function _update() assert(cos == nil, "the engine does not restore globals") end
