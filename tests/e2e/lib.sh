# Shared by the end-to-end tests: a private Xvfb display, the game folder, and
# waiting for the engine's window, its frames and its log.
#
# Nothing here waits for a fixed time: every wait polls at short intervals and
# gives up only after DEADLINE seconds, which bounds a real failure without
# failing a slow (loaded) machine or slowing a quick one.
set -u
EMBER=$1
WORK=$(mktemp -d /tmp/ember-e2e.XXXXXX)
XVFB_PID=""
GAME_PID=""
DEADLINE=${E2E_DEADLINE:-60}

cleanup() {
  [ -n "$GAME_PID" ] && kill "$GAME_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

LOG=$WORK/log.txt  # the game's log (the editors' tests point it at theirs)
fail() { echo "FAIL: $*"; echo "---- log.txt"; tail -n 80 "$LOG" 2>/dev/null; exit 1; }

# poll COMMAND...: runs COMMAND every 50 ms until it succeeds. Gives up (status
# 1) when DEADLINE seconds have passed, or at once when the game has ended
# without COMMAND succeeding.
poll() {
  local end=$((SECONDS + DEADLINE))
  until "$@"; do
    if [ "$SECONDS" -ge "$end" ] || ! _running; then "$@"; return; fi
    sleep 0.05
  done
}

# Without a game (before start_game, after wait_game) only the deadline counts.
_running() { [ -z "$GAME_PID" ] || kill -0 "$GAME_PID" 2>/dev/null; }

# Xvfb picks a free display itself and writes its number once it accepts
# connections, so test runs beside each other never share a display.
start_display() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp +extension SHAPE \
    3>"$WORK/display" >/dev/null 2>&1 &
  XVFB_PID=$!
  poll _display_ready || { echo "no display could be started"; exit 1; }
  export DISPLAY=":$(head -n 1 "$WORK/display")"
}
_display_ready() {
  kill -0 "$XVFB_PID" 2>/dev/null || { echo "Xvfb ended at start"; exit 1; }
  grep -q '^[0-9][0-9]*$' "$WORK/display" 2>/dev/null
}

# Appended to every test game: each _update first adds one byte to the file
# "frames", so its size is the number of frames begun. (Appending, not
# rewriting, so that a read never sees a half-written count.)
FRAME_COUNTER='
do
  local update = _update
  function _update()
    local f = io.open("frames", "a")
    if f then f:write(".") f:close() end
    if update then return update() end
  end
end'

_frames() { stat -c %s "$WORK/frames" 2>/dev/null || echo 0; }
_frames_reached() { [ "$(_frames)" -ge "$1" ]; }

# wait_frames N: waits until the game has begun N more frames. All frames
# before the last of them have then been presented and have read the input.
# Status 1 when the game ended first.
wait_frames() {
  local target=$(( $(_frames) + $1 ))
  poll _frames_reached "$target" && return 0
  _running && fail "no frame counted for $DEADLINE s (did the script load?)"
  return 1
}

# wait_log PATTERN: waits until a line of the game's log matches PATTERN.
wait_log() { poll grep -q -s -e "$1" "$LOG"; }

# find_window [OLD]: waits for a visible engine window other than OLD; sets WIN.
find_window() { poll _find_window "${1:-}"; }
_find_window() {
  WIN=$(xdotool search --onlyvisible --class ember 2>/dev/null | grep -v -x -e "${1:-none}" | head -n 1)
  [ -n "$WIN" ]
}

# start_game SCRIPT_FILE [ember options...]: runs the game in the background
# and returns once its window shows the first frame and has the focus.
start_game() {
  { cat "$1"; echo "$FRAME_COUNTER"; } > "$WORK/script"; shift
  unset SDL_VIDEODRIVER
  SDL_AUDIODRIVER=dummy "$EMBER" "$@" "$WORK" > "$WORK/stdout.txt" 2>&1 &
  GAME_PID=$!
  # The first frame has been presented once the second one has begun.
  wait_frames 2 || fail "the game ended before its first frame"
  find_window || fail "no window appeared"
  timeout "$DEADLINE" xdotool windowfocus --sync "$WIN" 2>/dev/null || xdotool windowfocus "$WIN"
  # The game reads the focus change with its input before any key arrives.
  wait_frames 3 || fail "the game ended before it had the focus"
}

# press KEY [FRAMES]: holds a key while the game runs FRAMES frames (3 by
# default), for tests that need a press held across frames.
press() {
  xdotool keydown --window "$WIN" "$1"
  wait_frames "${2:-3}"
  xdotool keyup --window "$WIN" "$1" 2>/dev/null || true
}

# wait_game: waits for the game to end; sets GAME_STATUS.
_ended() { ! kill -0 "$GAME_PID" 2>/dev/null; }
wait_game() {
  poll _ended
  kill -0 "$GAME_PID" 2>/dev/null && fail "the game did not end"
  wait "$GAME_PID"; GAME_STATUS=$?; GAME_PID=""
}
