-- The sprite editor: the game's spritesheet (ui.sheet.surface), one cell of it
-- zoomed in to draw on, the game's palette and the eight flags of the selected
-- sprite. Every change goes straight into the sheet surface; state() and
-- restore() carry the sheet's pixels and flags for undo and recovery.

local E = { name = "sprite", help = "1-6 tool  H V R flip/turn  wheel: zoom" }

-- ---- layout (screen pixels) -------------------------------------------------------------

local ZX, ZY, ZS = 2, 13, 120        -- the zoomed view: a ZS x ZS square
local SX, SY, SW, SH = 126, 13, 128, 96  -- the sheet at 1:1
local PX, PY = 126, 112              -- the palette: 16 swatches of 8 x 8 a row, 2 rows a page
local PAGE = 32                      -- colours a palette page
local FX, FY = 158, 143              -- the eight flag toggles
local GRIDS = { 8, 16, 32 }          -- the cell sizes the grid button cycles through
local MAX_ZOOM = 32

local TOOLS = {
  { name = "pen",  hint = "pen: draw; right click: pick" },
  { name = "fill", hint = "fill: fills an area of the cell" },
  { name = "line", hint = "line: drag from end to end" },
  { name = "rect", hint = "rect: drag; shift: filled" },
  { name = "sel",  hint = "drag; move inside; ^C ^V Del" },
  { name = "pick", hint = "pick: click takes a colour" },
}
local PEN, FILL, LINE, RECT, SELECT, PICK = 1, 2, 3, 4, 5, 6

-- ---- what the editor holds ----------------------------------------------------------------

local tool = PEN
local colour = 1              -- the foreground colour
local page = 0                -- the palette page shown
local grid = 8                -- the cell size
local cell_x, cell_y = 0, 0   -- the cell shown: its top-left in sheet pixels
local cell_w, cell_h = 8, 8   -- its size inside the sheet (smaller only at a ragged edge)
local zoom = 15               -- screen pixels a sheet pixel in the zoomed view
local view_x, view_y = 0, 0   -- how far the zoomed cell is scrolled (screen pixels) when larger than the view
local pan = nil               -- a pan of the zoomed view in progress (middle button, or space and left)
local scroll_x, scroll_y = 0, 0  -- the sheet pixel at the sheet panel's top-left
local selection = nil         -- { x, y, w, h } in cell pixels, or nil
local copied = nil            -- pixels copied with Ctrl+C
local stroke = nil            -- the drag in progress in the zoomed view
local buttons = {}            -- the buttons: placed in load(), hit in update(), drawn in draw()

-- ---- the cell's pixels ---------------------------------------------------------------------

local function sheet_w() return ui.sheet.w or 0 end
local function sheet_h() return ui.sheet.h or 0 end

-- The cell's size inside the sheet, after the cell or the grid changed.
local function fit_cell()
  cell_x = mid(0, cell_x, max(0, sheet_w() - 1))
  cell_y = mid(0, cell_y, max(0, sheet_h() - 1))
  cell_w = max(0, min(grid, sheet_w() - cell_x))
  cell_h = max(0, min(grid, sheet_h() - cell_y))
end

local function in_cell(x, y) return x >= 0 and y >= 0 and x < cell_w and y < cell_h end

local function cget(x, y)
  if not in_cell(x, y) then return 0 end
  return sget(cell_x + x, cell_y + y)
end

local function cset(x, y, c)
  if in_cell(x, y) then sset(cell_x + x, cell_y + y, c) end
end

-- A rectangle of the cell as { w, h, colours row by row }.
local function grab(x, y, w, h)
  local block = { w = w, h = h }
  for j = 0, h - 1 do
    for i = 0, w - 1 do block[#block + 1] = cget(x + i, y + j) end
  end
  return block
end

-- Puts a grabbed block back with its top-left at (x, y); what falls outside
-- the cell is dropped.
local function put(block, x, y)
  local n = 1
  for j = 0, block.h - 1 do
    for i = 0, block.w - 1 do
      cset(x + i, y + j, block[n])
      n = n + 1
    end
  end
end

local function clear(r)
  for j = 0, r.h - 1 do
    for i = 0, r.w - 1 do cset(r.x + i, r.y + j, 0) end
  end
end

-- The part of a rectangle inside the cell, or nil when none is.
local function clip_to_cell(x, y, w, h)
  local x0, y0 = max(x, 0), max(y, 0)
  local x1, y1 = min(x + w, cell_w), min(y + h, cell_h)
  if x1 <= x0 or y1 <= y0 then return nil end
  return { x = x0, y = y0, w = x1 - x0, h = y1 - y0 }
end

-- What the keys H, V, R, Delete and Ctrl+C act on: the selection, else the cell.
local function area()
  return selection or { x = 0, y = 0, w = cell_w, h = cell_h }
end

-- ---- shapes ----------------------------------------------------------------------------------

-- Calls f(x, y) for each pixel of the line from (x0, y0) to (x1, y1), both ends included.
local function each_line_pixel(x0, y0, x1, y1, f)
  local dx, dy = abs(x1 - x0), -abs(y1 - y0)
  local sx, sy = x0 < x1 and 1 or -1, y0 < y1 and 1 or -1
  local err = dx + dy
  while true do
    f(x0, y0)
    if x0 == x1 and y0 == y1 then return end
    local e2 = 2 * err
    if e2 >= dy then err, x0 = err + dy, x0 + sx end
    if e2 <= dx then err, y0 = err + dx, y0 + sy end
  end
end

local function draw_line(x0, y0, x1, y1, c)
  each_line_pixel(x0, y0, x1, y1, function(x, y) cset(x, y, c) end)
end

local function draw_rect(x0, y0, x1, y1, c, filled)
  if x0 > x1 then x0, x1 = x1, x0 end
  if y0 > y1 then y0, y1 = y1, y0 end
  for y = y0, y1 do
    for x = x0, x1 do
      if filled or x == x0 or x == x1 or y == y0 or y == y1 then cset(x, y, c) end
    end
  end
end

-- Fills the area of (x, y)'s colour around it (neighbours left, right, up and
-- down) with c, inside the cell.
local function flood(x, y, c)
  local from = cget(x, y)
  if from == c or not in_cell(x, y) then return end
  local todo = { x, y }
  while #todo > 0 do
    local py = table.remove(todo)
    local px = table.remove(todo)
    if in_cell(px, py) and cget(px, py) == from then
      cset(px, py, c)
      todo[#todo + 1] = px - 1; todo[#todo + 1] = py
      todo[#todo + 1] = px + 1; todo[#todo + 1] = py
      todo[#todo + 1] = px;     todo[#todo + 1] = py - 1
      todo[#todo + 1] = px;     todo[#todo + 1] = py + 1
    end
  end
end

-- ---- flip, turn, copy, paste, delete (keys and buttons) -------------------------------

local function flip(horizontal)
  local r = area()
  local b = grab(r.x, r.y, r.w, r.h)
  for j = 0, r.h - 1 do
    for i = 0, r.w - 1 do
      local si, sj = i, j
      if horizontal then si = r.w - 1 - i else sj = r.h - 1 - j end
      cset(r.x + i, r.y + j, b[sj * r.w + si + 1])
    end
  end
  edited(E)
end

-- A quarter turn clockwise: the top row becomes the right column.
local function turn()
  local r = area()
  if r.w ~= r.h then
    ui.say("Only squares turn: select a square.", true)
    return
  end
  local n = r.w
  local b = grab(r.x, r.y, n, n)
  for j = 0, n - 1 do
    for i = 0, n - 1 do cset(r.x + n - 1 - j, r.y + i, b[j * n + i + 1]) end
  end
  edited(E)
end

local function copy()
  local r = area()
  copied = grab(r.x, r.y, r.w, r.h)
  ui.say("Copied " .. r.w .. " x " .. r.h .. " pixels.")
end

-- Pastes at the selection's top-left (else the cell's) and selects what was
-- pasted, with the select tool ready to move it.
local function paste()
  if not copied then ui.say("Nothing copied yet: select, then Ctrl+C.", true) return end
  local x, y = 0, 0
  if selection then x, y = selection.x, selection.y end
  put(copied, x, y)
  selection = clip_to_cell(x, y, copied.w, copied.h)
  tool = SELECT
  edited(E)
end

local function delete()
  clear(area())
  edited(E)
end

-- ---- the cell, the grid and the views ----------------------------------------------------

-- The largest zoom that shows the whole cell.
local function fit_zoom() return mid(1, flr(ZS / max(grid, 1)), MAX_ZOOM) end

local function clamp_view()
  view_x = mid(0, view_x, max(0, cell_w * zoom - ZS))
  view_y = mid(0, view_y, max(0, cell_h * zoom - ZS))
end

-- Where the cell's top-left pixel lands on screen: centred while the cell
-- fits the view, else scrolled by view_x, view_y.
local function view_origin()
  local ox, oy = ZX - view_x, ZY - view_y
  if cell_w * zoom <= ZS then ox = ZX + flr((ZS - cell_w * zoom) / 2) end
  if cell_h * zoom <= ZS then oy = ZY + flr((ZS - cell_h * zoom) / 2) end
  return ox, oy
end

-- The cell pixel under the mouse (may lie outside the cell).
local function mouse_pixel()
  local ox, oy = view_origin()
  return flr((ui.mouse.x - ox) / zoom), flr((ui.mouse.y - oy) / zoom)
end

-- Keeps the cell in sight in the sheet panel.
local function scroll_to_cell()
  scroll_x = mid(cell_x + grid - SW, scroll_x, cell_x)
  scroll_y = mid(cell_y + grid - SH, scroll_y, cell_y)
  scroll_x = mid(0, scroll_x, max(0, sheet_w() - SW))
  scroll_y = mid(0, scroll_y, max(0, sheet_h() - SH))
end

local function choose_cell(x, y)
  local nx, ny = flr(x / grid) * grid, flr(y / grid) * grid
  if nx < 0 or ny < 0 or nx >= sheet_w() or ny >= sheet_h() then return end
  if nx ~= cell_x or ny ~= cell_y then selection = nil end
  cell_x, cell_y = nx, ny
  fit_cell()
  clamp_view()
  scroll_to_cell()
end

-- The next grid size that the sheet can hold.
local function next_grid()
  local i = 1
  for k, g in ipairs(GRIDS) do if g == grid then i = k end end
  repeat
    i = i % #GRIDS + 1
  until GRIDS[i] == 8 or (GRIDS[i] <= sheet_w() and GRIDS[i] <= sheet_h())
  grid = GRIDS[i]
  zoom, view_x, view_y = fit_zoom(), 0, 0
  selection = nil
  choose_cell(cell_x, cell_y)
end

-- The wheel over the zoomed view: zooms, keeping the pixel under the mouse in place.
local function zoom_by(steps)
  local before = zoom
  local ox, oy = view_origin()
  local fx, fy = (ui.mouse.x - ox) / zoom, (ui.mouse.y - oy) / zoom
  if steps > 0 then zoom = zoom + (zoom < 8 and 1 or 2) else zoom = zoom - (zoom <= 8 and 1 or 2) end
  zoom = mid(1, zoom, MAX_ZOOM)
  if zoom == before then return end
  view_x = flr(fx * zoom - (ui.mouse.x - ZX) + 0.5)
  view_y = flr(fy * zoom - (ui.mouse.y - ZY) + 0.5)
  clamp_view()
end

-- The top-left 8 x 8 sprite of the cell, which the flags belong to.
local function sprite_number()
  return flr(cell_y / 8) * flr(sheet_w() / 8) + flr(cell_x / 8)
end

local function pages() return max(1, ceil(ui.game_colours / PAGE)) end

-- A colour picked from the pixels: the palette turns to its page.
local function pick(c)
  colour = mid(0, c, max(0, ui.game_colours - 1))
  page = flr(colour / PAGE)
end

-- ---- strokes: a drag in the zoomed view --------------------------------------------------

-- Line, rectangle and move redraw from the cell as it was at the press, so
-- the sheet shows the result while the mouse is still held.
local function begin_stroke(x, y)
  local s = { tool = tool, x0 = x, y0 = y, x = x, y = y, moved = false }
  s.before = grab(0, 0, cell_w, cell_h)
  if tool == PEN then
    cset(x, y, colour)
  elseif tool == FILL then
    flood(x, y, colour)
    edited(E)
    return
  elseif tool == PICK then
    if in_cell(x, y) then pick(cget(x, y)) end
    return
  elseif tool == SELECT then
    local r = selection
    if r and x >= r.x and y >= r.y and x < r.x + r.w and y < r.y + r.h then
      s.lifted, s.from = grab(r.x, r.y, r.w, r.h), r
    else
      s.x0, s.y0 = mid(0, x, cell_w - 1), mid(0, y, cell_h - 1)
      selection = nil
    end
  end
  stroke = s
end

local function continue_stroke(x, y)
  local s = stroke
  if x == s.x and y == s.y then return end
  s.moved = true
  local cx, cy = mid(0, x, cell_w - 1), mid(0, y, cell_h - 1)
  if s.tool == PEN then
    draw_line(s.x, s.y, x, y, colour)
  elseif s.tool == LINE then
    put(s.before, 0, 0)
    draw_line(s.x0, s.y0, cx, cy, colour)
  elseif s.tool == RECT then
    put(s.before, 0, 0)
    draw_rect(s.x0, s.y0, cx, cy, colour, ui.shift)
  elseif s.tool == SELECT and s.lifted then
    local r, dx, dy = s.from, x - s.x0, y - s.y0
    put(s.before, 0, 0)
    clear(r)
    put(s.lifted, r.x + dx, r.y + dy)
    selection = clip_to_cell(r.x + dx, r.y + dy, r.w, r.h)
  elseif s.tool == SELECT then
    selection = clip_to_cell(min(s.x0, cx), min(s.y0, cy), abs(cx - s.x0) + 1, abs(cy - s.y0) + 1)
  end
  s.x, s.y = x, y
end

-- The mouse let go: a click alone still draws its line or rectangle point.
local function end_stroke()
  local s = stroke
  stroke = nil
  if (s.tool == LINE or s.tool == RECT) and not s.moved and in_cell(s.x0, s.y0) then
    cset(s.x0, s.y0, colour)
  end
  if s.tool == SELECT and not s.lifted and not s.moved then selection = nil end
  edited(E)
end

-- ---- input ----------------------------------------------------------------------------------

local function over_zoom() return ui.over(ZX, ZY, ZS, ZS) end
local function over_sheet() return ui.over(SX, SY, SW, SH) end

local function keys()
  for i = 1, #TOOLS do
    if ui.key(tostring(i)) then tool = i end
  end
  if ui.key("h") then flip(true) end
  if ui.key("v") then flip(false) end
  if ui.key("r") then turn() end
  if ui.key("g") then next_grid() end
  if ui.key("delete") or ui.key("backspace") then delete() end
  if ui.shortcut("c") then copy() end
  if ui.shortcut("v") then paste() end
  if ui.key("left") then choose_cell(cell_x - grid, cell_y) end
  if ui.key("right") then choose_cell(cell_x + grid, cell_y) end
  if ui.key("up") then choose_cell(cell_x, cell_y - grid) end
  if ui.key("down") then choose_cell(cell_x, cell_y + grid) end
end

local function zoom_input()
  local m = ui.mouse
  local x, y = mouse_pixel()
  if m.wheel ~= 0 then zoom_by(m.wheel) end
  if m.mp or (m.lp and key("space")) then
    pan = { x = m.x, y = m.y, view_x = view_x, view_y = view_y }
    return
  end
  if m.rp and in_cell(x, y) then pick(cget(x, y)) end
  if m.lp and not m.r and (in_cell(x, y) or tool == SELECT) then begin_stroke(x, y) end
end

local function sheet_input()
  local m = ui.mouse
  local x, y = m.x - SX + scroll_x, m.y - SY + scroll_y
  if m.wheel ~= 0 then
    local step = -m.wheel * 8
    if ui.shift then scroll_x = scroll_x + step else scroll_y = scroll_y + step end
    scroll_x = mid(0, scroll_x, max(0, sheet_w() - SW))
    scroll_y = mid(0, scroll_y, max(0, sheet_h() - SH))
  end
  if x >= sheet_w() or y >= sheet_h() then return end
  if m.lp then choose_cell(x, y) end
  if m.rp then pick(sget(x, y)) end
end

local function palette_input()
  local m = ui.mouse
  if m.wheel ~= 0 then page = mid(0, page - m.wheel, pages() - 1) end
  if not m.lp then return end
  local i = page * PAGE + flr((m.y - PY) / 8) * 16 + flr((m.x - PX) / 8)
  if i < ui.game_colours then colour = i end
end

local function flags_input()
  local n = sprite_number()
  if n > 255 or not ui.mouse.lp then return end
  local f = flr((ui.mouse.x - FX) / 12)
  if ui.mouse.x - FX - f * 12 > 10 then return end  -- the gap between toggles
  fset(n, f, not fget(n, f))
  edited(E)
end

local function buttons_input()
  if not ui.mouse.lp then return end
  for _, b in ipairs(buttons) do
    if ui.over(b.x, b.y, b.w, b.h) then b.act() end
  end
end

function E.update()
  spritesheet(ui.sheet.surface)
  fit_cell()
  colour = mid(0, colour, max(0, ui.game_colours - 1))
  if stroke then
    if ui.mouse.l then continue_stroke(mouse_pixel()) else end_stroke() end
    return
  end
  if pan then
    local m = ui.mouse
    if not (m.m or m.l) then pan = nil return end
    view_x, view_y = pan.view_x - (m.x - pan.x), pan.view_y - (m.y - pan.y)
    clamp_view()
    return
  end
  keys()
  if over_zoom() then zoom_input()
  elseif over_sheet() then sheet_input()
  elseif ui.over(PX, PY, 16 * 8, 16) then palette_input()
  elseif ui.over(FX, FY, 8 * 12, 11) then flags_input()
  else buttons_input() end
end

-- ---- loading ---------------------------------------------------------------------------------

local function place_buttons()
  buttons = {}
  local function add(x, y, w, label, act, on)
    buttons[#buttons + 1] = { x = x, y = y, w = w, h = 11, label = label, act = act, on = on }
  end
  for i, t in ipairs(TOOLS) do
    local col, row = (i - 1) % 3, flr((i - 1) / 3)
    add(ZX + col * 40, ZY + ZS + 2 + row * 12, 39, i .. " " .. t.name,
      function() tool = i end, function() return tool == i end)
  end
  local y = ZY + ZS + 26
  add(ZX, y, 39, "H flip", function() flip(true) end)
  add(ZX + 40, y, 39, "V flip", function() flip(false) end)
  add(ZX + 80, y, 39, "R turn", function() turn() end)
  add(SX + SW - 40, 156, 40, "grid", next_grid)
  add(PX + 104, 130, 11, "<", function() page = max(0, page - 1) end)
  add(PX + 117, 130, 11, ">", function() page = min(pages() - 1, page + 1) end)
end

function E.load()
  E.problem = ui.sheet.problem
  place_buttons()
  grid, cell_x, cell_y = 8, 0, 0
  zoom = fit_zoom()
  colour = min(7, max(0, ui.game_colours - 1))
  fit_cell()
end

-- ---- drawing ---------------------------------------------------------------------------------

local function shell_clip() clip(0, ui.TOP, ui.W, ui.BOTTOM - ui.TOP + 1) end

-- Sheet pixels are drawn as they are: colour 0 shows, not transparent.
local function draw_zoom()
  local c = ui.c
  rectfill(ZX, ZY, ZX + ZS - 1, ZY + ZS - 1, c.dark)
  clip(ZX, ZY, ZS, ZS)
  local ox, oy = view_origin()
  local w, h = cell_w * zoom, cell_h * zoom
  palt(0, false)
  sspr(cell_x, cell_y, cell_w, cell_h, ox, oy, w, h)
  palt(0, true)
  if zoom >= 4 then
    -- The pixel grid, with the 8 x 8 sprites' edges brighter.
    for i = 1, cell_w - 1 do line(ox + i * zoom, oy, ox + i * zoom, oy + h - 1, i % 8 == 0 and c.dim or c.line) end
    for j = 1, cell_h - 1 do line(ox, oy + j * zoom, ox + w - 1, oy + j * zoom, j % 8 == 0 and c.dim or c.line) end
  end
  clip(ZX - 1, ZY - 1, ZS + 2, ZS + 2)  -- outlines may reach one pixel past the view
  if selection then
    local r = selection
    rect(ox + r.x * zoom - 1, oy + r.y * zoom - 1, ox + (r.x + r.w) * zoom, oy + (r.y + r.h) * zoom, c.accent)
  end
  local x, y = mouse_pixel()
  if (over_zoom() or stroke) and in_cell(x, y) then
    rect(ox + x * zoom - 1, oy + y * zoom - 1, ox + (x + 1) * zoom, oy + (y + 1) * zoom, c.white)
  end
  shell_clip()
end

local function draw_sheet()
  local c = ui.c
  rectfill(SX, SY, SX + SW - 1, SY + SH - 1, c.dark)
  clip(SX, SY, SW, SH)
  palt(0, false)
  blit(ui.sheet.surface, scroll_x, scroll_y, min(SW, sheet_w() - scroll_x), min(SH, sheet_h() - scroll_y), SX, SY)
  palt(0, true)
  local x, y = SX + cell_x - scroll_x, SY + cell_y - scroll_y
  rect(x - 1, y - 1, x + grid, y + grid, c.accent)
  if over_sheet() then
    local hx = flr((ui.mouse.x - SX + scroll_x) / grid) * grid - scroll_x + SX
    local hy = flr((ui.mouse.y - SY + scroll_y) / grid) * grid - scroll_y + SY
    rect(hx - 1, hy - 1, hx + grid, hy + grid, c.white)
  end
  -- Where the panel is in a sheet larger than it.
  if sheet_w() > SW then
    local a, b = flr(scroll_x * SW / sheet_w()), flr((scroll_x + SW) * SW / sheet_w())
    line(SX + a, SY + SH - 1, SX + b - 1, SY + SH - 1, c.sel)
  end
  if sheet_h() > SH then
    local a, b = flr(scroll_y * SH / sheet_h()), flr((scroll_y + SH) * SH / sheet_h())
    line(SX + SW - 1, SY + a, SX + SW - 1, SY + b - 1, c.sel)
  end
  shell_clip()
end

local function draw_palette()
  local c = ui.c
  for k = 0, PAGE - 1 do
    local i = page * PAGE + k
    if i >= ui.game_colours then break end
    local x, y = PX + (k % 16) * 8, PY + flr(k / 16) * 8
    rectfill(x, y, x + 7, y + 7, i)
    if i == colour then
      rect(x, y, x + 7, y + 7, c.white)
      rect(x + 1, y + 1, x + 6, y + 6, c.black)
    end
  end
  rectfill(PX, 130, PX + 10, 140, colour)
  rect(PX, 130, PX + 10, 140, c.line)
  ui.text("colour " .. colour, PX + 14, 130, 11, c.text)
  if pages() > 1 then ui.text((page + 1) .. "/" .. pages(), PX + 80, 130, 11, c.dim) end
end

local function draw_flags()
  local c = ui.c
  local n = sprite_number()
  ui.text("sprite " .. n, SX, 156, 11, c.text)
  if n > 255 then
    ui.text("flags: 0-255 only", SX, FY, 11, c.dim)
    return
  end
  ui.text("flags", SX, FY, 11, c.dim)
  for f = 0, 7 do
    local x = FX + f * 12
    local on = fget(n, f)
    local hot = ui.over(x, FY, 11, 11)
    rectfill(x, FY, x + 10, FY + 10, on and c.sel or (hot and c.line or c.panel))
    ui.text(tostring(f), x + 3, FY, 11, on and c.black or c.text)
  end
end

local function draw_buttons()
  for _, b in ipairs(buttons) do
    if b.label ~= "<" and b.label ~= ">" or pages() > 1 then
      local label = b.label == "grid" and (grid .. "x" .. grid) or b.label
      ui.button(b.x, b.y, b.w, b.h, label, b.on and b.on())
    end
  end
end

-- The active tool's hint, and the pixel under the mouse.
local function draw_status()
  local c = ui.c
  ui.text(TOOLS[tool].hint, ZX, 170, 11, c.dim)
  local x, y = mouse_pixel()
  if over_zoom() and in_cell(x, y) then
    local where = x .. "," .. y .. " c" .. cget(x, y)
    ui.text(where, ui.W - strwidth(where) - 2, 170, 11, c.text)
  end
end

function E.draw()
  spritesheet(ui.sheet.surface)
  fit_cell()
  draw_zoom()
  draw_sheet()
  draw_palette()
  draw_flags()
  draw_buttons()
  draw_status()
end

-- ---- saving, undo and recovery ---------------------------------------------------------

-- The sheet's pixels as a data string.
local function pixels()
  target(ui.sheet.surface)
  local text = expsrf()
  target()
  return text
end

-- Nil when the PNG at path reads back (in the game's colours) as the sheet,
-- else what is wrong.
local function check_saved(path, name)
  if editstat(path) ~= "file" then return "Could not write " .. name .. " (log.txt says why)." end
  target(ui.sheet.surface)
  local _, home = srfinfo()
  target()
  local current = chkinfo()
  chunk(home)
  ui.game_palette_only()
  local made = newsrf(path, "sprite_editor_check")
  ui.full()
  local same = false
  if made ~= "" then
    target(made)
    same = expsrf() == pixels()
    target()
    delsrf(made)
  end
  chunk(current)
  if made == "" then return "Could not read " .. name .. " back." end
  if not same then return name .. " reads back with other pixels: are some of its colours outside the game's palette, or two palette colours the same?" end
  return nil
end

function E.save()
  local s = ui.sheet
  if s.unsaveable then return false, ui.outside(s.file) or s.file .. " is not a regular file, so it is kept." end
  local path = ui.path(s.file)
  ui.game_palette_only()
  target(s.surface)
  srfshot(1, (path:gsub("%.[Pp][Nn][Gg]$", "")))
  target()
  ui.full()
  local wrong = check_saved(path, s.file)
  local unwritten = wrong and ui.why_unwritten(s.file)
  if unwritten then return false, unwritten end
  if wrong then return false, wrong end
  local ok, why = ui.write(s.flags, fget())
  if not ok then return false, "Saved " .. s.file .. ", but " .. why end
  E.problem = nil
  return true, "Saved " .. s.file .. " and " .. s.flags .. "."
end

-- The sheet's data string, a line break, the flags' text.
function E.state()
  spritesheet(ui.sheet.surface)
  return pixels() .. "\n" .. fget()
end

-- Writes the pixels straight into the sheet's memory (the surface stays the
-- same surface, so the map editor and the shell keep it), then the flags.
function E.restore(text)
  stroke, selection = nil, nil
  local head, hex, flags = tostring(text):match("^(h?%d+):(%x*)\n(%x*)$")
  target(ui.sheet.surface)
  local _, home, addr, size = srfinfo()
  target()
  local nibbles = head and head:sub(1, 1) == "h"
  local w = head and tonumber(nibbles and head:sub(2) or head)
  if not head or w ~= sheet_w() or #hex ~= size * (nibbles and 1 or 2) then
    ui.say("Not restored: the sheet's size differs.", true)
    return
  end
  local current = chkinfo()
  chunk(home)
  write(addr, hex, nibbles)
  chunk(current)
  spritesheet(ui.sheet.surface)
  fset(flags)
end

editors[#editors + 1] = E
