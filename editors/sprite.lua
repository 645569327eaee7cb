-- placeholder
local E = { name = "sprite", help = "sprite editor" }
local value = 0
function E.load() end
function E.update()
  if ui.mouse.lp and ui.mouse.y > 20 then value = value + 1 edited(E) end
end
function E.draw() print("sprite " .. value, 10, 30, ui.c.text) end
function E.save() return true, "Saved sprite." end
function E.state() return tostring(value) end
function E.restore(s) value = tonumber(s) end
editors[#editors + 1] = E
