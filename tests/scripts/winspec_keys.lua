-- frames: 1
-- log: Window mode 'Fixed' doesn't exist.
-- log: Cannot set screen mode as 'resize' with scale of 0 or less.
-- log: Window transparency is not supported with the 'dummy' video driver.
-- log: winspec keys checked
-- Every winspec key read and written on the main window and on a second one.
local function same(got, want, what)
  for i = 1, math.max(#got, #want) do
    assert(got[i] == want[i], what .. ": value " .. i .. " is " .. tostring(got[i]) .. ", not " .. tostring(want[i]))
  end
end
local function nothing(...) return select("#", ...) == 0 end

-- Start-up state of the main window.
same({winspec("wmode")}, {"borderless"}, "wmode at start")
same({winspec("smode")}, {"intscale", 4, 4}, "smode at start")
same({winspec("screen")}, {128, 128}, "screen at start")
same({winspec("title")}, {"EMBER"}, "title at start")
same({winspec("top")}, {false}, "top at start")
same({winspec("trsp")}, {-1}, "trsp at start")
local x, y, w, h = winspec("lay")
same({w, h}, {512, 512}, "window size at start")
local x1, y1, x2, y2 = winspec("display")
assert(x2 > x1 and y2 > y1 and x >= x1 and y >= y1, "display holds the window")
assert(nothing(winspec("focus")), "focus returns nothing")

-- wmode: the four names, and an unknown one changes nothing.
for _, m in ipairs({"resize", "fullscreen", "fixed", "borderless"}) do
  assert(nothing(winspec("wmode", m)), "writes return nothing")
  same({winspec("wmode")}, {m}, "wmode " .. m)
end
winspec("wmode", "Fixed")
same({winspec("wmode")}, {"borderless"}, "unknown wmode")
-- (leaving fullscreen may leave the window at the display's size)
winspec("lay", 0, 0, 512, 512)

-- smode: the mode alone means a scale of 3 x 3; a refused "resize" keeps all.
winspec("smode", "fixed")
same({winspec("smode")}, {"fixed", 3, 3}, "smode fixed alone")
winspec("smode", "resize", 0, 2)
same({winspec("smode")}, {"fixed", 3, 3}, "refused resize")
winspec("smode", "resize", 2, 4)
same({winspec("smode")}, {"resize", 2, 4}, "smode resize")
winspec("smode", "stretch")
same({winspec("smode")}, {"stretch", 4, 4}, "smode stretch")
winspec("smode", "intscale")
same({winspec("smode")}, {"intscale", 4, 4}, "smode intscale")

-- screen
winspec("screen", 64, 32)
same({winspec("screen")}, {64, 32}, "screen resized")
winspec("screen", 128, 128)

-- title: text or a number; anything else leaves it.
winspec("title", "Game")
same({winspec("title")}, {"Game"}, "title")
winspec("title", 12.5)
same({winspec("title")}, {"12.5"}, "number title")
winspec("title", {})
winspec("title", nil)
winspec("title", true)
same({winspec("title")}, {"12.5"}, "title kept")

-- top: on, on again, off; the window keeps its layout and title.
winspec("lay", 40, 30)
winspec("top", true)
same({winspec("top")}, {true}, "top on")
winspec("top", 1)
same({winspec("top")}, {true}, "top still on")
same({winspec("lay")}, {40, 30, 512, 512}, "layout after top")
same({winspec("title")}, {"12.5"}, "title after top")
winspec("top", false)
same({winspec("top")}, {false}, "top off")

-- trsp: the low 8 bits of the index; negative removes it; survives top.
winspec("trsp", 300)
same({winspec("trsp")}, {44}, "trsp 300")
winspec("trsp", 7, true)
same({winspec("trsp")}, {7}, "trsp 7")
winspec("top", true)
same({winspec("trsp")}, {7}, "trsp after top")
winspec("top", false)
winspec("trsp", -1)
same({winspec("trsp")}, {-1}, "trsp removed")

-- lay: w = 0 or h = 0 only moves.
winspec("lay", 10, 20)
same({winspec("lay")}, {10, 20, 512, 512}, "lay moves")
winspec("lay", 11, 21, 0, 100)
same({winspec("lay")}, {11, 21, 512, 512}, "lay with w 0 moves")
winspec("lay", 12, 22, 300, 200)
same({winspec("lay")}, {12, 22, 300, 200}, "lay resizes")
winspec("smode", "resize", 2, 2)
winspec("lay", 0, 0, 301, 201)
same({winspec("screen")}, {150, 100}, "lay resizes a resize-mode screen")

-- A second window starts with SDL's title, no transparency, not on top;
-- winspec follows the current window.
assert(newwin("second", 32, 16, 2, "fixed", "scale"))
same({winspec("title")}, {"test"}, "new window title")
same({winspec("wmode")}, {"fixed"}, "new window wmode")
same({winspec("smode")}, {"scale", 2, 2}, "new window smode")
same({winspec("screen")}, {32, 16}, "new window screen")
local _, _, sw, sh = winspec("lay")
same({sw, sh}, {64, 32}, "new window size")
same({winspec("trsp"), winspec("top")}, {-1, false}, "new window trsp and top")
winspec("title", "second")
window("__ember__")
same({winspec("title")}, {"12.5"}, "main window title")
delwin("second")
log("winspec keys checked")
