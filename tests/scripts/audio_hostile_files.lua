-- Sound files that crash or hang the mixer's decoders (a GUS patch, ABC text,
-- an empty file, a TiMidity configuration that reads /dev/zero) are refused at
-- start with one line each; playing a refused piece warns and plays nothing,
-- and the game runs on.
-- fixture: audio_hostile
-- frames: 5
-- log: Couldn't load sfx file "sfx/0.wav": not a WAV, AIFF, 8SVX, VOC or Ogg file
-- log: Couldn't load music file "music/0.mod": not a music format the engine knows
-- log: Couldn't load music file "music/1.it": not a music format the engine knows
-- log: Couldn't load music file "music/2.ogg": not a music format the engine knows
-- log: Tried to play inexistant music.
-- log: Tried to play inexistant music.
-- log: Tried to play inexistant sfx.
-- log: frame 3
-- log: Audio system shut down.
-- nolog: Loaded sfx
-- nolog: Loaded music #0
-- nolog: Loaded music #1
-- nolog: Loaded music #2
local frames = 0
function _init()
  music(0, true)
  music(1, false)
  sfx(0)
end
function _update()
  frames = frames + 1
  if frames == 3 then log("frame 3") end
end
