-- sfx and sfx_volume under the script conventions, and the music extension.
-- log: Tried to play inexistant sfx.
-- log: Tried to play inexistant music.
-- nolog: Assert Failed
-- nolog: Loaded sfx
function _init()
  sfx(0)
  assert(sfx_volume() == 1, "starts at 1")
  sfx_volume(2)
  assert(sfx_volume() == 1, "clamped to 1")
  sfx_volume(-1)
  assert(sfx_volume() == 0, "clamped to 0")
  sfx_volume("0.25")
  assert(sfx_volume() == 0.25, "numeric text")
  assert(select("#", sfx_volume(0.5)) == 0, "the setter returns nothing")
  sfx_volume(nil)
  assert(sfx_volume() == 0, "an explicit nil sets 0")
  sfx_volume({}, 1)
  assert(sfx_volume() == 0, "a table reads as 0")
  sfx()
  sfx("x", {})

  music(3)
  assert(music_volume() == 1, "music starts at 1")
  music_volume(7)
  assert(music_volume() == 1, "music clamped to 1")
  music_volume(-0.5)
  assert(music_volume() == 0, "music clamped to 0")
  music()
  assert(type(music) == "function" and type(music_volume) == "function", "extensions present")
end
