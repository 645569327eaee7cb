-- newsfx and savesfx under the script conventions: every form returns the
-- voice it used and the id; presets repeat per seed; bad tables are clamped
-- with one warning per call and never raise.
-- log: Loaded sfx #0 from synthesis
-- log: Loaded sfx #1 from synthesis
-- log: newsfx: wave 'squeak' unknown, square used; duty is not a number; unknown field 'sustian'; attack clamped to 10; envelope cut to 10 s
-- log: newsfx: base_freq is not a number, 440 used; volume clamped to 1
-- log: newsfx: tempo clamped to 30
-- log: Loaded sfx #6 from notes
-- log: newsfx: expects a voice table, a preset name or notes; nothing made
-- log: Saved sfx #6 to file 'jingle.wav'
-- log: Tried to save inexistant sfx.
-- nolog: Assert Failed
-- nolog: ERR
local function same(a, b)
  for k, v in pairs(a) do if b[k] ~= v then return false end end
  for k, v in pairs(b) do if a[k] ~= v then return false end end
  return true
end

function _init()
  local t, id = newsfx(-1, {wave = "sine", base_freq = 660, decay = 0.1})
  assert(id == 0, "smallest free id")
  assert(t.wave == "sine" and t.base_freq == 660 and t.decay == 0.1, "given fields kept")
  assert(t.duty == 0.5 and t.sustain == 0.2 and t.volume == 0.5, "defaults filled in")
  sfx(0)

  -- A preset's table made again gives the same table; seeds repeat.
  local coin, cid = newsfx(1, "coin", 5)
  assert(cid == 1, "preset id")
  assert(same(coin, (newsfx(2, "coin", 5))), "same seed, same voice")
  assert(same(coin, (newsfx(3, coin))), "the table makes the same voice")
  assert(not same(coin, (newsfx(2, "coin", 6))), "another seed, another voice")
  for _, name in ipairs({"coin", "laser", "explosion", "powerup", "hit", "jump", "blip"}) do
    local p, pid = newsfx(4, name, 1)
    assert(pid == 4 and type(p.base_freq) == "number", name)
  end

  local bad, bid = newsfx(5, {wave = "squeak", duty = {}, attack = 1e9, sustian = 1})
  assert(bid == 5 and bad.wave == "square" and bad.duty == 0.5 and bad.attack == 10, "clamped")
  local nan = newsfx(5, {base_freq = 0/0, volume = 1/0, [1] = "ignored"})
  assert(nan.base_freq == 440 and nan.volume == 1, "NaN takes the default, infinity the limit")

  local voice, nid = newsfx(6, "t0 l8 c e g > c", {wave = "triangle"})
  assert(nid == 6 and voice.wave == "triangle", "notes with a voice")
  local none, nid2 = newsfx(7, 12)
  assert(none == nil and nid2 == -1, "a number is refused")
  newsfx()
  newsfx(nil, nil, nil)
  newsfx(8, "coin", "x")

  assert(savesfx(6, "jingle.wav") == true, "saved")
  assert(savesfx(99, "x.wav") == false, "nothing to save")
  assert(file("jingle.wav"):sub(1, 4) == "RIFF", "a WAV file")
  sfx_volume(0.5)
  sfx(6)
end
