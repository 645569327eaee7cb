-- The host loads the game's sounds from sfx/ and music/ before the script
-- runs, so _init can play them by id.
-- fixture: audio_game
-- log: Audio system initialized.
-- log: Loaded sfx #0 from file 'sfx/0.wav'
-- log: Loaded sfx #2 from file 'sfx/2.wav'
-- log: Loaded music #0 from file 'music/0.wav'
-- log: Tried to play inexistant sfx.
-- log: Audio system shut down.
-- nolog: Assert Failed
-- nolog: Tried to play inexistant music.
-- nolog: Couldn't load
function _init()
  sfx(0)
  sfx(2)
  music(0, true)
  music_volume(0.5)
  assert(music_volume() == 0.5, "music volume")
  sfx(1)
end
