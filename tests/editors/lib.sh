# Shared by the editors' headless tests: the editors run from a copy of
# editors/ with drive.lua appended, playing the steps of a steps.lua.
# usage: . lib.sh EMBER WORKDIR (sets EMBER, WORK, EDITORS, LOG)
EMBER=$1; WORK=$2
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
EDITORS=$WORK/editors
LOG=$EDITORS/log.txt
rm -rf "$WORK"; mkdir -p "$WORK"
fail() { echo "FAIL: $*"; exit 1; }

# fresh_editors [CONFIG]: a new copy of the editors (config.txt set to CONFIG).
fresh_editors() {
  rm -rf "$EDITORS"
  cp -r "$HERE/../../editors" "$EDITORS"
  rm -f "$LOG"
  cat "$HERE/drive.lua" >> "$EDITORS/script"
  [ -n "${1:-}" ] && echo "$1" > "$EDITORS/config.txt"
  return 0
}

# drive GAME_DIR STEPS [ember options]: the editors on GAME_DIR play STEPS (the
# text of a Lua table of steps) headless; the status is the run's.
drive() {
  local game=$1 steps=$2; shift 2
  rm -f "$LOG"
  # shown(text): the labels of the last frame, joined, hold text;
  # expect(what, ok): logs "expect ok: what" or "expect FAILED: what".
  cat > "$EDITORS/steps.lua" <<LUA
local function shown(text) return table.concat(ui.drawn, " "):find(text, 1, true) ~= nil end
local function expect(what, ok) log("expect " .. (ok and "ok" or "FAILED") .. ": " .. what) end
return { $steps }
LUA
  # A run that hangs is ended (status 124) rather than stopping the tests;
  # with DRIVE_RSS its peak memory (KiB) is written to that file.
  local measure=()
  [ -n "${DRIVE_RSS:-}" ] && measure=(/usr/bin/time -o "$DRIVE_RSS" -f %M)
  EMBER_EDITORS_DIR=$EDITORS SDL_AUDIODRIVER=${AUDIO_DRIVER:-dummy} "${measure[@]}" timeout "${DRIVE_LIMIT:-240}" "$EMBER" --edit --headless --unpaced \
    --frames 20000 "$@" "$game" > "$WORK/out.txt" 2>&1
}

# expectations GOT: fails on any "expect FAILED" line of the log, or when
# fewer than GOT expectations were met (the walk stopped early).
expectations() {
  grep 'expect FAILED' "$LOG" && fail "expectations not met"
  [ "$(grep -c 'expect ok' "$LOG")" -ge "$1" ] || fail "only $(grep -c 'expect ok' "$LOG") of $1 expectations were met"
  return 0
}
