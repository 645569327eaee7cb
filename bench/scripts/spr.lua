-- Sprites per second from the script: N 8 x 8 sprites per frame, no frame limit.
-- The count comes from config.txt ({n = ...}).
local n = config and config.n or 10000
local warm, frames = 10, 0
local t0
function _init() fpslimit(0) srand(1) spritesheet("sheet") end
function _draw()
  for i = 1, n do spr(i % 64, (i * 37) % 120, (i * 91) % 120) end
  frames = frames + 1
  if frames == warm then t0 = t() end
  if frames > warm and t() - t0 >= 1.0 then
    log(string.format("BENCH spr_per_second %d", (frames - warm) * n / (t() - t0)))
    require_exit()
  end
end
