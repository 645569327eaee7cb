-- Without an audio device newsfx still returns the voice, makes nothing and
-- says nothing.
-- env: SDL_AUDIODRIVER=no_such_driver
-- log: No audio device: sound is off.
-- log: main loop exit
-- nolog: Assert Failed
-- nolog: newsfx
-- nolog: Loaded sfx
-- nolog: inexistant
function _init()
  local t, id = newsfx(0, "laser", 3)
  assert(id == -1 and t.wave ~= nil, "voice returned, nothing made")
  local n, nid = newsfx(1, "t0 l0 c", {attack = 1e9})
  assert(nid == -1 and n.attack == 10, "clamped voice returned")
  assert(savesfx(0, "x.wav") == false, "nothing to save")
  sfx(0)
end
