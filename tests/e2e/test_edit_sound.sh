#!/usr/bin/env bash
# The sound editor with real mouse and key events: add an effect, drag its
# frequency, pick a wave, type a melody, save. A game then runs the sounds.lua
# written: the voice saved is the one the editor showed, newsfx makes it
# unchanged; E exports a WAV of it into exports/, not Ctrl+S.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/edit_lib.sh"
start_display
start_editor
keys F3
wait_frames 3

# Screen pixels of the editor's controls.
ADD_EFFECT="14 16"     # "+fx" above the list
FREQ_KNOB="102 65"     # base_freq's knob at 440 Hz
FREQ_TO="120 65"       # further right on that slider
SINE="137 27"          # the "sine" wave button
NOTES="150 140"        # the effect's notes field

click $ADD_EFFECT
wait_log 'Added effect 0' || fail "+fx did not add effect 0"
drag $FREQ_KNOB $FREQ_TO
wait_log 'effect 0: base_freq = ' || fail "dragging the frequency slider changed nothing"
click $SINE
wait_log 'effect 0: wave = sine' || fail "the sine button did not set the wave"
click $NOTES
keys c space e space g shift+3 Return
wait_log 'effect 0: notes = c e g#$' || fail "typing in the notes field did not give 'c e g#'"
# Ctrl held across frames: a quick ctrl+s chord may reach the editors with Ctrl
# already let go in the frame that sees the S.
xdotool keydown --window "$WIN" ctrl; wait_frames 2
keys s
xdotool keyup --window "$WIN" ctrl; wait_frames 2
wait_log 'Saved sounds.lua' || fail "Ctrl+S did not save sounds.lua"
[ -e "$GAME/sound0.wav" ] && fail "Ctrl+S wrote a WAV beside sounds.lua"
keys e
wait_log 'Exported 1 WAV file to exports/' || fail "E did not export the WAV"
shown=$(grep -o 'effect 0: base_freq = [^ ]*' "$LOG" | tail -n 1 | sed 's/.*= //')
quit_editor
grep -q '^ERR' "$LOG" && fail "the editors logged an error"
grep -q 'Unknown key name' "$LOG" && fail "the notes field asked for a key name SDL does not know"
[ -f "$GAME/sounds.lua" ] || fail "no sounds.lua in the game folder"
[ "$(head -c 4 "$GAME/exports/sound0.wav" 2>/dev/null)" = RIFF ] || fail "no exports/sound0.wav written"

# The checker game runs sounds.lua with newsfx wrapped: what was passed, what
# newsfx made of it.
CHECK=$WORK/check
mkdir -p "$CHECK"
cp "$GAME/sounds.lua" "$CHECK/"
cat > "$CHECK/script" <<'LUA'
local passed, made = {}, {}
local real_newsfx = newsfx
local notes = {}
function newsfx(id, a, b)
  passed[id] = type(a) == "table" and a or b
  notes[id] = type(a) == "string" and a or nil
  local v, got = real_newsfx(id, a, b)
  made[id] = v
  return v, got
end
local function num(x) return type(x) == "number" and string.format("%.17g", x) or tostring(x) end
function _init()
  dofile("sounds.lua")
  local p, m = passed[0], made[0]
  if not p then log("check: no effect 0") return end
  local diff = {}
  for k, x in pairs(m) do
    if p[k] ~= x then diff[#diff + 1] = k .. " " .. num(p[k]) .. " became " .. num(x) end
  end
  for k in pairs(p) do
    if m[k] == nil then diff[#diff + 1] = k .. " unknown to newsfx" end
  end
  table.sort(diff)
  log("check: differences: " .. (#diff == 0 and "none" or table.concat(diff, ", ")))
  log("check: base_freq " .. num(p.base_freq) .. " wave " .. tostring(p.wave) .. " notes " .. tostring(notes[0]))
end
LUA
SDL_AUDIODRIVER=dummy "$EMBER" --headless --frames 1 "$CHECK" > "$WORK/check.txt" 2>&1 \
  || fail "the checker game failed: $(tail -n 5 "$WORK/check.txt")"
LOG=$CHECK/log.txt
grep -q 'check: differences: none' "$LOG" || fail "the saved voice does not round-trip through newsfx"
line=$(grep -o 'check: base_freq .*' "$LOG")
[ "$line" = "check: base_freq $shown wave sine notes c e g#" ] ||
  fail "saved '$line', the editor showed base_freq $shown, sine and c e g#"
[ "$shown" != 440 ] || fail "the dragged frequency is still the default"
echo ok
