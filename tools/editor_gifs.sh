#!/usr/bin/env bash
# Records the guide's short GIFs of the editors (docs/editor-*.gif): each
# editor driven with real mouse and key events on a new game under a private
# Xvfb display, recorded by the editors' own run with --gif.
# usage: tools/editor_gifs.sh [EMBER]   (default: build/ember)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
ember=$(realpath "${1:-$root/build/ember}")
. "$root/tests/e2e/lib.sh" "$ember"
. "$root/tests/e2e/edit_lib.sh"
start_display

# record NAME: starts the editors on a new game, recording docs/editor-NAME.gif.
record() {
  rm -rf "$GAME"
  start_editor --gif "$root/docs/editor-$1.gif" --capture-scale 2
}
# Slower than a test, so a reader can follow.
pause() { wait_frames "${1:-15}"; }

# ---- sprites: a cell repainted, a line, a fill, a flip -------------------------------
record sprite
ZX=2 ZY=13 ZOOM=15 SX=126 SY=13 PX=126 PY=112
at() { echo $((ZX + $1 * ZOOM + 7)) $((ZY + $2 * ZOOM + 7)); }
click $((SX + 9 * 8 + 4)) $((SY + 8 + 4)); pause          # the slime-green sprite 25
click $((PX + 12 * 8 + 4)) $((PY + 4)); keys 4; pause     # colour 12, rectangle
xdotool keydown --window "$WIN" shift
drag $(at 1 1) $(at 6 6); xdotool keyup --window "$WIN" shift; pause
click $((PX + 14 * 8 + 4)) $((PY + 4)); keys 3; drag $(at 1 6) $(at 6 1); pause
click $((PX + 10 * 8 + 4)) $((PY + 4)); keys 2; click $(at 2 2); pause
keys h; pause; keys ctrl+s; pause 40
quit_editor

# ---- maps: sprites painted by drag and by rectangle -----------------------------------
record map
keys F2; pause
cell() { echo $(( 4 + $1 * 8 + 4 )) $(( 26 + $2 * 8 + 4 )); }
sprite() { echo $(( $1 % 16 * 8 + 4 )) $(( 133 + $1 / 16 * 8 + 4 )); }
click $(sprite 23); drag $(cell 1 8) $(cell 8 8); pause
keys 2; click $(sprite 20); drag $(cell 12 6) $(cell 20 10); pause
keys 1; click $(sprite 146); click $(cell 3 7); click $(cell 6 7); pause
wheel UP 2; pause; keys ctrl+s; pause 40
quit_editor

# ---- sounds: an effect made, shaped and played ------------------------------------------
record sound
keys F3; pause
click 14 16; pause          # +fx
drag 102 65 112 65; pause   # base_freq
click 137 27; pause         # sine
keys space; pause 30; keys m; pause; keys space; pause 30
keys ctrl+s; pause 40
quit_editor
ls -l "$root"/docs/editor-*.gif
