-- env: SDL_VIDEODRIVER=no_such_driver
-- frames: 5
-- log: main loop exit
-- log: All systems shut down.
-- nolog: ABORT
-- With no display at all every drawing and window call is a harmless no-op and
-- the loop still ends on --frames.
function _draw()
  cls(3) rectfill(0, 0, 200, 200, 5) circfill(64, 64, 30) line(0, 0, 127, 127)
  spr(1, 10, 10) sspr(0, 0, 8, 8, 0, 0, 16, 16) aspr(1, 64, 64, 0.1)
  print("hello", 10, 10) pset(1, 1) pget(1, 1) poke(0x4800, 7)
  newwin("w2", 64, 64) window("w2") flip() delwin("w2")
  winspec("title", "x") srfshot()
end
