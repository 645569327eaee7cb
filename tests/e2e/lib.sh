# Shared by the end-to-end tests: a private Xvfb display, the game folder, and
# waiting for the engine's window.
set -u
EMBER=$1
WORK=$(mktemp -d /tmp/ember-e2e.XXXXXX)
XVFB_PID=""

cleanup() {
  [ -n "${GAME_PID:-}" ] && kill "$GAME_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; echo "---- log.txt"; tail -n 80 "$WORK/log.txt" 2>/dev/null; exit 1; }

start_display() {
  for n in $(seq 90 130); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp +extension SHAPE >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
    kill "$XVFB_PID" 2>/dev/null; XVFB_PID=""
  done
  echo "no display could be started"; exit 1
}

# start_game SCRIPT_FILE [ember options...]: runs the game in the background.
start_game() {
  cp "$1" "$WORK/script"; shift
  unset SDL_VIDEODRIVER
  SDL_AUDIODRIVER=dummy "$EMBER" "$@" "$WORK" > "$WORK/stdout.txt" 2>&1 &
  GAME_PID=$!
  for _ in $(seq 100); do
    WIN=$(xdotool search --class ember 2>/dev/null | head -n 1)
    [ -n "$WIN" ] && break
    sleep 0.1
  done
  [ -n "${WIN:-}" ] || fail "no window appeared"
  # Games that log "ready" from their first _update are waited for, so no key
  # arrives before the game loop runs.
  if grep -q 'log("ready")' "$WORK/script"; then
    for _ in $(seq 200); do grep -q 'ready' "$WORK/log.txt" 2>/dev/null && break; sleep 0.05; done
  fi
  xdotool windowfocus --sync "$WIN" 2>/dev/null || xdotool windowfocus "$WIN"
  sleep 0.3
}

# press KEY: holds a key for a few frames; buttons are read from the keyboard
# state once per frame, so a tap shorter than a frame may never be seen.
press() {
  xdotool keydown --window "$WIN" "$1"
  sleep 0.15
  xdotool keyup --window "$WIN" "$1" 2>/dev/null || true
}

# wait_game SECONDS: waits for the game to end; sets GAME_STATUS.
wait_game() {
  for _ in $(seq $(( $1 * 10 ))); do
    kill -0 "$GAME_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$GAME_PID" 2>/dev/null && fail "the game did not end"
  wait "$GAME_PID"; GAME_STATUS=$?; GAME_PID=""
}
