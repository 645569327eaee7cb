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
  echo "return { $steps }" > "$EDITORS/steps.lua"
  EMBER_EDITORS_DIR=$EDITORS SDL_AUDIODRIVER=${AUDIO_DRIVER:-dummy} "$EMBER" --edit --headless --unpaced \
    --frames 20000 "$@" "$game" > "$WORK/out.txt" 2>&1
}
