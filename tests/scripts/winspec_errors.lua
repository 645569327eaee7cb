-- frames: 1
-- log: ERR 'display' is not a valid specification to get.
-- log: ERR 'focus' is not a valid specification to get.
-- log: ERR Please use a valid specification for winspec() call.
-- log: ERR Please use a valid specification for winspec() call.
-- log: ERR Please use a valid specification for winspec() call.
-- log: ERR Please use a valid specification for winspec() call.
-- log: ERR 'nosuch' is not a valid specification to get.
-- log: ERR 'nosuch' is not a valid specification to get.
-- log: ERR '12' is not a valid specification to get.
-- log: errors checked
-- winspec's refusals: their exact messages, no results, no script errors.
local function nothing(...) return select("#", ...) == 0 end
assert(nothing(winspec("display", 1)), "display with a value")
assert(nothing(winspec("focus", 1)), "focus with a value")
assert(nothing(winspec("")), "empty key")
assert(nothing(winspec()), "no key")
assert(nothing(winspec(nil)), "nil key")
assert(nothing(winspec({}, 1)), "table key")
assert(nothing(winspec("nosuch")), "unknown key read")
assert(nothing(winspec("nosuch", 1)), "unknown key written")
assert(nothing(winspec(12)), "number key")
-- Keys are case-sensitive.
assert(nothing(winspec("Title")), "capitalised key")
log("errors checked")
