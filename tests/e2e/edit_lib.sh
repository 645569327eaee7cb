# Shared by the editors' end-to-end tests (after lib.sh): the editors run from
# a copy of editors/ that counts its frames like any test game, on the game
# folder $GAME, and the mouse works in the editors' screen pixels.
EDITORS_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../editors" && pwd)
GAME=$WORK/game
LOG=$WORK/editors/log.txt
SCALE=3  # the editors' window shows each screen pixel as SCALE x SCALE

# start_editor [ember options...]: runs `ember --edit $GAME` in the background
# (GAME is made from the starter game unless the test made it) and returns
# once its window shows and has the focus (a window other than OTHER_WIN,
# when another engine window is open beside it).
start_editor() {
  rm -rf "$WORK/editors"
  cp -r "$EDITORS_SRC" "$WORK/editors"
  rm -f "$WORK/editors/log.txt"
  # The frame counter writes beside the copy, where lib.sh looks for it.
  echo "$FRAME_COUNTER" | sed 's|io.open("frames"|io.open("../frames"|' >> "$WORK/editors/script"
  unset SDL_VIDEODRIVER
  EMBER_EDITORS_DIR=$WORK/editors SDL_AUDIODRIVER=dummy "$EMBER" --edit "$@" "$GAME" > "$WORK/stdout.txt" 2>&1 &
  GAME_PID=$!
  wait_frames 2 || fail "the editors ended before their first frame"
  find_window "${OTHER_WIN:-}" || fail "no window appeared"
  timeout "$DEADLINE" xdotool windowfocus --sync "$WIN" 2>/dev/null || xdotool windowfocus "$WIN"
  wait_frames 3 || fail "the editors ended before they had the focus"
}

# The window point at the middle of screen pixel (x, y).
_at() { xdotool mousemove --window "$WIN" $(( $1 * SCALE + SCALE / 2 )) $(( $2 * SCALE + SCALE / 2 )); }

# move X Y: the pointer to screen pixel (X, Y), seen by the editors.
move() { _at "$1" "$2"; wait_frames 2; }

# click X Y [BUTTON]: a click at screen pixel (X, Y) (1 left, 3 right).
click() {
  move "$1" "$2"
  xdotool mousedown --window "$WIN" "${3:-1}"; wait_frames 2
  xdotool mouseup --window "$WIN" "${3:-1}"; wait_frames 2
}

# drag X0 Y0 X1 Y1 [BUTTON]: pressed at one pixel, moved in steps, let go at the other.
drag() {
  local steps=8 i
  move "$1" "$2"
  xdotool mousedown --window "$WIN" "${5:-1}"; wait_frames 2
  for i in $(seq 1 $steps); do
    _at $(( $1 + ($3 - $1) * i / steps )) $(( $2 + ($4 - $2) * i / steps )); wait_frames 1
  done
  wait_frames 1
  xdotool mouseup --window "$WIN" "${5:-1}"; wait_frames 2
}

# keys KEY...: each a key or chord as xdotool names them ("ctrl+s", "F2", "2").
keys() {
  local k
  for k in "$@"; do xdotool key --window "$WIN" "$k"; wait_frames 2; done
}

# wheel UP|DOWN [N]: turns the wheel over the current pointer place.
wheel() {
  local b=4 i; [ "$1" = DOWN ] && b=5
  for i in $(seq 1 "${2:-1}"); do xdotool click --window "$WIN" $b; wait_frames 1; done
  wait_frames 1
}

# quit_editor: Escape (and Y when the editors ask about unsaved edits), and
# the editors end with status 0.
quit_editor() {
  xdotool key --window "$WIN" Escape
  wait_frames 5
  if [ -n "$GAME_PID" ] && kill -0 "$GAME_PID" 2> /dev/null && grep -q "quit without saving?" "$LOG" 2> /dev/null; then
    xdotool key --window "$WIN" y
  fi
  wait_game
  [ "$GAME_STATUS" = 0 ] || fail "the editors ended with status $GAME_STATUS"
}
