-- Draws from the clock, the calendar, the random numbers and the input.
DIFFER_AT = -1
CRASH_AT = -1
x, y, frame = 0, 0, 0
function _update()
  frame = frame + 1
  if frame == CRASH_AT then abort_brutal() end
  log("frame " .. frame)
  x = (x + dt() * 1000 + rnd(3)) % 128
  if btn(1) then y = y + 1 end
end
function _draw()
  cls(1)
  local sec, min = ltime()
  pset(math.floor(x), 10, 7)
  pset(math.floor(t() * 100) % 128, 20, 8)
  pset(math.floor(fps()) % 128, 30, 9)
  pset(math.floor(aft() * 1000) % 128, 40, 10)
  pset((sec + min) % 128, 50, 11)
  pset(math.floor(rnd(128)), 60 + y % 60, 12)
  if frame >= DIFFER_AT and DIFFER_AT > 0 then pset(0, 127, 14) end
end
