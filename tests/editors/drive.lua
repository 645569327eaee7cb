-- Appended to a copy of the editors' script by the tests: plays the steps of
-- the table in the editors' folder's steps.lua as keys and mouse events,
-- headless, one frame at a time, then ends the run. A step is
--   { "key", "f2" } or { "key", "ctrl+s" }   a key pressed and let go
--   { "click", x, y, button = 1 }           a click at screen pixel x, y
--   { "drag", x0, y0, x1, y1 }              pressed, moved, let go
--   { "move", x, y }                        the mouse moved there (two frames)
--   { "wheel", x, y, n }                    the wheel turned n steps over x, y
--   { "wait", frames }
--   { "log", text }                         a line in the log (a mark to look for)
--   { "call", f }                           f() runs before the frame's update
-- Every frame the real keys and mouse are ignored.
local steps = dofile("steps.lua")
local frames = {}  -- per frame: { held = {}, pressed = {}, released = {}, x, y, l, r, wheel }
local x, y = 0, 0

local function frame(f)
  f = f or {}
  f.held, f.pressed, f.released = f.held or {}, f.pressed or {}, f.released or {}
  f.x, f.y, f.wheel = f.x or x, f.y or y, f.wheel or 0
  frames[#frames + 1] = f
  return f
end

local function set(list)
  local t = {}
  for _, k in ipairs(list) do t[k] = true end
  return t
end

for _, s in ipairs(steps) do
  local what = s[1]
  if what == "key" then
    local names = {}
    for k in s[2]:gmatch("[^+]+") do names[#names + 1] = k == "ctrl" and "left ctrl" or (k == "shift" and "left shift" or k) end
    local last = names[#names]
    local mods = {}
    for i = 1, #names - 1 do mods[#mods + 1] = names[i] end
    frame({ held = set(mods) })
    local all = set(names)
    frame({ held = all, pressed = set({ last }) })
    frame({ held = set(mods), released = set({ last }) })
    frame({ released = set(mods) })
  elseif what == "click" or what == "drag" then
    local b = s.button == 3 and "r" or "l"
    x, y = s[2], s[3]
    frame()
    frame({ [b] = true })
    if what == "drag" then
      for i = 1, 8 do
        x, y = s[2] + flr((s[4] - s[2]) * i / 8), s[3] + flr((s[5] - s[3]) * i / 8)
        frame({ [b] = true })
      end
    end
    frame()
    frame()
  elseif what == "move" then
    x, y = s[2], s[3]
    frame()
    frame()
  elseif what == "wheel" then
    x, y = s[2], s[3]
    frame()
    frame({ wheel = s[4] })
    frame()
  elseif what == "wait" then
    for _ = 1, s[2] do frame() end
  elseif what == "log" then
    frame({ log = s[2] })
  elseif what == "call" then
    frame({ call = s[2] })
  end
end
for _ = 1, 3 do frame() end

local now = frames[1]
local at = 0
key = function(k) return now.held[k] == true end
keyp = function(k) return now.pressed[k] == true end
keyr = function(k) return now.released[k] == true end
mouse = function() return now.x, now.y, now.l == true, false, now.r == true, 0, now.wheel end

local update = _update
function _update()
  at = at + 1
  now = frames[at] or frames[#frames]
  if now.log then log(now.log) end
  if now.call then now.call() end
  update()
  if at >= #frames then require_exit() end
end
