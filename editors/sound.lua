-- placeholder
local E = { name = "sound", help = "sound editor" }
local value = 0
function E.load() end
function E.update()
  if ui.mouse.lp and ui.mouse.y > 20 then value = value + 1 edited(E) end
end
function E.draw() print("sound " .. value, 10, 30, ui.c.text) end
function E.save() return true, "Saved sound." end
function E.state() return tostring(value) end
function E.restore(s) value = tonumber(s) end
editors[#editors + 1] = E
