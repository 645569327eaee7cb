-- Without an audio device newsfx still returns the voice, makes nothing and
-- says nothing; newsong makes nothing and says nothing either.
-- env: SDL_AUDIODRIVER=no_such_driver
-- log: No audio device: sound is off.
-- log: main loop exit
-- nolog: Assert Failed
-- nolog: newsfx
-- nolog: newsong
-- nolog: Loaded music
-- nolog: Loaded sfx
-- nolog: inexistant
function _init()
  local t, id = newsfx(0, "laser", 3)
  assert(id == -1 and t.wave ~= nil, "voice returned, nothing made")
  local n, nid = newsfx(1, "t0 l0 c", {attack = 1e9})
  assert(nid == -1 and n.attack == 10, "clamped voice returned")
  assert(savesfx(0, "x.wav") == false, "nothing to save")
  sfx(0)
  assert(newsong(0, { { notes = "c e g" } }, { loop = true }) == -1, "no song made")
  assert(newsong(0, { { notes = "[A]" } }, { tempo = 0 / 0 }) == -1, "nor refused aloud")
  assert(savesong(0, "x.wav") == false and songtext(0) == nil, "nothing to save or write")
  music(0, true)
end
