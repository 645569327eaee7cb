#!/usr/bin/env bash
# The sound editor's files: Ctrl+S writes sounds.lua and no WAV; E exports a
# WAV of every sound into exports/ (left out of packages). With a sound device
# (SDL's dummy one, as --headless) and with none at all (a driver that does
# not exist), sounds are made, saved and exported alike; without one the
# editor says that they are not played.
# usage: sounds.sh EMBER WORKDIR
set -u
. "$(dirname "$0")/lib.sh"
fresh_editors '{ scale = 3, check_labels = true }'
steps="
{ 'key', 'f3' }, { 'click', 14, 16 }, { 'click', 42, 16 }, { 'key', 'up' }, { 'key', 'space' },
{ 'call', function() expect('playing says whether there is a sound device',
    (ui.message() or ''):find('No sound device', 1, true) ~= nil == NO_DEVICE) end },
{ 'key', 'ctrl+s' }, { 'wait', 2 }, { 'key', 'e' }, { 'wait', 2 },
{ 'call', function() expect('the export is said', ui.message() == 'Exported 2 WAV files to exports/.') end },
"
for driver in dummy no_such_driver; do
  game=$WORK/$driver
  no_device=false; [ $driver = dummy ] || no_device=true
  AUDIO_DRIVER=$driver drive "$game" "${steps//NO_DEVICE/$no_device}" || fail "$driver: the editors ended with status $?"
  expectations 2
  grep -q 'newsfx(0' "$game/sounds.lua" && grep -q 'newsong(0' "$game/sounds.lua" || fail "$driver: sounds.lua lacks the sounds"
  [ -z "$(find "$game" -name '*.wav' -not -path "$game/exports/*")" ] || fail "$driver: a WAV was written outside exports/"
  for wav in sound0 song0; do
    [ "$(head -c 4 "$game/exports/$wav.wav" 2>/dev/null)" = RIFF ] || fail "$driver: no exports/$wav.wav"
  done
  grep -q '^ERR ' "$LOG" && grep -v 'Could not initialize SDL_Mixer' "$LOG" | grep -q '^ERR ' && { grep '^ERR' "$LOG"; fail "$driver: errors logged"; }
done
echo ok
