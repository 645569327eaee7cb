-- The sound editor: the game's effects and songs, kept in <game>/sounds.lua as
-- newsfx(id, { voice }), newsfx(id, "notes", { voice }) and
-- newsong(id, { voices }, { options }) calls that the game runs at start.
--
-- On the left the list of sounds; on the right the one picked: for an effect
-- its voice (wave, presets, mutate and a slider per field) and an optional
-- melody; for a song its options and up to 8 voices, each with its notes, and
-- a piano roll of them all. Ctrl+S writes sounds.lua; E writes a WAV of each
-- sound into the game's exports folder.

local E = {
  name = "sound",
  help = "Space:play X:stop M:mutate E:export WAVs",
}

local FILE = "sounds.lua"

-- ---- the voice's fields ------------------------------------------------------------------

-- name, default, lo, hi, step, short label, what it does; curve > 1 gives the
-- low values more of the slider; brk ends a line in sounds.lua.
local FIELDS = {
  { "duty", 0.5, 0, 1, 0.01, "duty", "share of the square wave high" },
  { "duty_sweep", 0, -4, 4, 0.01, "dutysw", "change of duty per second", brk = true },
  { "base_freq", 440, 10, 10000, 1, "freq", "start frequency, Hz", curve = 3 },
  { "min_freq", 0, 0, 10000, 1, "minfreq", "ends below this, Hz", curve = 3 },
  { "slide", 0, -64, 64, 0.01, "slide", "octaves per second", curve = 3 },
  { "delta_slide", 0, -1000, 1000, 0.1, "dslide", "change of slide per second", curve = 3, brk = true },
  { "vibrato_depth", 0, 0, 1, 0.001, "vibdep", "vibrato, share of frequency", curve = 2 },
  { "vibrato_speed", 0, 0, 100, 0.1, "vibspd", "vibrato rate, Hz", curve = 2 },
  { "arp_change", 0, -48, 48, 1, "arp", "jump in semitones, later" },
  { "arp_delay", 0, 0, 10, 0.01, "arpdel", "when it jumps (0: never)", curve = 2 },
  { "repeat_time", 0, 0, 10, 0.01, "repeat", "pitch restarts (0: never)", curve = 2, brk = true },
  { "phaser_offset", 0, 0, 0.02, 0.0001, "phase", "delay of a copy added, s" },
  { "phaser_sweep", 0, -0.1, 0.1, 0.001, "phasesw", "change of it per second" },
  { "lowpass", 0, 0, 20000, 1, "lowpass", "low-pass cutoff, Hz (0: off)", curve = 3 },
  { "lowpass_sweep", 0, -20, 20, 0.01, "lpsweep", "octaves per second", curve = 2 },
  { "highpass", 0, 0, 20000, 1, "hipass", "high-pass cutoff, Hz (0: off)", curve = 3 },
  { "highpass_sweep", 0, -20, 20, 0.01, "hpsweep", "octaves per second", curve = 2, brk = true },
  { "attack", 0, 0, 10, 0.001, "attack", "rise from silence, s", curve = 2 },
  { "sustain", 0.2, 0, 10, 0.001, "sustain", "time at full level, s", curve = 2 },
  { "punch", 0, 0, 1, 0.01, "punch", "sustain starts louder" },
  { "decay", 0.3, 0, 10, 0.001, "decay", "fall to silence, s", curve = 2 },
  { "volume", 0.5, 0, 1, 0.01, "volume", "overall level" },
}
for _, f in ipairs(FIELDS) do
  f.name, f.default, f.lo, f.hi, f.step, f.label, f.what = f[1], f[2], f[3], f[4], f[5], f[6], f[7]
  f.curve = f.curve or 1
  f.decimals = 0
  while f.step * 10 ^ f.decimals < 0.999 do f.decimals = f.decimals + 1 end
end

local WAVES = { "square", "sawtooth", "sine", "triangle", "noise" }
local WAVE_LABELS = { square = "square", sawtooth = "saw", sine = "sine", triangle = "tri", noise = "noise" }
local WAVE_NAMES = { square = "square", sawtooth = "sawtooth", saw = "sawtooth", sine = "sine",
                     triangle = "triangle", noise = "noise" }
local PRESETS = { "coin", "laser", "explosion", "powerup", "hit", "jump", "blip" }
local IS_PRESET = {}
for _, p in ipairs(PRESETS) do IS_PRESET[p] = true end

local MAX_VOICES = 8
local MAX_ID = 65535

-- A value brought into the field's range and onto its steps.
local function sound_snap(f, v)
  v = tonumber(string.format("%." .. f.decimals .. "f", v))
  v = math.max(f.lo, math.min(f.hi, v))
  if v == 0 then v = 0 end  -- no "-0"
  return v
end

-- Slider position (0 to 1) of a value and back; a curve stretches the small
-- values (both ways from 0 when the range is symmetric).
local function sound_frac(f, v)
  if f.lo < 0 and f.hi == -f.lo then
    local q = math.abs(v) / f.hi
    q = q ^ (1 / f.curve)
    return (v < 0 and -q or q) / 2 + 0.5
  end
  return ((v - f.lo) / (f.hi - f.lo)) ^ (1 / f.curve)
end

local function sound_unfrac(f, p)
  p = math.max(0, math.min(1, p))
  if f.lo < 0 and f.hi == -f.lo then
    local q = p * 2 - 1
    local a = math.abs(q) ^ f.curve * f.hi
    return q < 0 and -a or a
  end
  return f.lo + (f.hi - f.lo) * p ^ f.curve
end

-- A full voice from any table: defaults for what is missing or not a number,
-- ranges applied, unknown fields dropped (as newsfx does).
local function sound_voice(t)
  t = type(t) == "table" and t or {}
  local v = { wave = WAVE_NAMES[t.wave] or "square" }
  for _, f in ipairs(FIELDS) do
    local x = t[f.name]
    if type(x) ~= "number" or x ~= x then x = f.default end
    v[f.name] = math.max(f.lo, math.min(f.hi, x))
  end
  return v
end

local function sound_copy(t)
  local c = {}
  for k, x in pairs(t) do c[k] = x end
  return c
end

-- ---- the sounds ------------------------------------------------------------------------

-- Each sound: { kind = "sfx", id, voice, notes (nil: no melody) } or
-- { kind = "song", id, voices (each a voice with its notes), tempo, loop
-- (0 off, 1 whole, n from bar n), volume, vsel (the voice shown) }.
local sounds = {}
local sel = 1            -- the sound picked in the list
local list_top = 0       -- list rows scrolled away
local seed = 1           -- for presets and mutate
local last_preset = nil  -- the preset the seed buttons make again
local roll_view = false  -- a song shows its piano roll instead of a voice
local unread = nil       -- the text of a sounds.lua not read whole, kept on the first save
local kept_unread = false  -- sounds.lua is there but was not read at all: never written over

local function sound_order(a, b)
  if a.kind ~= b.kind then return a.kind == "sfx" end
  return a.id < b.id
end

local function sound_taken(kind, id, except)
  for _, s in ipairs(sounds) do
    if s ~= except and s.kind == kind and s.id == id then return true end
  end
  return false
end

local function sound_free_id(kind)
  local id = 0
  while sound_taken(kind, id) do id = id + 1 end
  return id
end

-- Sorts the list, keeping the given sound picked.
local function sound_sort(keep)
  table.sort(sounds, sound_order)
  sel = math.max(1, math.min(sel, #sounds))
  for i, s in ipairs(sounds) do
    if s == keep then sel = i end
  end
end

local function sound_name(s)
  return (s.kind == "sfx" and "effect " or "song ") .. s.id
end

-- The voice the panel edits: an effect's, or the song's voice shown.
local function sound_current_voice(s)
  if not s then return nil end
  if s.kind == "sfx" then return s.voice end
  s.vsel = math.max(1, math.min(s.vsel or 1, #s.voices))
  return s.voices[s.vsel]
end

-- ---- sounds.lua: writing ---------------------------------------------------------------

-- The shortest text that reads back as exactly v.
local function sound_num(v)
  for _, form in ipairs({ "%.15g", "%.16g", "%.17g" }) do
    local s = string.format(form, v)
    if tonumber(s) == v then return s end
  end
  return string.format("%.17g", v)
end

-- A voice's fields in a fixed order, a line per group, each line led by indent.
local function sound_voice_text(v, indent)
  local lines, parts = {}, { "wave = " .. string.format("%q", v.wave) }
  for _, f in ipairs(FIELDS) do
    parts[#parts + 1] = f.name .. " = " .. sound_num(v[f.name])
    if f.brk then
      lines[#lines + 1] = indent .. table.concat(parts, ", ") .. ","
      parts = {}
    end
  end
  lines[#lines + 1] = indent .. table.concat(parts, ", ") .. ","
  return table.concat(lines, "\n")
end

local function sound_loop_text(loop)
  if loop == 0 then return "false" elseif loop == 1 then return "true" end
  return tostring(loop)
end

local function sound_text(s)
  if s.kind == "sfx" then
    local notes = s.notes and (string.format("%q", s.notes) .. ", ") or ""
    return "newsfx(" .. s.id .. ", " .. notes .. "{\n" .. sound_voice_text(s.voice, "  ") .. "\n})\n"
  end
  local parts = { "newsong(" .. s.id .. ", {\n" }
  for _, v in ipairs(s.voices) do
    parts[#parts + 1] = "  { notes = " .. string.format("%q", v.notes) .. ",\n"
      .. sound_voice_text(v, "    ") .. " },\n"
  end
  parts[#parts + 1] = "}, { tempo = " .. sound_num(s.tempo) .. ", loop = " .. sound_loop_text(s.loop)
    .. ", volume = " .. sound_num(s.volume) .. " })\n"
  return table.concat(parts)
end

local HEADER = "-- The game's sounds, made by Ember's sound editor (ember --edit, F3).\n"
  .. "-- Effects play with sfx(id), songs with music(id).\n"

local function sound_file_text()
  local parts = { HEADER }
  for _, s in ipairs(sounds) do
    parts[#parts + 1] = "\n" .. sound_text(s)
  end
  return table.concat(parts)
end

-- ---- sounds.lua: reading ---------------------------------------------------------------

-- A preset's voice, made under a free number and dropped again.
local function sound_preset_voice(name, n)
  local v, id = newsfx(-1, name, n)
  if id and id >= 0 then unload_sfx(id) end
  return sound_voice(v)
end

local function sound_read_id(id, kind, into)
  if type(id) ~= "number" or id ~= id or id > MAX_ID then return nil end
  id = math.floor(id)
  if id < 0 then
    id = 0
    while into[kind .. id] do id = id + 1 end
  end
  return id
end

local function sound_read_loop(loop)
  if loop == true then return 1 end
  if type(loop) == "number" and loop >= 1 then return math.min(math.floor(loop), 999) end
  return 0
end

local function sound_read_tempo(tempo)
  if type(tempo) ~= "number" or tempo ~= tempo then return 120 end
  return math.max(30, math.min(600, tempo))
end

-- Runs the text with newsfx and newsong standing in for the engine's (they
-- note each sound made); everything else it calls does nothing. Gives the
-- sounds and a message when something was skipped or went wrong.
local function sound_read(text)
  local found, order, skipped = {}, {}, {}
  local function keep(s)
    local key = s.kind .. s.id
    if not found[key] then order[#order + 1] = key end
    found[key] = s
  end
  local env = {}
  function env.newsfx(id, a, b)
    id = sound_read_id(id, "sfx", found)
    if not id then skipped.newsfx = true return nil, -1 end
    local s = { kind = "sfx", id = id }
    if type(a) == "string" and IS_PRESET[a] then
      s.voice = sound_preset_voice(a, type(b) == "number" and b or 0)
    elseif type(a) == "string" then
      s.voice, s.notes = sound_voice(b), a ~= "" and a or nil
    else
      s.voice = sound_voice(a)
    end
    keep(s)
    return sound_copy(s.voice), id
  end
  function env.newsong(id, voices, options)
    id = sound_read_id(id, "song", found)
    if not id or type(voices) ~= "table" then skipped.newsong = true return -1 end
    options = type(options) == "table" and options or {}
    local s = { kind = "song", id = id, voices = {}, vsel = 1,
                tempo = sound_read_tempo(options.tempo), loop = sound_read_loop(options.loop),
                volume = type(options.volume) == "number" and math.max(0, math.min(1, options.volume)) or 1 }
    for i = 1, math.min(#voices, MAX_VOICES) do
      local v = sound_voice(voices[i])
      v.notes = type(voices[i]) == "table" and type(voices[i].notes) == "string" and voices[i].notes or ""
      s.voices[#s.voices + 1] = v
    end
    if #s.voices == 0 then skipped.newsong = true return -1 end
    keep(s)
    return id
  end
  setmetatable(env, { __index = function(_, name)
    skipped[name] = true
    return function() end
  end })
  local list = {}
  local ok, why, limit = ui.run(text, FILE, env)
  -- Past the limits nothing it made is taken.
  if limit then return list, FILE .. " was not read: " .. why .. "." end
  for _, key in ipairs(order) do list[#list + 1] = found[key] end
  table.sort(list, sound_order)
  if not ok then
    if #list == 0 then return list, FILE .. " could not be read: " .. tostring(why) end
    return list, FILE .. " stopped early (" .. tostring(why) .. "); kept what it made before."
  end
  -- Each call ignored, with the first line that makes it.
  local names = {}
  for name in pairs(skipped) do
    local n, at = 0, nil
    for line in (text .. "\n"):gmatch("([^\n]*)\n") do
      n = n + 1
      if line:find(name .. "%s*%(") then at = n break end
    end
    names[#names + 1] = (at and FILE .. ":" .. at .. ": " or "") .. name .. "()"
  end
  table.sort(names)
  if #names > 0 then return list, FILE .. ": ignored " .. table.concat(names, ", ") .. "." end
  return list, nil
end

-- ---- playing ---------------------------------------------------------------------------

local function sound_make(s)
  if s.kind == "sfx" then
    local _, id
    if s.notes then _, id = newsfx(s.id, s.notes, sound_copy(s.voice))
    else _, id = newsfx(s.id, sound_copy(s.voice)) end
    return id >= 0
  end
  local voices = {}
  for i, v in ipairs(s.voices) do voices[i] = sound_copy(v) end
  local loop = s.loop > 1 and s.loop or s.loop == 1
  return newsong(s.id, voices, { tempo = s.tempo, loop = loop, volume = s.volume }) >= 0
end

local function sound_stop()
  stop_sfx()
  music_volume(0)  -- the music plays on, silent, until the next song plays
end

-- Without a sound device the engine opens a silent one for the editors (and
-- says so in the log, before the script starts): sounds are made, saved and
-- exported, not heard.
local no_device = false

local function sound_find_device()
  local f = io.open("log.txt", "rb")
  local head = f and f:read(65536) or ""
  if f then f:close() end
  no_device = head:find("No audio device: sound is off.", 1, true) ~= nil
end

local function sound_play(s)
  if not s then return end
  if not sound_make(s) then
    ui.say("Could not make " .. sound_name(s) .. " (log.txt says why).", true)
    return
  end
  if no_device then
    ui.say("No sound device: sounds are made and saved, not played.")
    return
  end
  if s.kind == "sfx" then sfx(s.id) else music_volume(1) music(s.id) end
end

-- ---- editing the list ------------------------------------------------------------------

local function sound_add(kind)
  local s = { kind = kind, id = sound_free_id(kind) }
  if kind == "sfx" then
    s.voice = sound_voice({})
  else
    local v = sound_voice({ volume = 0.3 })
    v.notes = "o4 l8 c e g > c < g e c r"
    s.voices, s.vsel, s.tempo, s.loop, s.volume = { v }, 1, 120, 0, 1
  end
  sounds[#sounds + 1] = s
  sound_sort(s)
  ui.say("Added " .. sound_name(s) .. ".")
  edited(E)
end

local function sound_duplicate()
  local s = sounds[sel]
  if not s then return end
  local c = sound_copy(s)
  if s.kind == "sfx" then
    c.voice = sound_copy(s.voice)
  else
    c.voices = {}
    for i, v in ipairs(s.voices) do c.voices[i] = sound_copy(v) end
  end
  c.id = sound_free_id(s.kind)
  sounds[#sounds + 1] = c
  sound_sort(c)
  ui.say("Copied " .. sound_name(s) .. " to " .. sound_name(c) .. ".")
  edited(E)
end

local function sound_delete()
  local s = sounds[sel]
  if not s then return end
  table.remove(sounds, sel)
  sel = math.max(1, math.min(sel, #sounds))
  ui.say("Deleted " .. sound_name(s) .. ".")
  edited(E)
end

-- The next number free for this kind of sound, down or up.
local function sound_renumber(s, dir)
  local id = s.id + dir
  while id >= 0 and id <= MAX_ID and sound_taken(s.kind, id, s) do id = id + dir end
  if id < 0 or id > MAX_ID then return end
  s.id = id
  sound_sort(s)
  edited(E)
end

-- ---- editing a voice -------------------------------------------------------------------

-- Park-Miller: a generator of the editor's own, so the game's rnd is untouched
-- and the same voice and seed always mutate the same way.
local function sound_random(n)
  local state = (n * 7919 + 17) % 2147483646 + 1
  return function()
    state = state * 16807 % 2147483647
    return state / 2147483647
  end
end

-- Three fields (never the volume) move by up to a tenth of their slider.
local function sound_mutate(v)
  local r = sound_random(seed)
  for _ = 1, 3 do
    local f = FIELDS[1 + math.floor(r() * (#FIELDS - 1))]
    local p = sound_frac(f, v[f.name]) + (r() * 2 - 1) * 0.1
    v[f.name] = sound_snap(f, sound_unfrac(f, p))
  end
end

-- The panel's voice takes a preset's voice (a song's keeps its notes).
local function sound_apply_preset(s, v, name)
  local p = sound_preset_voice(name, seed)
  for k, x in pairs(p) do v[k] = x end
  last_preset = name
  ui.say(sound_name(s) .. ": " .. name .. ", seed " .. seed .. ".")
  edited(E)
  sound_play(s)
end

-- ---- the notes field -------------------------------------------------------------------

-- One line of text typed with the keys; Enter (or a click elsewhere) ends it.
local field = { on = false, text = "", caret = 0, commit = nil }

local function field_open(text, commit)
  field.on, field.text, field.caret, field.commit = true, text, #text, commit
end

local function field_close()
  if not field.on then return end
  field.on = false
  field.commit(field.text)
end

local function field_update()
  if keyp("return") or keyp("keypad enter") then field_close() return end
  field.text, field.caret = ui.edit_line(field.text, field.caret, 4000)
end

-- Draws a notes field; a click on it starts typing, with commit(text) when done.
local function field_draw(x, y, w, text, commit, hint)
  local c = ui.c
  local h = 9
  local hot = ui.over(x, y, w, h)
  rectfill(x, y, x + w - 1, y + h - 1, field.on and c.dark or (hot and c.line or c.panel))
  if field.on then rect(x, y, x + w - 1, y + h - 1, c.accent) end
  font("smol")
  local fits = math.floor((w - 4) / 4)
  local shown, caret = text, nil
  if field.on then
    shown = field.text
    local first = math.max(0, field.caret - fits + 1)
    shown, caret = shown:sub(first + 1, first + fits), field.caret - first
  elseif text == "" then
    shown = hint
  else
    shown = shown:sub(1, fits)
  end
  ui.text(shown, x + 2, y + 1, 7, (text == "" and not field.on) and c.dim or c.text)
  if caret then rectfill(x + 2 + caret * 4 - 1, y + 1, x + 2 + caret * 4 - 1, y + h - 2, c.accent) end
  font()
  if hot and ui.mouse.lp and not field.on then field_open(text, commit) end
end

-- ---- the piano roll --------------------------------------------------------------------

-- A voice's notes read for showing only: { start, length (seconds), pitch
-- (semitones, 60 middle C) } each, patterns played out, at most MAX_EVENTS.
local MAX_EVENTS = 2000
local SEMITONES = { c = 0, d = 2, e = 4, f = 5, g = 7, a = 9, b = 11 }

-- [name: ...] definitions taken out of the text: the rest, and the names' texts.
local function roll_definitions(text)
  local defs, rest, i = {}, {}, 1
  while i <= #text do
    local open = text:find("[", i, true)
    if not open then rest[#rest + 1] = text:sub(i) break end
    rest[#rest + 1] = text:sub(i, open - 1)
    local name, body = text:match("^%[%s*([%a][%w_]*)%s*:()", open)
    if name then
      local depth, j = 1, body
      while j <= #text and depth > 0 do
        local ch = text:sub(j, j)
        if ch == "[" then depth = depth + 1 elseif ch == "]" then depth = depth - 1 end
        j = j + 1
      end
      defs[name:lower()] = text:sub(body, j - 2)
      i = j
    else
      rest[#rest + 1] = "["
      i = open + 1
    end
  end
  return table.concat(rest), defs
end

local function roll_number(text, i)
  local digits = text:match("^%d+", i)
  if not digits then return nil, i end
  return tonumber(digits), i + #digits
end

-- A length in beats: a number (1 whole .. 64) or the default, then dots.
local function roll_length(text, i, default)
  local n
  n, i = roll_number(text, i)
  local beats = n and 4 / math.max(1, math.min(64, n)) or default
  local add = beats
  while text:sub(i, i) == "." do
    add = add / 2
    beats = beats + add
    i = i + 1
  end
  return beats, i
end

local function roll_play(text, st, depth)
  local i = 1
  while i <= #text and #st.events < MAX_EVENTS and st.time < 3600 and st.budget > 0 do
    local ch = text:sub(i, i):lower()
    i = i + 1
    st.budget = st.budget - 1
    if SEMITONES[ch] or ch == "r" or ch == "p" then
      local pitch = SEMITONES[ch] and SEMITONES[ch] + 12 * (st.octave + 1)
      while pitch do
        local a = text:sub(i, i)
        if a == "+" or a == "#" then pitch = pitch + 1 elseif a == "-" then pitch = pitch - 1 else break end
        i = i + 1
      end
      local beats
      beats, i = roll_length(text, i, st.length)
      local secs = beats * 60 / st.tempo
      if pitch then st.events[#st.events + 1] = { st.time, secs, pitch } end
      st.time = st.time + secs
    elseif ch == "o" then
      local n
      n, i = roll_number(text, i)
      if n then st.octave = math.min(8, n) end
    elseif ch == ">" then st.octave = math.min(8, st.octave + 1)
    elseif ch == "<" then st.octave = math.max(0, st.octave - 1)
    elseif ch == "l" then st.length, i = roll_length(text, i, st.length)
    elseif ch == "t" then
      local n
      n, i = roll_number(text, i)
      if n then st.tempo = math.max(30, math.min(600, n)) end
    elseif ch == "[" then
      local name, after = text:match("^%s*([%a][%w_]*)%s*%]()", i)
      if name then
        local n
        n, i = roll_number(text, after)
        local body = st.defs[name:lower()]
        if body and depth < 16 then
          for _ = 1, math.min(n or 1, MAX_EVENTS) do
            roll_play(body, st, depth + 1)
            if #st.events >= MAX_EVENTS or st.budget <= 0 then break end
          end
        end
      end
    end
  end
end

local roll_cache, roll_cached = {}, 0

local function roll_events(notes, tempo)
  local key = tempo .. ":" .. notes
  if roll_cache[key] then return roll_cache[key] end
  local rest, defs = roll_definitions(notes)
  -- The budget bounds the work on patterns that play each other many times over.
  local st = { octave = 4, length = 1, tempo = tempo, time = 0, events = {}, defs = defs, budget = 200000 }
  roll_play(rest, st, 0)
  if roll_cached > 64 then roll_cache, roll_cached = {}, 0 end
  roll_cache[key], roll_cached = st, roll_cached + 1
  return st
end

local roll = { t0 = 0, scale = 32 }  -- seconds scrolled away, pixels per second
local ROLL_COLOURS = { "accent", "sel", "ok", "warn", "white", "dim", "text", "line" }

local function roll_draw(s, x, y, w, h)
  local c = ui.c
  rectfill(x, y, x + w - 1, y + h - 1, c.dark)
  local all, lo, hi, length = {}, 200, -200, 0
  for i, v in ipairs(s.voices) do
    all[i] = roll_events(v.notes, s.tempo)
    length = math.max(length, all[i].time)
    for _, e in ipairs(all[i].events) do lo, hi = math.min(lo, e[3]), math.max(hi, e[3]) end
  end
  if lo > hi then lo, hi = 60, 72 end
  if hi - lo < 12 then lo = lo - math.floor((12 - hi + lo) / 2) hi = lo + 12 end
  -- Bar lines (4 beats at the song's tempo), then the notes, the picked voice on top.
  local bar = 240 / s.tempo
  local first = math.floor(roll.t0 / bar)
  for b = first, first + math.ceil(w / (bar * roll.scale)) + 1 do
    local bx = x + math.floor((b * bar - roll.t0) * roll.scale)
    if bx >= x and bx < x + w then line(bx, y, bx, y + h - 1, c.panel) end
  end
  local function lane(i)
    local colour = i == s.vsel and c.white or c[ROLL_COLOURS[i]]
    for _, e in ipairs(all[i].events) do
      local x0 = x + math.floor((e[1] - roll.t0) * roll.scale)
      local x1 = math.max(x0, x + math.floor((e[1] + e[2] - roll.t0) * roll.scale) - 2)
      if x0 >= x + w then break end  -- the notes come in time order
      if x1 >= x then
        local py = y + h - 3 - math.floor((e[3] - lo) / (hi - lo) * (h - 5))
        rectfill(math.max(x, x0), py, math.min(x + w - 1, x1), py + 1, colour)
      end
    end
  end
  for i = 1, #s.voices do
    if i ~= s.vsel then lane(i) end
  end
  lane(s.vsel)
  font("smol")
  print(string.format("%.1fs of %.1fs", roll.t0, length), x + 2, y + 1, c.dim)
  font()
  if ui.over(x, y, w, h) and ui.mouse.wheel ~= 0 then
    if ui.shift then
      roll.scale = math.max(2, math.min(256, roll.scale * (ui.mouse.wheel > 0 and 1.25 or 0.8)))
    else
      roll.t0 = math.max(0, math.min(length, roll.t0 - ui.mouse.wheel * 40 / roll.scale))
    end
  end
end

-- ---- layout ----------------------------------------------------------------------------

local LIST_W = 56                -- the list of sounds, left
local PX, PW = 58, 198           -- the panel of the sound picked, right
local ROW = 8                    -- list rows and slider rows
local LIST_Y = ui.TOP + 20       -- the first list row
local COL_W = 99                 -- slider columns
local hover_text = nil           -- what the slider under the mouse does

-- ---- sliders ---------------------------------------------------------------------------

local dragging = nil  -- the field being dragged

local function sound_shown(f, v)
  if math.abs(v) >= 100 then return string.format("%.0f", v) end
  return string.format("%." .. math.min(f.decimals, 3) .. "f", v)
end

-- A slider for one field of voice v: drag it, or turn the wheel over it for
-- one step; true when an edit is done (let go, or a wheel step).
local function sound_slider(f, v, x, y)
  local c = ui.c
  local bx, bw = x + 29, COL_W - 29 - 27
  local hot = ui.over(x, y, COL_W - 2, ROW)
  font("smol")
  ui.text(f.label, x, y, 7, (hot or dragging == f) and c.text or c.dim)
  ui.text(sound_shown(f, v[f.name]), bx + bw + 3, y, 7, c.text)
  font()
  rectfill(bx, y + 3, bx + bw - 1, y + 3, c.line)
  local kx = bx + math.floor(math.max(0, math.min(1, sound_frac(f, v[f.name]))) * (bw - 1) + 0.5)
  rectfill(kx - 1, y, kx + 1, y + 6, dragging == f and c.accent or (hot and c.white or c.text))
  local m = ui.mouse
  if dragging == f or (hot and m.x < bx - 3) then
    hover_text = f.name .. " = " .. sound_num(v[f.name]) .. ": " .. f.what
  elseif hot then
    local at = sound_snap(f, sound_unfrac(f, (m.x - bx) / math.max(bw - 1, 1)))
    hover_text = f.name .. " = " .. sound_num(v[f.name]) .. "  click: " .. sound_num(at) .. "  wheel: one step"
  end
  if hot and m.lp and m.x >= bx - 3 then dragging = f end
  if dragging == f then
    if m.l then
      v[f.name] = sound_snap(f, sound_unfrac(f, (m.x - bx) / math.max(bw - 1, 1)))
      return false
    end
    dragging = nil
    return true
  end
  if hot and m.wheel ~= 0 then
    v[f.name] = sound_snap(f, v[f.name] + (m.wheel > 0 and f.step or -f.step))
    return true
  end
  return false
end

-- ---- drawing and clicking --------------------------------------------------------------

local function small_button(x, y, w, label, on)
  font("smol")
  local hit = ui.button(x, y, w, 9, label, on)
  font()
  return hit
end

local function draw_list()
  local c = ui.c
  ui.panel(0, ui.TOP, LIST_W - 1, ui.BOTTOM)
  if small_button(1, ui.TOP + 1, 26, "+fx") then sound_add("sfx") end
  if small_button(29, ui.TOP + 1, 26, "+song") then sound_add("song") end
  if small_button(1, ui.TOP + 10, 26, "dup") then sound_duplicate() end
  if small_button(29, ui.TOP + 10, 26, "del") then sound_delete() end
  local rows = math.floor((ui.BOTTOM - LIST_Y) / ROW)
  list_top = math.max(0, math.min(list_top, #sounds - rows))
  if ui.over(0, LIST_Y, LIST_W, rows * ROW) and ui.mouse.wheel ~= 0 then
    list_top = math.max(0, math.min(list_top - ui.mouse.wheel, #sounds - rows))
  end
  font("smol")
  for i = list_top + 1, math.min(#sounds, list_top + rows) do
    local s, y = sounds[i], LIST_Y + (i - list_top - 1) * ROW
    local hot = ui.over(0, y, LIST_W, ROW)
    if i == sel then rectfill(0, y, LIST_W - 1, y + ROW - 1, c.sel)
    elseif hot then rectfill(0, y, LIST_W - 1, y + ROW - 1, c.line) end
    local what = s.kind == "sfx" and ("fx " .. s.id .. " " .. WAVE_LABELS[s.voice.wave] .. (s.notes and " notes" or ""))
      or ("song " .. s.id .. " x" .. #s.voices)
    ui.text(what, 2, y, ROW, i == sel and c.black or c.text)
    if hot and ui.mouse.lp then sel = i end
  end
  if #sounds == 0 then
    print("no sounds", 2, LIST_Y + 2, c.dim)
    print("+fx adds", 2, LIST_Y + 10, c.dim)
    print("an effect", 2, LIST_Y + 18, c.dim)
  end
  font()
end

-- The sound's name, its number (< >), seed (- +), play and stop.
local function draw_header(s)
  local c, y = ui.c, ui.TOP + 1
  ui.text(sound_name(s), PX, y, 9, c.accent)
  local x = PX + strwidth(sound_name(s)) + 3
  if small_button(x, y, 9, "<") then sound_renumber(s, -1) end
  if small_button(x + 10, y, 9, ">") then sound_renumber(s, 1) end
  font("smol")
  ui.text("seed " .. seed, 142, y, 9, c.dim)
  font()
  local again = false
  if small_button(172, y, 9, "-") then seed, again = math.max(0, seed - 1), true end
  if small_button(182, y, 9, "+") then seed, again = seed + 1, true end
  if again and last_preset then sound_apply_preset(s, sound_current_voice(s), last_preset) end
  if small_button(194, y, 30, "play") then sound_play(s) end
  if small_button(226, y, 30, "stop") then sound_stop() end
end

local function sound_do_mutate(s, v)
  sound_mutate(v)
  ui.say(sound_name(s) .. ": mutated with seed " .. seed .. ".")
  seed = seed + 1
  last_preset = nil
  edited(E)
  sound_play(s)
end

-- Wave buttons, mutate, the presets and the sliders of voice v, from y.
local function draw_voice(s, v, y)
  local x = PX
  for _, w in ipairs(WAVES) do
    local label = WAVE_LABELS[w]
    local bw = strwidth(label) + 4
    if ui.button(x, y, bw, 9, label, v.wave == w) and v.wave ~= w then
      v.wave = w
      log(sound_name(s) .. ": wave = " .. w)
      edited(E)
    end
    x = x + bw + 2
  end
  if small_button(PX + PW - 40, y, 40, "mutate") then sound_do_mutate(s, v) end
  x = PX
  for _, p in ipairs(PRESETS) do
    font("smol")
    local bw = strwidth(p) + 6
    font()
    if small_button(x, y + 11, bw, p, p == last_preset) then sound_apply_preset(s, v, p) end
    x = x + bw + 2
  end
  local half = math.ceil(#FIELDS / 2)
  for i, f in ipairs(FIELDS) do
    local col, row = math.floor((i - 1) / half), (i - 1) % half
    if sound_slider(f, v, PX + col * COL_W, y + 23 + row * ROW) then
      log(sound_name(s) .. ": " .. f.name .. " = " .. sound_num(v[f.name]))
      last_preset = nil
      edited(E)
    end
  end
  return y + 23 + half * ROW
end

-- The voice's level over time: attack, sustain (with its punch) and decay.
local function draw_envelope(v, x, y, w, h)
  local c = ui.c
  rectfill(x, y, x + w - 1, y + h - 1, c.dark)
  local a, su, d = v.attack, v.sustain, v.decay
  local len = math.max(a + su + d, 0.001)
  local sx, top = (w - 1) / len, (h - 2) / (1 + v.punch)
  local function px(t) return x + math.floor(t * sx) end
  local function py(level) return y + h - 1 - math.floor(level * top) end
  line(px(0), py(0), px(a), py(1 + v.punch), c.accent)
  line(px(a), py(1 + v.punch), px(a + su), py(1), c.accent)
  line(px(a + su), py(1), px(len), py(0), c.accent)
  font("smol")
  print(string.format("%.2f s", math.min(len, 10)), x + w - 30, y + 1, c.dim)
  font()
end

local function draw_effect(s, y)
  y = draw_voice(s, s.voice, y) + 2
  font("smol")
  ui.text("notes", PX, y, 9, ui.c.dim)
  font()
  field_draw(PX + 34, y, PW - 34, s.notes or "", function(text)
    s.notes = text ~= "" and text or nil
    log(sound_name(s) .. ": notes = " .. text)
    edited(E)
  end, "none: one sound (a melody: t150 l16 c e g)")
  draw_envelope(s.voice, PX, y + 20, PW, ui.BOTTOM - y - 20)
  return y + 11
end

-- A song's options, as fields of the song for its sliders.
local SONG_OPTIONS = {
  { name = "tempo", lo = 30, hi = 600, step = 1, decimals = 0, curve = 1, label = "tempo",
    what = "beats a minute (a t in notes sets it)" },
  { name = "loop", lo = 0, hi = 99, step = 1, decimals = 0, curve = 1, label = "loop",
    what = "0 once, 1 all, n: from bar n" },
  { name = "volume", lo = 0, hi = 1, step = 0.01, decimals = 2, curve = 1, label = "volume",
    what = "of the whole mix" },
}

-- A song's options, its voice buttons (+ adds, - removes the one shown) and
-- the voice or the piano roll.
local function draw_song(s, y)
  local c = ui.c
  -- The loop slider spans the song's bars, one bar a step.
  local length = 0
  for _, v in ipairs(s.voices) do length = math.max(length, roll_events(v.notes, s.tempo).time) end
  SONG_OPTIONS[2].hi = math.max(2, math.min(99, math.ceil(length / (240 / s.tempo))))
  for i, f in ipairs(SONG_OPTIONS) do
    local col, row = (i - 1) % 2, math.floor((i - 1) / 2)
    if sound_slider(f, s, PX + col * COL_W, y + row * ROW) then edited(E) end
  end
  local x = PX + COL_W
  for i = 1, #s.voices do
    if small_button(x, y + ROW, 9, tostring(i), i == s.vsel) then s.vsel = i field_close() end
    x = x + 10
  end
  if #s.voices < MAX_VOICES and small_button(x, y + ROW, 9, "+") then
    local v = sound_copy(s.voices[s.vsel])
    s.voices[#s.voices + 1] = v
    s.vsel = #s.voices
    edited(E)
  end
  if #s.voices > 1 and small_button(x + 10, y + ROW, 9, "-") then
    table.remove(s.voices, s.vsel)
    s.vsel = math.max(1, s.vsel - 1)
    edited(E)
  end
  y = y + 2 * ROW
  local v = sound_current_voice(s)
  if small_button(PX, y, 40, "voice", not roll_view) then roll_view = false end
  if small_button(PX + 42, y, 40, "roll", roll_view) then roll_view = true end
  y = y + 10
  if roll_view then
    roll_draw(s, PX, y, PW, 106)
    y = y + 108
  else
    y = draw_voice(s, v, y)
  end
  font("smol")
  ui.text("notes", PX, y, 9, c.dim)
  ui.text(tostring(s.vsel), PX + 22, y, 9, c.accent)
  font()
  field_draw(PX + 34, y, PW - 34, v.notes, function(text)
    v.notes = text
    log(sound_name(s) .. ": voice " .. s.vsel .. " notes = " .. text)
    edited(E)
  end, "notes of this voice")
  return y + 11
end

-- ---- the editor ------------------------------------------------------------------------

function E.load()
  sound_find_device()
  sounds, sel = {}, 1
  local text, missing = ui.read(FILE)
  if not text then
    -- There but not read (a pipe, too large): never saved over.
    if missing ~= "missing" then
      E.problem = FILE .. " was not read (" .. missing .. "): it is kept, saving sounds is off."
      kept_unread = true
    end
    return
  end
  local why
  sounds, why = sound_read(text)
  if why then
    ui.say(why, true)
    unread = text
    E.problem = why .. " Saving keeps the old file as " .. FILE .. ".bak."
  end
end

function E.state() return sound_file_text() end

function E.restore(text)
  field.on = false
  dragging = nil
  sounds = sound_read(text)
  sel = math.max(1, math.min(sel, #sounds))
end

function E.save()
  field_close()
  if kept_unread and ui.kind(FILE) then return false, FILE .. " was not read, so it is kept: move it away to save sounds." end
  local kept = ""
  if unread then
    -- What the editor could not read is not lost: the old file is kept.
    if not ui.write(FILE .. ".bak", unread) then return false, "Could not keep the old " .. FILE .. " as " .. FILE .. ".bak." end
    unread, kept, E.problem = nil, "; the old file is " .. FILE .. ".bak", nil
  end
  local ok, why = ui.write(FILE, sound_file_text())
  if not ok then return false, why end
  return true, "Saved " .. FILE .. kept .. "."
end

-- A WAV of every sound in the game's exports folder (which packages leave
-- out): sound<id>.wav, song<id>.wav. The game itself makes its sounds from
-- sounds.lua; these are for other tools.
local EXPORTS = "exports"

local function sound_export()
  field_close()
  local failed = {}
  for _, s in ipairs(sounds) do
    local wav = EXPORTS .. "/" .. (s.kind == "sfx" and "sound" or "song") .. s.id .. ".wav"
    local ok = ui.inside(wav) and sound_make(s)
    if ok and s.kind == "sfx" then ok = savesfx(s.id, ui.path(wav)) end
    if ok and s.kind == "song" then ok = savesong(s.id, ui.path(wav)) end
    if not ok then failed[#failed + 1] = wav end
  end
  if #sounds == 0 then
    ui.say("No sounds to export.")
  elseif #failed > 0 then
    ui.say("Could not write " .. table.concat(failed, ", ", 1, math.min(#failed, 4))
      .. (#failed > 4 and ", ..." or "") .. " (log.txt says why).", true)
  else
    ui.say("Exported " .. #sounds .. " WAV file" .. (#sounds == 1 and "" or "s") .. " to " .. EXPORTS .. "/.")
  end
end

function E.update()
  if field.on then
    field_update()
    if ui.mouse.lp then field_close() end  -- a click elsewhere ends typing (a click on it reopens it)
    return
  end
  local s = sounds[sel]
  if ui.key("up") then sel = math.max(1, sel - 1) end
  if ui.key("down") then sel = math.max(1, math.min(#sounds, sel + 1)) end
  if ui.key("space") then sound_play(s) end
  if ui.key("x") then sound_stop() end
  if ui.key("e") then sound_export() end
  if ui.key("tab") then roll_view = not roll_view end
  if ui.key("m") and s then sound_do_mutate(s, sound_current_voice(s)) end
  if s and s.kind == "song" then
    for i = 1, #s.voices do
      if ui.key(tostring(i)) then s.vsel = i end
    end
  end
  if sel > list_top + math.floor((ui.BOTTOM - LIST_Y) / ROW) then list_top = sel - math.floor((ui.BOTTOM - LIST_Y) / ROW) end
  if sel <= list_top then list_top = math.max(0, sel - 1) end
end

function E.draw()
  hover_text = nil
  draw_list()
  local s = sounds[sel]
  if not s then return end
  draw_header(s)
  local y = s.kind == "sfx" and draw_effect(s, ui.TOP + 12) or draw_song(s, ui.TOP + 12)
  font("smol")
  local info = hover_text or (field.on and "Enter: done  arrows: move  Backspace/Delete") or
    (s.kind == "sfx" and "sfx(" .. s.id .. ") plays it in the game" or "music(" .. s.id .. ") plays it  X or stop: silence  Tab: roll")
  ui.text(ui.fit(info, PW), PX, y, 9, ui.c.dim, PW)
  font()
end

editors[#editors + 1] = E
