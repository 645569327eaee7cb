-- The map editor: lays out the game's level, a Tiled map (the file its script
-- names in newmap(..., "x.tmj"), else map.tmj), cell by cell with the sprites
-- of the game's sheet, one tile layer at a time.
--
-- Each tile layer lives in a map surface of its own ("edit_map_<n>"); the
-- view draws them through an off-screen surface, enlarged by the zoom.

local E = {
  name = "map",
  help = "1-4:tool R-click:pick wheel:zoom space:pan",
}

-- ---- layout, in screen pixels ---------------------------------------------------------

local MAP_BAR_Y, MAP_BAR_H = 12, 9                      -- tools and map size
local MAP_VX, MAP_VY, MAP_VW, MAP_VH = 0, 22, 196, 109  -- the map view
local MAP_LX, MAP_LY, MAP_LW = 197, 22, 59              -- the layers, down to the view's bottom
local MAP_ROW = 9                                       -- a layer's row
local MAP_PX, MAP_PY, MAP_PW, MAP_PH = 0, 133, 128, 48  -- the sprite picker
local MAP_IX, MAP_IY = 134, 133                         -- sprite, cell and zoom info

local MAP_VIEW = "edit_map_view"  -- the visible part of the map at 1x
local MAP_MAX = 1024              -- the largest width or height
local MAP_TOOLS = { "paint", "rect", "erase", "pick" }
local MAP_TOOL_LABELS = { paint = "Paint", rect = "Rect", erase = "Erase", pick = "Pick" }

-- ---- the map being edited ---------------------------------------------------------------

local map_file = "map.tmj"
local map_w, map_h = 32, 16      -- in cells
local map_tw, map_th = 8, 8      -- a cell in pixels
local map_layers = {}            -- { name, surf, visible }, drawing order (the first is at the back)
local map_cur = 1                -- the layer being painted
local map_serial = 0             -- numbers the layer surfaces
local map_unread = false         -- the file was there but could not be read: never save over it

-- ---- what the editor is doing -------------------------------------------------------------

local map_tool = "paint"
local map_sprite = 1             -- the sprite painted
local map_zoom = 1               -- 1 to 4 screen pixels per map pixel
local map_sx, map_sy = 0, 0      -- the view's top-left, in zoomed map pixels
local map_pick_x, map_pick_y = 0, 0  -- the picker's scroll, in sheet pixels
local map_list_top = 0           -- layers scrolled off the top of the list
local map_pan = nil              -- { x, y, sx, sy } while dragging the view
local map_stroke = nil           -- { x, y, changed } while painting or erasing
local map_rect = nil             -- { x, y } the first corner while dragging a rectangle
local map_naming = nil           -- { layer, text, caret } while a layer's new name is typed
local map_clicked = nil          -- { layer, at } the last click on a layer's name (a second soon after renames)

-- ---- layer surfaces -------------------------------------------------------------------------

local function map_screen()
  target()
  camera()
  clip(0, ui.TOP, ui.W, ui.BOTTOM - ui.TOP + 1)
end

-- A new map surface of w x h cells, all 0; nil when it cannot be made.
local function map_new_surface(w, h)
  map_serial = map_serial + 1
  local name = "edit_map_" .. map_serial
  if newsrf(w, h, name) == "" then return nil end
  target(name)
  cls(0)
  target()
  return name
end

local function map_address(surf)
  target(surf)
  local _, chk, addr = srfinfo()
  target()
  return chk, addr
end

local function map_delete_all()
  for _, l in ipairs(map_layers) do delsrf(l.surf) end
  map_layers = {}
end

local function map_layer() return map_layers[map_cur] end

local function map_name_used(name)
  for _, l in ipairs(map_layers) do
    if l.name == name then return true end
  end
  return false
end

-- ---- reading the map file -----------------------------------------------------------------

local function map_find_file()
  local pattern = "newmap%s*%([^,%)]*,%s*[\"']([^\"']+%.%a+)[\"']"
  local name = ui.file_in_script(pattern, nil)
  if name and (name:lower():match("%.tmj$") or name:lower():match("%.json$")) then return name end
  return "map.tmj"
end

-- A new map: one empty layer "ground".
local function map_start_new(w, h)
  map_delete_all()
  map_w, map_h = w, h
  local surf = map_new_surface(w, h)
  if surf then map_layers[1] = { name = "ground", surf = surf, visible = true } end
  map_cur = 1
end

-- Tiled keeps a cell's flips and turns in the top four bits of its gid; the
-- layer surfaces have no room for them, so a map with any is not saved over
-- (it would lose them). Read from arrays of gids and from uncompressed
-- base64 data (little-endian: the flags are in every fourth byte).
local B64 = {}
for i = 1, 64 do
  B64[("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"):byte(i)] = i - 1
end

local function map_has_flips(text)
  for data in text:gmatch('"data"%s*:%s*(%b[])') do
    for n in data:gmatch("%d+") do
      if #n >= 9 and tonumber(n) >= 268435456 then return true end
    end
  end
  if text:find('"compression"%s*:%s*"[^"]') then return false end
  for data in text:gmatch('"data"%s*:%s*"([^"]*)"') do
    local at = 0  -- the index of the next decoded byte
    for i = 1, #data - 3, 4 do
      local a, b, c, d = B64[data:byte(i)], B64[data:byte(i + 1)], B64[data:byte(i + 2)], B64[data:byte(i + 3)]
      if not (a and b) then break end
      local n = ((a * 64 + b) * 64 + (c or 0)) * 64 + (d or 0)
      local bytes = { flr(n / 65536), flr(n / 256) % 256, n % 256 }
      for k = 1, 3 do
        if at % 4 == 3 and bytes[k] >= 16 then return true end
        at = at + 1
      end
    end
  end
  return false
end

-- Every top-level tile layer of the file; false when it cannot be read.
local function map_read()
  local path = ui.path(map_file)
  local info = mapinfo(path)
  if not info then return false end
  map_delete_all()
  map_w, map_h = info.w, info.h
  for i, name in ipairs(info.layers or {}) do
    map_serial = map_serial + 1
    local surf = newmap("edit_map_" .. map_serial, path, i)
    if surf == "" then
      map_delete_all()
      return false
    end
    map_layers[i] = { name = tostring(name):gsub("[\r\n]", " "), surf = surf, visible = true }
  end
  if #map_layers == 0 then map_start_new(map_w, map_h) end
  map_tw, map_th = info.tilew or 8, info.tileh or 8
  return true
end

-- ---- the view -------------------------------------------------------------------------------

-- Keeps at least one cell of the map in the view.
local function map_clamp_view()
  local cw, ch = map_tw * map_zoom, map_th * map_zoom
  map_sx = mid(cw - MAP_VW, map_sx, map_w * cw - cw)
  map_sy = mid(ch - MAP_VH, map_sy, map_h * ch - ch)
end

-- The whole map centred when it fits, else its top-left corner.
local function map_home()
  local pw, ph = map_w * map_tw * map_zoom, map_h * map_th * map_zoom
  map_sx = pw <= MAP_VW and -flr((MAP_VW - pw) / 2) or -4
  map_sy = ph <= MAP_VH and -flr((MAP_VH - ph) / 2) or -4
  map_clamp_view()
end

-- The cell under screen point x, y (possibly outside the map).
local function map_cell_at(x, y)
  local px = flr((x - MAP_VX + map_sx) / map_zoom)
  local py = flr((y - MAP_VY + map_sy) / map_zoom)
  return flr(px / map_tw), flr(py / map_th)
end

local function map_inside(cx, cy) return cx >= 0 and cy >= 0 and cx < map_w and cy < map_h end

-- Zooms to z keeping the map point under screen point x, y in place.
local function map_set_zoom(z, x, y)
  z = mid(1, z, 4)
  if z == map_zoom then return end
  local px, py = (x - MAP_VX + map_sx) / map_zoom, (y - MAP_VY + map_sy) / map_zoom
  map_zoom = z
  map_sx, map_sy = flr(px * z - (x - MAP_VX)), flr(py * z - (y - MAP_VY))
  map_clamp_view()
end

-- ---- painting -------------------------------------------------------------------------------

-- Sets a cell of the current layer; true when it changed.
local function map_set(cx, cy, n)
  local l = map_layer()
  if not l or not map_inside(cx, cy) then return false end
  tilemap(l.surf)
  if mget(cx, cy) == n then return false end
  mset(cx, cy, n)
  return true
end

-- Paints every cell on the line between two cells, so a fast drag leaves no gaps.
local function map_paint_line(x0, y0, x1, y1, n)
  local steps = max(abs(x1 - x0), abs(y1 - y0))
  local changed = false
  for i = 0, steps do
    local f = steps > 0 and i / steps or 0
    if map_set(flr(x0 + (x1 - x0) * f + 0.5), flr(y0 + (y1 - y0) * f + 0.5), n) then changed = true end
  end
  return changed
end

local function map_fill(x0, y0, x1, y1, n)
  x0, x1 = max(0, min(x0, x1)), min(map_w - 1, max(x0, x1))
  y0, y1 = max(0, min(y0, y1)), min(map_h - 1, max(y0, y1))
  local changed = false
  for cy = y0, y1 do
    for cx = x0, x1 do
      if map_set(cx, cy, n) then changed = true end
    end
  end
  return changed
end

local function map_pick(cx, cy)
  local l = map_layer()
  if not l or not map_inside(cx, cy) then return end
  tilemap(l.surf)
  map_sprite = mget(cx, cy)
end

-- Painting on a hidden layer would change what cannot be seen.
local function map_can_paint()
  local l = map_layer()
  if l and l.visible then return true end
  ui.say("Hidden layer: show it to paint.", true)
  return false
end

local function map_press(cx, cy)
  if map_tool == "pick" then
    map_pick(cx, cy)
  elseif not map_can_paint() then
    return
  elseif map_tool == "rect" then
    map_rect = { x = cx, y = cy }
  else
    local n = map_tool == "erase" and 0 or map_sprite
    map_stroke = { x = cx, y = cy, changed = map_set(cx, cy, n) }
  end
end

-- While the left button is held: the stroke follows the mouse; let go, it is an edit.
local function map_follow(cx, cy)
  local m = ui.mouse
  if map_stroke then
    local n = map_tool == "erase" and 0 or map_sprite
    if map_paint_line(map_stroke.x, map_stroke.y, cx, cy, n) then map_stroke.changed = true end
    map_stroke.x, map_stroke.y = cx, cy
    if not m.l then
      if map_stroke.changed then edited(E) end
      map_stroke = nil
    end
  elseif map_rect and not m.l then
    if map_fill(map_rect.x, map_rect.y, cx, cy, map_sprite) then edited(E) end
    map_rect = nil
  end
end

-- ---- layers and size ------------------------------------------------------------------------

local function map_add_layer()
  local n = #map_layers + 1
  while map_name_used("layer" .. n) do n = n + 1 end
  local surf = map_new_surface(map_w, map_h)
  if not surf then ui.say("No room for another layer.", true) return end
  map_cur = min(map_cur + 1, #map_layers + 1)
  table.insert(map_layers, map_cur, { name = "layer" .. n, surf = surf, visible = true })
  edited(E)
end

local function map_delete_layer()
  if #map_layers < 2 then ui.say("A map keeps at least one layer.") return end
  delsrf(map_layer().surf)
  table.remove(map_layers, map_cur)
  map_cur = min(map_cur, #map_layers)
  edited(E)
end

-- Moves the current layer by d places in the drawing order (+1: to the front).
local function map_move_layer(d)
  local to = map_cur + d
  if to < 1 or to > #map_layers then return end
  map_layers[map_cur], map_layers[to] = map_layers[to], map_layers[map_cur]
  map_cur = to
  edited(E)
end

-- Hiding is a view, not an edit: no undo step, nothing unsaved.
local function map_toggle_layer(i)
  map_layers[i].visible = not map_layers[i].visible
end

-- ---- renaming a layer ------------------------------------------------------------------------

local MAP_NAME_MAX = 40  -- characters in a layer's name
local MAP_DOUBLE = 0.5   -- seconds between the clicks of a double click

local function map_rename_start(l)
  map_naming = { layer = l, text = l.name, caret = #l.name }
  ui.typing(true)
end

-- Ends the typing; accepted, the name (trimmed) becomes the layer's, an edit.
-- An empty name, or one another layer has, keeps the old: the game finds its
-- layers by name.
local function map_rename_end(accept)
  local n = map_naming
  map_naming = nil
  ui.typing(false)
  if not (n and accept) then return end
  local l, name = n.layer, n.text:match("^%s*(.-)%s*$")
  if name == l.name then return end
  if name == "" then
    ui.say("A layer needs a name: it stays " .. l.name .. ".", true)
  elseif map_name_used(name) then
    ui.say("Another layer is called " .. name .. ": this one stays " .. l.name .. ".", true)
  else
    l.name = name
    edited(E)
  end
end

-- While a name is typed it takes every key: Enter accepts it, Escape drops
-- it, a click elsewhere accepts it.
local function map_naming_keys()
  local n = map_naming
  if keyp("return") or keyp("keypad enter") then map_rename_end(true)
  elseif keyp("escape") then map_rename_end(false)
  else n.text, n.caret = ui.edit_line(n.text, n.caret, MAP_NAME_MAX) end
  if map_naming and ui.mouse.lp then map_rename_end(true) end
end

-- Copies the cells two maps share, row by row, from one surface into another.
local function map_copy_cells(from, fw, fh, to, tw, th)
  local chk, src = map_address(from)
  local chk2, dst = map_address(to)
  local w, h = min(fw, tw), min(fh, th)
  if chk == chk2 then
    chunk(chk)
    for y = 0, h - 1 do memcpy(dst + y * tw, src + y * fw, w) end
    return
  end
  for y = 0, h - 1 do  -- in two chunks: cell by cell
    for x = 0, w - 1 do
      tilemap(from)
      local n = mget(x, y)
      tilemap(to)
      mset(x, y, n)
    end
  end
end

-- A side grown or shrunk by d cells, within 1 .. MAP_MAX (a larger map from
-- a file may shrink, never grow).
local function map_side(n, d)
  if d > 0 then return max(n, min(n + d, MAP_MAX)) end
  return max(1, n + d)
end

-- Grows or shrinks the map by dw, dh cells; the cells it keeps keep their sprites.
local function map_resize(dw, dh)
  local w, h = map_side(map_w, dw), map_side(map_h, dh)
  if w == map_w and h == map_h then
    ui.say("Sides stay within 1.." .. MAP_MAX .. " cells.")
    return
  end
  local made = {}
  for i, l in ipairs(map_layers) do
    made[i] = map_new_surface(w, h)
    if not made[i] then
      for _, s in ipairs(made) do delsrf(s) end
      ui.say("No room for a map of " .. w .. " x " .. h .. ".", true)
      return
    end
    map_copy_cells(l.surf, map_w, map_h, made[i], w, h)
  end
  for i, l in ipairs(map_layers) do
    delsrf(l.surf)
    l.surf = made[i]
  end
  map_w, map_h = w, h
  map_clamp_view()
  edited(E)
end

-- ---- input ------------------------------------------------------------------------------------

local function map_keys()
  for i, tool in ipairs(MAP_TOOLS) do
    if ui.key(tostring(i)) then map_tool = tool end
  end
  if ui.ctrl then return end
  local step = 4
  if key("left") then map_sx = map_sx - step end
  if key("right") then map_sx = map_sx + step end
  if key("up") then map_sy = map_sy - step end
  if key("down") then map_sy = map_sy + step end
  map_clamp_view()
end

local function map_wheel()
  local m = ui.mouse
  if m.wheel == 0 then return end
  local d = m.wheel > 0 and 1 or -1
  if ui.over(MAP_VX, MAP_VY, MAP_VW, MAP_VH) then
    map_set_zoom(map_zoom + d, m.x, m.y)
  elseif ui.over(MAP_PX, MAP_PY, MAP_PW + 4, MAP_PH) then
    local s = ui.sheet
    if ui.shift then
      map_pick_x = mid(0, map_pick_x - d * map_tw * 2, max(0, s.w - MAP_PW))
    else
      map_pick_y = mid(0, map_pick_y - d * map_th, max(0, s.h - MAP_PH))
    end
  elseif ui.over(MAP_LX, MAP_LY, MAP_LW, MAP_VH) then
    map_list_top = mid(0, map_list_top - d, max(0, #map_layers - 1))
  end
end

-- Middle drag, or space and left drag, moves the view.
local function map_panning()
  local m = ui.mouse
  if not map_pan and ui.over(MAP_VX, MAP_VY, MAP_VW, MAP_VH)
      and (m.mp or (m.lp and key("space"))) then
    map_pan = { x = m.x, y = m.y, sx = map_sx, sy = map_sy }
  end
  if not map_pan then return false end
  if m.m or m.l then
    map_sx, map_sy = map_pan.sx - (m.x - map_pan.x), map_pan.sy - (m.y - map_pan.y)
    map_clamp_view()
  else
    map_pan = nil
  end
  return true
end

-- A click in the picker chooses the sprite under it; the bar beside it scrolls.
local function map_picker_click()
  local m, s = ui.mouse, ui.sheet
  if m.l and s.h > MAP_PH and ui.over(MAP_PX + MAP_PW, MAP_PY, 4, MAP_PH) then
    local y = (m.y - MAP_PY) / MAP_PH * s.h - MAP_PH / 2
    map_pick_y = mid(0, flr(y / map_th + 0.5) * map_th, s.h - MAP_PH)
  end
  if not (m.lp and ui.over(MAP_PX, MAP_PY, MAP_PW, MAP_PH)) then return end
  local x, y = m.x - MAP_PX + map_pick_x, m.y - MAP_PY + map_pick_y
  if x >= s.w or y >= s.h then return end
  local n = flr(y / map_th) * flr(s.w / map_tw) + flr(x / map_tw)
  if n <= 255 then map_sprite = n end
end

function E.update()
  local m = ui.mouse
  if map_naming then
    map_naming_keys()
    return
  end
  map_keys()
  map_wheel()
  if map_panning() then return end
  local cx, cy = map_cell_at(m.x, m.y)
  if map_stroke or map_rect then
    map_follow(cx, cy)
    return
  end
  if ui.over(MAP_VX, MAP_VY, MAP_VW, MAP_VH) then
    if m.rp then map_pick(cx, cy)
    elseif m.lp then map_press(cx, cy) end
  end
  map_picker_click()
end

-- ---- drawing ----------------------------------------------------------------------------------

local function map_draw_bar()
  local c = ui.c
  local x = 1
  for _, tool in ipairs(MAP_TOOLS) do
    local label = MAP_TOOL_LABELS[tool]
    local w = strwidth(label) + 6
    if ui.button(x, MAP_BAR_Y, w, MAP_BAR_H, label, map_tool == tool) then map_tool = tool end
    x = x + w + 1
  end
  local by = ui.shift and 8 or 1
  local sizes = { { "W-", -by, 0 }, { "W+", by, 0 }, { "H-", 0, -by }, { "H+", 0, by } }
  x = ui.W - 4 * 17
  for _, b in ipairs(sizes) do
    if ui.button(x, MAP_BAR_Y, 16, MAP_BAR_H, b[1]) then map_resize(b[2], b[3]) end
    x = x + 17
  end
  local size = map_w .. "x" .. map_h
  ui.text(size, ui.W - 4 * 17 - strwidth(size) - 2, MAP_BAR_Y, MAP_BAR_H, c.text)
end

-- Where the map's cell cx, cy starts on the screen.
local function map_cell_screen(cx, cy)
  return MAP_VX - map_sx + cx * map_tw * map_zoom, MAP_VY - map_sy + cy * map_th * map_zoom
end

-- The visible layers at 1x into the view surface, then enlarged onto the screen.
local function map_draw_layers()
  local c, z = ui.c, map_zoom
  local mx, my = flr(map_sx / z), flr(map_sy / z)
  local w, h = flr(MAP_VW / z) + 2, flr(MAP_VH / z) + 2
  target(MAP_VIEW)
  clip()
  cls(c.panel)
  camera(mx, my)
  rectfill(0, 0, map_w * map_tw - 1, map_h * map_th - 1, c.black)
  for _, l in ipairs(map_layers) do
    if l.visible then
      tilemap(l.surf)
      map(0, 0, 0, 0, map_w, map_h)
    end
  end
  map_screen()
  clip(MAP_VX, MAP_VY, MAP_VW, MAP_VH)
  blit(MAP_VIEW, 0, 0, w, h, MAP_VX - (map_sx - mx * z), MAP_VY - (map_sy - my * z), w * z, h * z)
end

-- Cell lines (from 2x up), over the part of the map in view.
local function map_draw_grid()
  local cw, ch = map_tw * map_zoom, map_th * map_zoom
  local x0, y0 = map_cell_screen(0, 0)
  local x1, y1 = x0 + map_w * cw - 1, y0 + map_h * ch - 1
  local top, bottom = max(y0, MAP_VY), min(y1, MAP_VY + MAP_VH - 1)
  local left, right = max(x0, MAP_VX), min(x1, MAP_VX + MAP_VW - 1)
  for cx = max(1, flr((MAP_VX - x0) / cw)), min(map_w - 1, flr((MAP_VX + MAP_VW - x0) / cw)) do
    line(x0 + cx * cw, top, x0 + cx * cw, bottom, ui.c.panel)
  end
  for cy = max(1, flr((MAP_VY - y0) / ch)), min(map_h - 1, flr((MAP_VY + MAP_VH - y0) / ch)) do
    line(left, y0 + cy * ch, right, y0 + cy * ch, ui.c.panel)
  end
end

-- Sprite n drawn over a cell on the screen, enlarged by the zoom.
local function map_draw_sprite(n, x, y, z)
  local cols = max(1, flr(ui.sheet.w / map_tw))
  sspr(n % cols * map_tw, flr(n / cols) * map_th, map_tw, map_th, x, y, map_tw * z, map_th * z)
end

-- The hovered cell (with the sprite a click would paint), or the rectangle being dragged.
local function map_draw_cursor()
  local c, m = ui.c, ui.mouse
  local cw, ch = map_tw * map_zoom, map_th * map_zoom
  local cx, cy = map_cell_at(m.x, m.y)
  if map_rect then
    local ax, ay = map_cell_screen(min(map_rect.x, cx), min(map_rect.y, cy))
    local bx, by = map_cell_screen(max(map_rect.x, cx) + 1, max(map_rect.y, cy) + 1)
    rect(ax - 1, ay - 1, bx, by, c.accent)
    return
  end
  if map_pan or not ui.over(MAP_VX, MAP_VY, MAP_VW, MAP_VH) or not map_inside(cx, cy) then return end
  local x, y = map_cell_screen(cx, cy)
  if map_tool == "paint" and map_sprite > 0 then map_draw_sprite(map_sprite, x, y, map_zoom) end
  rect(x - 1, y - 1, x + cw, y + ch, map_tool == "erase" and c.warn or c.white)
end

local function map_draw_view()
  map_draw_layers()
  if map_zoom >= 2 then map_draw_grid() end
  local x0, y0 = map_cell_screen(0, 0)
  local x1, y1 = map_cell_screen(map_w, map_h)
  rect(x0 - 1, y0 - 1, x1, y1, ui.c.line)
  map_draw_cursor()
  map_screen()
end

-- The name being typed in a layer's row: the part around the caret that fits, and the caret.
local function map_draw_naming(x, y, w, h)
  local c, n = ui.c, map_naming
  rectfill(x, y, x + w - 1, y + h - 1, c.dark)
  rect(x, y, x + w - 1, y + h - 1, c.accent)
  local room = w - 4
  local first, last = 0, #n.text
  while first < n.caret and ui.measure(n.text:sub(first + 1, n.caret)) > room - 2 do first = first + 1 end
  while last > n.caret and ui.measure(n.text:sub(first + 1, last)) > room do last = last - 1 end
  ui.text(n.text:sub(first + 1, last), x + 2, y, h, c.white, room)
  local before = n.text:sub(first + 1, n.caret)
  local cx = x + 2 + (before == "" and -1 or strwidth(before) - 1)
  line(cx, y + 2, cx, y + h - 3, c.accent)
end

-- A click on a layer's name chooses it; a second click soon after renames it.
local function map_name_clicked(i)
  local l = map_layers[i]
  map_cur = i
  if map_clicked and map_clicked.layer == l and t() - map_clicked.at < MAP_DOUBLE then
    map_clicked = nil
    map_rename_start(l)
  else
    map_clicked = { layer = l, at = t() }
  end
end

-- The layers, the front one at the top of the list; the box at the left
-- shows or hides, a double click on a name renames.
local function map_draw_list()
  local c, m = ui.c, ui.mouse
  local y = MAP_LY + MAP_ROW + 1
  local rows = flr((MAP_VY + MAP_VH - y) / MAP_ROW)
  map_list_top = mid(0, map_list_top, max(0, #map_layers - rows))
  clip(MAP_LX, y, MAP_LW, MAP_VY + MAP_VH - y)
  for r = 1, rows do
    local i = #map_layers - map_list_top - r + 1
    local l = map_layers[i]
    if not l then break end
    local on = i == map_cur
    rectfill(MAP_LX, y, MAP_LX + MAP_LW - 1, y + MAP_ROW - 2, on and c.sel or c.panel)
    rect(MAP_LX + 1, y + 1, MAP_LX + 6, y + 6, on and c.black or c.text)
    if l.visible then rectfill(MAP_LX + 3, y + 3, MAP_LX + 4, y + 4, on and c.black or c.text) end
    font("smol")
    local name_w = MAP_LW - 10
    if map_naming and map_naming.layer == l then
      map_draw_naming(MAP_LX + 8, y, MAP_LW - 8, MAP_ROW - 1)
    else
      ui.text(ui.fit(l.name, name_w), MAP_LX + 9, y, MAP_ROW - 1, on and c.black or (l.visible and c.text or c.dim), name_w)
    end
    font()
    if m.lp and ui.over(MAP_LX, y, 8, MAP_ROW - 1) then map_toggle_layer(i)
    elseif m.lp and ui.over(MAP_LX + 8, y, MAP_LW - 8, MAP_ROW - 1) then map_name_clicked(i) end
    y = y + MAP_ROW
  end
  map_screen()
end

local function map_draw_layers_panel()
  local labels = { "+", "-", "^", "v" }
  local w = flr((MAP_LW - 3) / 4)
  for i, label in ipairs(labels) do
    if ui.button(MAP_LX + (i - 1) * (w + 1), MAP_LY, w, MAP_ROW, label) then
      if i == 1 then map_add_layer()
      elseif i == 2 then map_delete_layer()
      else map_move_layer(i == 3 and 1 or -1) end
    end
  end
  map_draw_list()
end

-- The sheet at 1x; the painted sprite and the hovered one outlined.
local function map_draw_picker()
  local c, s, m = ui.c, ui.sheet, ui.mouse
  rectfill(MAP_PX, MAP_PY, MAP_PX + MAP_PW - 1, MAP_PY + MAP_PH - 1, c.black)
  clip(MAP_PX, MAP_PY, MAP_PW, MAP_PH)
  blit(s.surface, map_pick_x, map_pick_y, MAP_PW, MAP_PH, MAP_PX, MAP_PY)
  local cols = max(1, flr(s.w / map_tw))
  local x = MAP_PX - map_pick_x + map_sprite % cols * map_tw
  local y = MAP_PY - map_pick_y + flr(map_sprite / cols) * map_th
  rect(x - 1, y - 1, x + map_tw, y + map_th, c.white)
  if ui.over(MAP_PX, MAP_PY, min(MAP_PW, s.w - map_pick_x), min(MAP_PH, s.h - map_pick_y)) then
    local hx = MAP_PX + flr((m.x - MAP_PX + map_pick_x) / map_tw) * map_tw - map_pick_x
    local hy = MAP_PY + flr((m.y - MAP_PY + map_pick_y) / map_th) * map_th - map_pick_y
    rect(hx - 1, hy - 1, hx + map_tw, hy + map_th, c.accent)
  end
  map_screen()
  -- Scroll bar: where the shown rows sit in the sheet.
  local bx = MAP_PX + MAP_PW + 1
  rectfill(bx, MAP_PY, bx + 2, MAP_PY + MAP_PH - 1, c.dark)
  if s.h > MAP_PH then
    local top = MAP_PY + flr(map_pick_y * MAP_PH / s.h)
    local len = max(2, flr(MAP_PH * MAP_PH / s.h))
    rectfill(bx, top, bx + 2, top + len - 1, c.line)
  end
end

local function map_draw_info()
  local c, m = ui.c, ui.mouse
  local x, y = MAP_IX, MAP_IY
  local w = ui.W - x - 2
  rectfill(x, y, x + map_tw + 1, y + map_th + 1, c.black)
  map_draw_sprite(map_sprite, x + 1, y + 1, 1)
  ui.text("sprite " .. map_sprite, x + map_tw + 5, y + 1, 9, c.text)
  local cx, cy = map_cell_at(m.x, m.y)
  if ui.over(MAP_VX, MAP_VY, MAP_VW, MAP_VH) and map_inside(cx, cy) and map_layer() then
    tilemap(map_layer().surf)
    ui.text("cell " .. cx .. "," .. cy .. ": " .. mget(cx, cy), x, y + 12, 9, c.text, w)
  elseif ui.over(ui.W - 4 * 17, MAP_BAR_Y, 4 * 17, MAP_BAR_H) then
    ui.text("shift: by 8", x, y + 12, 9, c.text, w)
  elseif map_naming then
    ui.text("Enter: ok, Esc: drop", x, y + 12, 9, c.text, w)
  elseif ui.over(MAP_LX + 8, MAP_LY + MAP_ROW + 1, MAP_LW - 8, MAP_VH - MAP_ROW - 1) then
    ui.text("double click: rename", x, y + 12, 9, c.text, w)
  end
  ui.text("zoom " .. map_zoom .. "x", x, y + 21, 9, c.dim, w)
  ui.text(ui.fit(map_file, w), x, y + 30, 9, c.dim, w)
  local l = map_layer()
  if l then ui.text(ui.fit("layer " .. l.name, w), x, y + 39, 9, c.dim, w) end
end

function E.draw()
  font()
  spritesheet(ui.sheet.surface)
  sprgrid(map_tw, map_th)
  map_draw_view()
  map_draw_bar()
  map_draw_layers_panel()
  map_draw_picker()
  map_draw_info()
  sprgrid()
end

-- ---- loading, saving, undo ----------------------------------------------------------------------

function E.load()
  map_file = map_find_file()
  spritesheet(ui.sheet.surface)
  if newsrf(MAP_VW + 2, MAP_VH + 2, MAP_VIEW) == "" then ui.say("Could not make the map view.", true) end
  map_tw, map_th = 8, 8
  local kind = ui.kind(map_file)
  if kind and kind ~= "file" then
    E.problem = map_file .. " is not a regular file: it is kept, saving the map is off."
    ui.say(E.problem, true)
    map_start_new(32, 16)
    map_unread = true
  elseif not kind then
    map_start_new(32, 16)
  elseif not mapinfo then
    E.problem = "This engine cannot read maps (no mapinfo): " .. map_file .. " is kept, saving the map is off."
    ui.say(E.problem, true)
    map_start_new(32, 16)
    map_unread = true
  elseif not map_read() then
    E.problem = map_file .. " could not be read (log.txt says why): it is kept, saving the map is off."
    ui.say(E.problem, true)
    map_start_new(32, 16)
    map_unread = true
  end
  if not ui.inside(map_file) then
    E.problem = ui.outside(map_file) .. " Saving the map is off."
    ui.say(E.problem, true)
  elseif not map_unread and kind == "file" and map_has_flips(ui.read(map_file) or "") then
    E.problem = map_file .. " has flipped or turned tiles, which the map editor cannot keep: it is kept, saving the map is off."
    ui.say(E.problem, true)
    map_unread = true
  end
  map_cur = #map_layers  -- the front layer
  map_home()
end

function E.save()
  map_rename_end(true)
  if not savemap then return false, "This engine cannot save maps (no savemap)." end
  local out = ui.outside(map_file)
  if out then return false, out end
  if map_unread and ui.kind(map_file) then
    return false, E.problem or map_file .. " could not be read, so it is kept."
  end
  local list = {}
  for i, l in ipairs(map_layers) do list[i] = { name = l.name, map = l.surf } end
  local s = ui.sheet
  local ok, why = savemap(ui.path(map_file), list,
    { tileset = s.file, tilew = map_tw, tileh = map_th, sheetw = s.w, sheeth = s.h })
  if ok then return true, "Saved " .. map_file .. "." end
  return false, ui.why_unwritten(map_file) or "Could not save " .. map_file .. " (log.txt says why)."
end

-- Another editor shown: a name being typed is taken as it is.
function E.leave() map_rename_end(true) end

-- "map W H TW TH", then a line per layer: 1 (a place kept for its
-- visibility, which is a view and not part of the state), its cells as a
-- surface data string, its name.
function E.state()
  local lines = { "map " .. map_w .. " " .. map_h .. " " .. map_tw .. " " .. map_th }
  for _, l in ipairs(map_layers) do
    target(l.surf)
    lines[#lines + 1] = "1 " .. expsrf() .. " " .. l.name
    target()
  end
  return table.concat(lines, "\n")
end

function E.restore(text)
  local w, h, tw, th = text:match("^map (%d+) (%d+) (%d+) (%d+)")
  if not w then ui.say("Could not restore the map.", true) return end
  map_stroke, map_rect, map_pan = nil, nil, nil
  map_rename_end(false)
  local shown = {}
  for i, l in ipairs(map_layers) do shown[i] = l.visible end
  map_delete_all()
  map_w, map_h, map_tw, map_th = tonumber(w), tonumber(h), tonumber(tw), tonumber(th)
  for vis, data, name in text:gmatch("\n([01]) (%S+) ([^\n]*)") do
    map_serial = map_serial + 1
    local surf = newsrf(data, "edit_map_" .. map_serial)
    local i = #map_layers + 1
    if surf ~= "" then map_layers[i] = { name = name, surf = surf, visible = shown[i] ~= false and vis == "1" } end
  end
  if #map_layers == 0 then map_start_new(map_w, map_h) end
  map_cur = mid(1, map_cur, #map_layers)
  map_clamp_view()
end

editors[#editors + 1] = E
