-- newsong, savesong and songtext under the script conventions: every form
-- returns an id or -1 and never raises; what cannot be made is one error
-- line; songtext reads back into the same song.
-- log: newsong: voice 1: unexpected '"' skipped
-- log: Loaded music #0 from song
-- log: Loaded music #1 from song
-- log: newsong: voice 1: unknown field 'wav'; unknown option 'speed'; voice 2: duty clamped to 1
-- log: Loaded music #2 from song
-- log: newsong: expects a table of voices
-- log: newsong: no voices
-- log: newsong: 9 voices, more than 8
-- log: newsong: voice 2 is not a table
-- log: newsong: voice 1 has no notes (a string)
-- log: newsong: the options are not a table
-- log: newsong: tempo must be a positive number
-- log: newsong: tempo must be a positive number
-- log: newsong: tempo must be a positive number
-- log: newsong: loop must be true, false or a bar number from 1
-- log: newsong: loop must be true, false or a bar number from 1
-- log: newsong: voice 1: unknown pattern 'B'
-- log: newsong: voice 1: pattern 'A' plays itself through 'B'
-- log: newsong: voice 1: pattern 'A' repeated 1000000 times would play more than 1048576 notes and commands
-- log: newsong: voice 2: a zero byte in the notes at byte 2
-- log: newsong: no notes to play
-- log: Tried to play inexistant music.
-- log: Saved song #0 to file 'tune.wav'
-- log: Tried to save inexistant song.
-- log: newsfx: a zero byte in the notes at byte 4
-- log: newsfx: a zero byte in the notes at byte 5
-- nolog: Assert Failed
local tune = {
  -- Odd characters go through the text unchanged (and are skipped as notes).
  { wave = "square", duty = 0.25, volume = 0.3, notes = "[A: l8 c e g e] [A]2 |\n> c4 \"q\" \\ <" },
  { wave = "triangle", decay = 1 / 3, vibrato_speed = 0.1, notes = "o3 l2 c g" },
}

function _init()
  assert(newsong(-1, tune, { tempo = 132.5, loop = 2, volume = 0.8 }) == 0, "the smallest free id")
  local text = songtext(0)
  assert(type(text) == "string", "songtext gives text")
  local voices, options = loadstring("return " .. text)()
  assert(#voices == 2 and voices[1].notes == tune[1].notes, "the notes as given")
  assert(math.abs(voices[2].decay - 1 / 3) < 1e-6 and options.tempo == 132.5 and options.loop == 2, "the numbers")
  assert(newsong(1, loadstring("return " .. text)()) == 1, "the text makes a song")
  assert(songtext(1) == text, "the same song")
  music(0, true)

  assert(newsong(2, { { wav = "saw", notes = "c" }, { duty = 3, notes = "d" } }, { speed = 2 }) == 2, "warned, made")
  assert(songtext(2):find("duty = 1", 1, true), "clamped")
  assert(songtext(2):find("loop", 1, true) == nil, "no loop")

  local bad = {
    { "x" },
    { {} },
    { { { notes = "c" }, { notes = "c" }, { notes = "c" }, { notes = "c" }, { notes = "c" }, { notes = "c" },
        { notes = "c" }, { notes = "c" }, { notes = "c" } } },
    { { { notes = "c" }, 5 } },
    { { { notes = 12 } } },
    { { { notes = "c" } }, "fast" },
    { { { notes = "c" } }, { tempo = 0 / 0 } },
    { { { notes = "c" } }, { tempo = "fast" } },
    { { { notes = "c" } }, { tempo = -1 / 0 } },
    { { { notes = "c" } }, { loop = 0 } },
    { { { notes = "c" } }, { loop = 1.5 } },
    { { { notes = "[A: c] [B]" } } },
    { { { notes = "[A: [B]] [B: [A]] [A]" } } },
    { { { notes = "[A: c] [A]1000000" } } },
    { { { notes = "c" }, { notes = "c\0d" } } },
    { { { notes = "r r" } } },
  }
  for i, args in ipairs(bad) do
    assert(newsong(3, args[1], args[2]) == -1, "refused " .. i)
  end
  assert(songtext(3) == nil, "nothing made")
  music(3)
  newsong()
  newsong(nil, nil, nil)

  assert(savesong(0, "tune.wav") == true, "saved")
  assert(file("tune.wav"):sub(1, 4) == "RIFF", "a WAV file")
  assert(savesong(9, "x.wav") == false, "nothing to save")
  assert(songtext(9) == nil, "no song there")

  -- A zero byte is refused where it stands, not taken for the string's end.
  assert(select(2, newsfx(7, "c e\0g")) == -1, "notes with a zero byte")
  assert(select(2, newsfx(7, "coin\0")) == -1, "not the preset either")
end
