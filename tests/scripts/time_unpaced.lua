-- args: --unpaced
-- frames: 120
-- log: unpaced clock: 120 frames, 5460 ms
-- nolog: ERR
-- Under --unpaced the clocks a game reads move by exactly each frame's budget
-- and by the game's own waits, however fast the machine runs the frames, so
-- every reading is known in advance and compared exactly.

-- What the game does in _update of a frame, and how far that frame moves the
-- clock (default: the budget of the frame limit).
local plan = {
  [70] = {fps = 25},                 -- frames of 40 ms from here
  [80] = {sleep = 0.5, step = 500},  -- a long sleep makes its frame as long
  [81] = {sleep = 0.01},             -- a short one counts into the frame's budget
  [90] = {freeze = 2, step = 2040},  -- a freeze passes outside the frame: dt stays 40 ms
  [100] = {fps = 0},                 -- no limit: frames count as at 50 fps
}
local budgets = {[50] = 20, [25] = 40, [0] = 20}

-- t() scales whole milliseconds by 0.001 rounded to single precision, dt()
-- by 0.001: the same products here give the same doubles.
local T_SCALE = 0.001000000047497451305389404296875
local frame, ms, dt_ms, limit = 0, 0, nil, 50

local function check()
  local at = "frame " .. frame .. ": "
  assert(t() == ms * T_SCALE, at .. "t() = " .. t() .. ", expected " .. ms .. " ms")
  local want = dt_ms and dt_ms * 0.001 or 0.033  -- before the first frame: 0.033
  assert(dt() == want, at .. "dt() = " .. dt() .. ", expected " .. want)
end

function _init() check() end

function _update()
  frame = frame + 1
  check()
  if frame == 65 then  -- 64 frames of 20 ms and no work in the averages
    assert(fps() == 64000 / (1 + 64 * 20), "fps() = " .. fps())
    assert(aft() == 0, "aft() = " .. aft())
  end
  local p = plan[frame] or {}
  if p.fps then limit = p.fps fpslimit(limit) end
  if p.sleep then sleep(p.sleep) end
  if p.freeze then freeze(p.freeze) end
  local step = p.step or budgets[limit]
  ms = ms + step
  dt_ms = p.freeze and budgets[limit] or step
  if frame == 120 then log("unpaced clock: " .. frame .. " frames, " .. ms .. " ms") end
end
