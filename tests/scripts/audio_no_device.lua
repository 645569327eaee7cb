-- With no audio device the run says so once; the game's sounds and every
-- later sound call are then silent, and the volumes are still kept.
-- fixture: audio_game
-- env: SDL_AUDIODRIVER=no_such_driver
-- log: Could not initialize SDL_Mixer
-- log: No audio device: sound is off.
-- log: Audio system initialized.
-- log: main loop exit
-- log: Audio system shut down.
-- nolog: Assert Failed
-- nolog: Couldn't load
-- nolog: inexistant
function _init()
  sfx(0)
  sfx(5)
  music(0, true)
  music(9)
  sfx_volume(0.5)
  music_volume(0.25)
  assert(sfx_volume() == 0.5, "sfx volume kept")
  assert(music_volume() == 0.25, "music volume kept")
end
function _update()
  sfx(2)
end
