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

-- The most a text file of the game is read (sounds.lua, flags.txt, the
-- script): far above any the editors write, so a huge one or a link to an
-- endless device is refused from its size.
ui.MAX_TEXT = 16 * 1024 * 1024

-- Files of the game that are there but were not read (a pipe, a device, a
-- folder, too large): said once each, with why.
local skipped = {}

local function skip(name, why)
  if skipped[name] then return end
  skipped[name] = why
  ui.say("Skipped " .. name .. ": " .. why .. ".", true)
end

-- A file of the game as text (only a regular file, at most max bytes, by
-- default ui.MAX_TEXT), or nil and why ("missing" when it is not there).
-- Never waits on a pipe; a file there but not read is said on screen.
function ui.read(name, max)
  local text, why = editread(ui.path(name), max or ui.MAX_TEXT)
  if text then return text end
  if why == "it is too large" then why = "it is larger than " .. flr((max or ui.MAX_TEXT) / 1048576) .. " MB" end
  if why ~= "missing" then skip(name, why) end
  return nil, why
end

-- "file" (a regular file), "folder", "other" (a pipe, a device) or nil when
-- nothing is there; a file's size second.
function ui.kind(name) return editstat(ui.path(name)) end

-- A regular file of the game is there; anything else there is said as skipped.
function ui.exists(name)
  local kind = ui.kind(name)
  if kind and kind ~= "file" then skip(name, "it is not a regular file") end
  return kind == "file"
end

-- The file lies inside the game folder, links followed: the only files the
-- editors write. A name from the script may lead out ("..", an absolute
-- path, a link).
function ui.inside(name)
  if name:match("^[/\\]") or name:match("^%a:") then return false end
  local root, real = editreal(ui.game), editreal(ui.path(name))
  return root ~= nil and real ~= nil and real:sub(1, #root + 1) == root .. "/"
end

-- Why a file is not written when it leads out of the game folder, else nil.
function ui.outside(name)
  if ui.inside(name) then return nil end
  return name .. " leads outside the game folder: the editors write only inside it, so it is not written."
end

-- Runs a Lua file of the game (sounds.lua, the recovery file) with env as
-- its only globals, within limits no sane file comes near: true and its
-- result, or false and why. Its strings keep only the methods that cannot
-- make a huge string or search for long in one step.
local RUN_STEPS = 20 * 1000 * 1000
local RUN_KB = 64 * 1024
local SAFE_STRING = {}
for _, k in ipairs({ "sub", "len", "byte", "char", "upper", "lower", "format" }) do SAFE_STRING[k] = string[k] end

function ui.run(text, name, env)
  local strings = getmetatable("")
  local methods = strings.__index
  strings.__index = SAFE_STRING
  local ok, result = editrun(text, name, env, RUN_STEPS, RUN_KB)
  strings.__index = methods
  if not ok and (result == "it runs too long" or result == "it takes too much memory") then
    return false, result .. " (over " .. RUN_STEPS / 1000000 .. " million steps or " .. RUN_KB / 1024 .. " MB)", true
  end
  return ok, result
end

-- Writes a file of the game whole (through a temporary file and a rename, so
-- a failed write keeps the old file): true when it reads back as written,
-- else false and why ("Could not write NAME: " and the system's reason).
function ui.write(name, text)
  local out = ui.outside(name)
  if out then return false, out end
  local ok, why = file(ui.path(name), text)
  if ok ~= false and editread(ui.path(name), #text) == text then return true end
  return false, "Could not write " .. name .. ": " .. (ok == false and tostring(why) or "it reads back changed") .. "."
end

-- After the engine failed to write a file of the game (srfshot, savemap give
-- no reason): "Could not write NAME: " and the system's reason, found by
-- writing the file's own bytes over it; nil when that works.
function ui.why_unwritten(name)
  local old = ui.read(name)
  if not old then return nil end
  local ok, why = ui.write(name, old)
  return not ok and why or nil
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

-- ---- text -----------------------------------------------------------------------------

-- The rows each glyph of a font inks below the y given to print, read once
-- from its font text: [code] = { first row, row after the last }; and the
-- rows of its letters and digits together (the line a label is centred by).
local font_rows = {}

local function rows_of_font()
  local name = fntinfo()
  local rows = font_rows[name]
  if rows then return rows end
  rows = { line = { 99, 0 } }
  for code, h, row in expfnt():gmatch("|(%x+)=%x%x(%x%x)(%x%x)") do
    local c, top = tonumber(code, 16), tonumber(row, 16)
    rows[c] = { top, top + tonumber(h, 16) }
    if c < 128 and string.char(c):match("%w") then
      rows.line[1], rows.line[2] = min(rows.line[1], top), max(rows.line[2], top + tonumber(h, 16))
    end
  end
  font_rows[name] = rows
  return rows
end

-- The ink of text in the current font: its width (strwidth without the gap
-- after the last character) and the rows it inks below print's y (top, and
-- the row after the bottom; 0, 0 for no ink).
function ui.measure(text)
  local rows = rows_of_font()
  local top, bottom = 99, 0
  for i = 1, #text do
    local r = rows[text:byte(i)]
    if r then top, bottom = min(top, r[1]), max(bottom, r[2]) end
  end
  if bottom == 0 then top = 0 end
  return max(0, strwidth(text) - 1), top, bottom
end

-- Text shortened with ".." until it fits w pixels in the current font.
function ui.fit(text, w)
  if ui.measure(text) <= w then return text end
  for n = #text - 1, 0, -1 do
    local short = text:sub(1, n) .. ".."
    if ui.measure(short) <= w then return short end
  end
  return ""
end

-- Lines of text no wider than w pixels in the current font, broken at spaces
-- (a word longer than a line is broken where it must).
function ui.wrap(text, w)
  local lines, line = {}, ""
  for word in tostring(text):gmatch("%S+") do
    local joined = line == "" and word or line .. " " .. word
    if ui.measure(joined) <= w then
      line = joined
    else
      if line ~= "" then lines[#lines + 1] = line end
      while ui.measure(word) > w and #word > 1 do
        local n = #word - 1
        while n > 1 and ui.measure(word:sub(1, n)) > w do n = n - 1 end
        lines[#lines + 1] = word:sub(1, n)
        word = word:sub(n + 1)
      end
      line = word
    end
  end
  if line ~= "" or #lines == 0 then lines[#lines + 1] = line end
  return lines
end

-- With config.check_labels (the tests' runs), every label is measured
-- against its box and one that does not fit is logged as an error, once.
-- The labels drawn in the frame are kept in ui.drawn for the tests to read.
local reported = {}
ui.drawn = {}
local function check_label(text, x, y, bx, by, bw, bh)
  if not (config and config.check_labels) or text == "" then return end
  ui.drawn[#ui.drawn + 1] = text
  local w, top, bottom = ui.measure(text)
  if x >= bx and y + top >= by and x + w <= bx + bw and y + bottom <= by + bh then return end
  local what = string.format("Label '%s' (%d x %d at %d,%d) overflows its box %d x %d at %d,%d",
    text, w, bottom - top, x, y + top, bw, bh, bx, by)
  if not reported[what] then
    reported[what] = true
    r_log(what)
  end
end

-- Text in the current font in the box bx, by, bw, bh: centred in its height
-- (by the line of its font's letters, so labels side by side share a
-- baseline), and to the left, the centre or the right ("left", "centre",
-- "right") of its width.
function ui.text_in(text, bx, by, bw, bh, colour, align)
  text = tostring(text)
  local line = rows_of_font().line
  local y = by + flr((bh - (line[2] - line[1])) / 2) - line[1]
  if line[2] - line[1] > bh then y = by - line[1] end
  local x = bx
  if align == "centre" then x = bx + flr((bw - ui.measure(text)) / 2)
  elseif align == "right" then x = bx + bw - ui.measure(text) end
  check_label(text, x, y, bx, by, bw, bh)
  print(text, x, y, colour)
end

-- Text from x in a bar of height h from y, its box w wide (default: to the
-- screen's right edge).
function ui.text(text, x, y, h, colour, w)
  ui.text_in(text, x, y, w or ui.W - x, h, colour, "left")
end

-- ---- typing ---------------------------------------------------------------------------

-- Keys that type a character, and what they type with Shift (a US layout; a
-- key of its own on other layouts types it too).
local TYPED = { ["space"] = { " ", " " }, ["-"] = { "-", "_" }, ["="] = { "=", "+" }, ["."] = { ".", ">" },
                [","] = { ",", "<" }, [";"] = { ";", ":" }, ["["] = { "[", "[" }, ["]"] = { "]", "]" },
                ["3"] = { "3", "#" }, ["7"] = { "7", "&" }, ["\\"] = { "|", "|" } }
local TYPED_KEYS = {}
for c in ("abcdefghijklmnopqrstuvwxyz0124568"):gmatch(".") do TYPED_KEYS[#TYPED_KEYS + 1] = c end
for k in pairs(TYPED) do TYPED_KEYS[#TYPED_KEYS + 1] = k end
table.sort(TYPED_KEYS)
local OWN_KEYS = { "+", "#", "<", ">", ":", "&", "_" }

-- The character typed in this frame, or nil.
function ui.typed()
  -- Shift let go in the frame its key came still counts (a quick chord).
  local shift = ui.shift or keyr("left shift") or keyr("right shift")
  for _, k in ipairs(TYPED_KEYS) do
    if keyp(k) then
      local t = TYPED[k]
      if t then return shift and t[2] or t[1] end
      return shift and k:upper() or k
    end
  end
  for _, k in ipairs(OWN_KEYS) do
    if keyp(k) then return k end
  end
  return nil
end

-- Escape quits the editors (the engine's button 123), but while a name is
-- typed it drops the typing instead, and while edits are unsaved it asks
-- first: the button is bound to F24, a key keyboards lack, from
-- ui.typing(true) or ui.guard_quit(true) until Escape is let go after both
-- end. (Removed, the button would be missed every frame.)
local QUIT_BUTTON = 123
local typing, guarded, quit_bound = false, false, true

local function unbind_quit()
  if quit_bound then
    bind(QUIT_BUTTON, 0, "key:f24")
    quit_bound = false
  end
end

function ui.typing(on)
  typing = on
  if on then unbind_quit() end
end

function ui.is_typing() return typing end

-- While on, Escape does not quit: the editors ask first.
function ui.guard_quit(on)
  guarded = on
  if on then unbind_quit() end
end

-- Once a frame, after the editors' update.
function ui.rebind_quit()
  if typing or guarded or quit_bound or key("escape") then return end
  bind(QUIT_BUTTON, 0, "key:escape")
  quit_bound = true
end

-- One line of text t with its caret after c characters, edited by this
-- frame's keys (typing, Backspace, Delete, Left, Right, Home, End), at most
-- limit characters long; the new text and caret.
function ui.edit_line(t, c, limit)
  if keyp("backspace") and c > 0 then t, c = t:sub(1, c - 1) .. t:sub(c + 1), c - 1
  elseif keyp("delete") then t = t:sub(1, c) .. t:sub(c + 2)
  elseif keyp("left") then c = max(0, c - 1)
  elseif keyp("right") then c = min(#t, c + 1)
  elseif keyp("home") then c = 0
  elseif keyp("end") then c = #t
  elseif not ui.ctrl then
    local ch = ui.typed()
    if ch and #t < limit then t, c = t:sub(1, c) .. ch .. t:sub(c + 1), c + 1 end
  end
  return t, c
end

-- ---- messages -------------------------------------------------------------------------

-- What the last action said, on the bottom line (growing upward when it needs
-- more lines), until the next key or click; also logged.
local message, message_colour = nil, 0

-- While ui.starting (the editors load the game), messages add up rather than
-- replace each other, so every problem of the files is shown.
ui.starting = false

function ui.say(text, bad)
  if ui.starting and message and message ~= tostring(text) then
    message = message .. " " .. tostring(text)
    message_colour = (bad or message_colour == ui.c.warn) and ui.c.warn or ui.c.ok
  else
    message = tostring(text)
    message_colour = bad and ui.c.warn or ui.c.ok
  end
  if bad then w_log(message) else log(message) end
end

function ui.message() return message end

-- A key or a click in this frame ends the message shown (before the action
-- itself, which may say something new).
local ACTION_KEYS = { "return", "escape", "space", "tab", "backspace", "delete", "left", "right", "up", "down" }
for c in ("abcdefghijklmnopqrstuvwxyz0123456789"):gmatch(".") do ACTION_KEYS[#ACTION_KEYS + 1] = c end
for i = 1, 12 do ACTION_KEYS[#ACTION_KEYS + 1] = "f" .. i end

function ui.dismiss_on_action()
  if not message then return end
  local m = ui.mouse
  local acted = m.lp or m.mp or m.rp or m.wheel ~= 0
  for _, k in ipairs(ACTION_KEYS) do
    if acted then break end
    acted = keyp(k)
  end
  if acted then message = nil end
end

-- Lines of the bottom bar: the help line, or the message wrapped.
local LINE_H = 10

function ui.draw_help(help)
  local c = ui.c
  local lines = message and ui.wrap(message, ui.W - 4) or { help }
  local top = ui.H - #lines * LINE_H
  rectfill(0, top - 1, ui.W - 1, ui.H - 1, c.dark)
  if message then line(0, top - 1, ui.W - 1, top - 1, message_colour) end
  for i, l in ipairs(lines) do
    ui.text(l, 2, top + (i - 1) * LINE_H, LINE_H, message and message_colour or c.dim, ui.W - 4)
  end
end

-- A problem of the editor shown (a file it could not read), kept in view
-- above the bottom line while it lasts.
function ui.draw_problem(text)
  local c = ui.c
  local lines = ui.wrap(text, ui.W - 6)
  local bottom = ui.BOTTOM
  local top = bottom - #lines * LINE_H - 1
  rectfill(0, top, ui.W - 1, bottom, c.black)
  rect(0, top, ui.W - 1, bottom, c.warn)
  for i, l in ipairs(lines) do
    ui.text(l, 3, top + 1 + (i - 1) * LINE_H, LINE_H, c.warn, ui.W - 6)
  end
end

-- ---- widgets --------------------------------------------------------------------------

-- A button; true in the frame it is clicked.
function ui.button(x, y, w, h, label, on)
  local c = ui.c
  local hot = ui.over(x, y, w, h)
  rectfill(x, y, x + w - 1, y + h - 1, on and c.sel or (hot and c.line or c.panel))
  ui.text_in(label, x, y, w, h, on and c.black or c.text, "centre")
  return hot and ui.mouse.lp
end

function ui.panel(x0, y0, x1, y1) rectfill(x0, y0, x1, y1, ui.c.panel) end

-- ---- the game's spritesheet ------------------------------------------------------------

-- The sheet the game loads (the first literal newsrf("....png") of its
-- script, else sheet.png) and its flags (flags.txt), shared by the sprite
-- and map editors as the surface ui.sheet.surface.
ui.sheet = { surface = "game_sheet", flags = "flags.txt" }

-- The largest sheet side the editors open: a larger one would take seconds
-- and a gigabyte to load, and its undo steps as much again.
ui.MAX_SHEET = 1024

-- A PNG's width and height from its header, or nil.
function ui.png_size(name)
  local head = editread(ui.path(name), 64 * 1024 * 1024)
  if not head or #head < 24 or head:sub(2, 4) ~= "PNG" then return nil end
  local function u32(at)
    local a, b, c, d = head:byte(at, at + 3)
    return ((a * 256 + b) * 256 + c) * 256 + d
  end
  return u32(17), u32(21)
end

function ui.png_too_large(name)
  local w, h = ui.png_size(name)
  return w ~= nil and (w > ui.MAX_SHEET or h > ui.MAX_SHEET)
end

function ui.load_sheet()
  local s = ui.sheet
  s.file = ui.file_in_script('newsrf%(%s*["\']([^"\']+%.[Pp][Nn][Gg])["\']', "sheet.png")
  local made = ""
  local kind = ui.kind(s.file)
  if kind and kind ~= "file" then
    s.problem = s.file .. " is not a regular file: shown is the built-in sheet, and saving the sheet is off."
    s.unsaveable = true
    ui.say(s.problem, true)
  elseif kind and ui.png_too_large(s.file) then
    local w, h = ui.png_size(s.file)
    s.problem = s.file .. " is " .. w .. " x " .. h .. ", larger than the " .. ui.MAX_SHEET .. " x " .. ui.MAX_SHEET
      .. " the editors edit: shown is the built-in sheet, and saving the sheet is off."
    s.unsaveable = true
    ui.say(s.problem, true)
  elseif kind then
    -- Read in the game's colours alone, so every pixel finds its own.
    ui.game_palette_only()
    made = newsrf(ui.path(s.file), s.surface)
    ui.full()
    if made == "" then
      s.problem = s.file .. " could not be read (log.txt says why): shown is the built-in sheet, which Ctrl+S saves over it."
      ui.say(s.problem, true)
    end
  end
  -- A sheet the script names outside the game folder is shown, never written.
  if not s.unsaveable and not ui.inside(s.file) then
    s.problem = ui.outside(s.file) .. " Saving the sheet is off."
    s.unsaveable = true
    ui.say(s.problem, true)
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
