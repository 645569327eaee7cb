-- frames: 2
-- log: Created new window 'a'.
-- log: Could not create 'a' window: name is already taken.
-- log: Surface 'nosuch' doesn't exist.
-- log: Deleted window 'a'.
-- log: Screen mode 'nosuchmode' doesn't exist.
-- log: Created new window 'b'.
-- log: Could not delete inexistant window 'b'.
-- log: Window 'zzz' doesn't exist.
-- log: window checks done
-- Windows are created, selected, flipped and deleted.
assert(newwin("a", 64, 48, 3) == true, "new window")
assert(srfinfo() == "a_screen", "drawing goes to the new window")
local w, h = srfsize()
assert(w == 64 and h == 48, "its screen size")
assert(newwin("a", 8, 8, 1) == false, "name taken")
window("__ember__")
assert(srfinfo() == "__ember___screen", "main window again")
window("a")
flip()
flip("a")
flip("nosuch")
delwin("a")
assert(srfinfo() == "__ember___screen", "deleting the current window selects the main window")
assert(newwin("b", 8, 8, 1, "weird", "nosuchmode") == true, "odd modes still make a window")
delwin("b")
delwin("b")
window("zzz")
log("window checks done")
