-- What the editors share: the screen and its colours, the mouse and the keys
-- read once a frame, a few widgets, and the game's files.

ui = {}

ui.W, ui.H = 256, 192    -- the editors' screen
ui.TOP, ui.BOTTOM = 11, 181  -- an editor draws between the tabs and the help line

-- The editors' own colours sit at the top of the palette, above the game's
-- colours, so a sheet shows in the game's palette and the editors look the
-- same whatever it is.
ui.c = {
  bg = 240, panel = 241, dark = 242, line = 243, text = 244, dim = 245,
  accent = 246, warn = 247, ok = 248, sel = 249, black = 250, white = 251,
}
local own_colours = {
  0x1A1C2C, 0x333C57, 0x10121C, 0x566C86, 0xF4F4F4, 0x94B0C2,
  0xFFCD75, 0xEF7D57, 0x38B764, 0x41A6F6, 0x000000, 0xFFFFFF,
}

ui.game_colours = 0  -- how many colours the game's palette has

-- The game's palette: the one its script sets with a literal palette("...")
-- call (a preset or a PNG in its folder), else the engine's default.
local default_colours = {}
for i = 0, palette() - 1 do default_colours[i + 1] = pltget(i) end

function ui.use_game_palette()
  local ok = false
  local text = ui.read("script")
  local name = text and text:match('palette%(%s*["\']([^"\']+)["\']%s*%)')
  if name then
    if name:match("%.png$") then name = ui.path(name) end
    ok = palette(name) > 0
  end
  if not ok then palette(default_colours) end
  local colours = {}
  ui.game_colours = min(palette(), 240)
  for i = 0, ui.game_colours - 1 do colours[i + 1] = pltget(i) end
  for i = ui.game_colours, 239 do colours[i + 1] = colours[i % ui.game_colours + 1] end
  for i, c in ipairs(own_colours) do colours[240 + i] = c end
  for i = 241 + #own_colours, 256 do colours[i] = 0 end
  ui.full_palette = colours
  palette(colours)
end

-- The game's colours alone (for reading and writing its pictures); full()
-- brings the editors' colours back.
function ui.game_palette_only()
  if ui.full_palette then
    local colours = {}
    for i = 1, ui.game_colours do colours[i] = ui.full_palette[i] end
    palette(colours)
  end
end
function ui.full() palette(ui.full_palette) end

-- ---- the game's files -----------------------------------------------------------------

ui.game = editgame()  -- nil when the editors were not opened with --edit

function ui.path(name) return ui.game .. "/" .. name end

-- A file of the game as text, or nil when it cannot be opened.
function ui.read(name)
  local f = io.open(ui.path(name), "rb")
  if not f then return nil end
  local text = f:read("*a")
  f:close()
  return text
end

function ui.exists(name)
  local f = io.open(ui.path(name), "rb")
  if f then f:close() end
  return f ~= nil
end

-- Writes a file of the game whole (through a temporary file and a rename, so
-- a failed write keeps the old file); true when it reads back as written.
function ui.write(name, text)
  file(ui.path(name), text)
  return ui.read(name) == text
end

-- The literal file name the game's script gives to a call, such as the sheet
-- in newsrf("tiles.png", ...); default when there is none.
function ui.file_in_script(pattern, default)
  local text = ui.read("script") or ""
  return text:match(pattern) or default
end

-- ---- input, read once a frame ---------------------------------------------------------

ui.mouse = { x = -1, y = -1 }
local held = { false, false, false }

function ui.read_input()
  local m = ui.mouse
  local x, y, l, mid, r, wx, wy = mouse()
  m.x, m.y, m.wheel = x, y, wy or 0
  local now = { l, mid, r }
  m.l, m.m, m.r = l, mid, r
  m.lp, m.mp, m.rp = l and not held[1], mid and not held[2], r and not held[3]
  m.lr, m.rr = held[1] and not l, held[3] and not r
  held = now
  -- A quick chord can let go of Ctrl in the very frame its other key comes:
  -- a modifier released in this frame still counts.
  local function held_or_let_go(k) return key(k) or keyr(k) end
  ui.ctrl = held_or_let_go("left ctrl") or held_or_let_go("right ctrl")
  ui.shift = held_or_let_go("left shift") or held_or_let_go("right shift")
end

-- Ctrl plus a key, pressed in this frame.
function ui.shortcut(k) return ui.ctrl and keyp(k) end

-- A key pressed in this frame without Ctrl.
function ui.key(k) return not ui.ctrl and keyp(k) end

-- While a question is asked, nothing else takes the mouse.
ui.modal = false

function ui.over(x, y, w, h)
  local m = ui.mouse
  return not ui.modal and m.x >= x and m.y >= y and m.x < x + w and m.y < y + h
end

-- ---- messages -------------------------------------------------------------------------

local message, message_until, message_colour = "", 0, 0

-- A line shown over the help line for a few seconds (and logged).
function ui.say(text, bad)
  message, message_until = text, t() + 3
  message_colour = bad and ui.c.warn or ui.c.ok
  if bad then w_log(text) else log(text) end
end

function ui.draw_help(help)
  local c = ui.c
  rectfill(0, ui.BOTTOM + 1, ui.W - 1, ui.H - 1, c.dark)
  local h = ui.H - ui.BOTTOM - 1
  if t() < message_until then
    ui.text(message, 2, ui.BOTTOM + 1, h, message_colour)
  else
    ui.text(help, 2, ui.BOTTOM + 1, h, c.dim)
  end
end

-- ---- widgets --------------------------------------------------------------------------

-- Where each built-in font's capitals start below the y given to print, and
-- how tall they are.
local font_box = { default = { 3, 7 }, smol = { 0, 5 } }

-- Text in the current font, centred in a bar of height h from y.
function ui.text(text, x, y, h, colour)
  local box = font_box[fntinfo()] or font_box.default
  print(text, x, y + flr((h - box[2]) / 2) - box[1], colour)
end

-- A button; true in the frame it is clicked.
function ui.button(x, y, w, h, label, on)
  local c = ui.c
  local hot = ui.over(x, y, w, h)
  rectfill(x, y, x + w - 1, y + h - 1, on and c.sel or (hot and c.line or c.panel))
  ui.text(label, x + flr((w - strwidth(label)) / 2), y, h, on and c.black or c.text)
  return hot and ui.mouse.lp
end

function ui.panel(x0, y0, x1, y1) rectfill(x0, y0, x1, y1, ui.c.panel) end

-- ---- the game's spritesheet ------------------------------------------------------------

-- The sheet the game loads (the first literal newsrf("....png") of its
-- script, else sheet.png) and its flags (flags.txt), shared by the sprite
-- and map editors as the surface ui.sheet.surface.
ui.sheet = { surface = "game_sheet", flags = "flags.txt" }

function ui.load_sheet()
  local s = ui.sheet
  s.file = ui.file_in_script('newsrf%(%s*["\']([^"\']+%.[Pp][Nn][Gg])["\']', "sheet.png")
  local made = ""
  if ui.exists(s.file) then
    -- Read in the game's colours alone, so every pixel finds its own.
    ui.game_palette_only()
    made = newsrf(ui.path(s.file), s.surface)
    ui.full()
    if made == "" then ui.say("Could not read " .. s.file .. "; starting from the built-in sheet.", true) end
  end
  if made == "" then
    -- No sheet yet: the engine's built-in one to start from.
    target("sheet")
    newsrf(expsrf(), s.surface)
    target()
  end
  target(s.surface)
  s.w, s.h = srfsize()
  target()
  spritesheet(s.surface)
  local flags = ui.read(s.flags)
  if flags then fset((flags:gsub("%s", ""))) end
end
