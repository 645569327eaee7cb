#!/usr/bin/env bash
# The sprite editor with real mouse and keys on a new game: a filled
# rectangle, a line across it and a fill of one side change exactly those
# pixels of the saved sheet.png; undoing them all saves the starter sheet
# again; a toggled flag lands in flags.txt.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/edit_lib.sh"
start_display
start_editor

# Where things are on the editors' screen.
ZX=2 ZY=13 ZOOM=15   # the zoomed view of an 8 x 8 cell
SX=126 SY=13         # the sheet at 1:1
PX=126 PY=112        # palette swatches, 8 x 8, 16 a row
FX=158 FY=143        # flag toggles, 12 apart
pixel() { click $((ZX + $1 * ZOOM + 7)) $((ZY + $2 * ZOOM + 7)); }
drag_pixels() { drag $((ZX + $1 * ZOOM + 7)) $((ZY + $2 * ZOOM + 7)) $((ZX + $3 * ZOOM + 7)) $((ZY + $4 * ZOOM + 7)); }
swatch() { click $((PX + $1 % 16 * 8 + 4)) $((PY + $1 / 16 * 8 + 4)); }
# ctrl KEY...: each key with Ctrl held across frames (a quick ctrl+KEY chord
# can reach the editors' frame with Ctrl already let go).
ctrl() {
  local k
  xdotool keydown --window "$WIN" ctrl; wait_frames 2
  for k in "$@"; do xdotool key --window "$WIN" "$k"; wait_frames 2; done
  xdotool keyup --window "$WIN" ctrl; wait_frames 2
}
saves() { grep -c 'Saved sheet.png and flags.txt' "$LOG" 2>/dev/null; }
_saved() { [ "$(saves)" -ge "$1" ]; }
save() {
  local n=$(( $(saves) + 1 ))
  ctrl s
  poll _saved "$n" || fail "Ctrl+S did not save"
}

cp "$EDITORS_SRC/starter/sheet.png" "$WORK/original.png"
cp "$EDITORS_SRC/starter/flags.txt" "$WORK/original_flags.txt"

# Sprite 17 (row 1, column 1 of the sheet) fills the zoomed view.
click $((SX + 8 + 4)) $((SY + 8 + 4))
# A filled rectangle (shift held) in colour 12 over the whole cell ...
swatch 12
keys 4
xdotool keydown --window "$WIN" shift
drag_pixels 0 0 7 7
xdotool keyup --window "$WIN" shift
# ... a line from corner to corner in colour 14 (the tool's button) ...
swatch 14
click $((ZX + 80 + 19)) $((ZY + 120 + 2 + 5))
drag_pixels 0 0 7 7
# ... and colour 3 fills the part above it.
swatch 3
keys 2
pixel 6 1
save

# check ORIGINAL SAVED CELL_X CELL_Y EXPECTED: EXPECTED "cell" holds the cell
# at sprite 17 as x < y: 12, x == y: 14, x > y: 3; "same" means no change.
check() {
  python3 - "$@" <<'PY' || fail "the saved sheet is not as expected"
import struct, sys, zlib

def pixels(path):
    """The PNG's pixels as rows of (r, g, b)."""
    data = open(path, 'rb').read()
    pos, idat, plte = 8, b'', b''
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b'IHDR':
            w, h, depth, ctype = struct.unpack('>IIBB', body[:10])
        elif kind == b'PLTE':
            plte = body
        elif kind == b'IDAT':
            idat += body
    assert depth == 8 and ctype in (2, 3, 6), (depth, ctype)
    bpp = {2: 3, 3: 1, 6: 4}[ctype]
    raw, stride, rows, prev = zlib.decompress(idat), w * bpp, [], bytearray(w * bpp)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        if ctype == 3:
            rows.append([tuple(plte[3 * v:3 * v + 3]) for v in line])
        else:
            rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(w)])
    return rows, plte

original, plte = pixels(sys.argv[1])
saved, _ = pixels(sys.argv[2])
want = [row[:] for row in original]
if sys.argv[3] == 'cell':
    colour = lambda i: tuple(plte[3 * i:3 * i + 3])
    for y in range(8):
        for x in range(8):
            want[8 + y][8 + x] = colour(12 if x < y else 14 if x == y else 3)
assert len(saved) == len(want) and len(saved[0]) == len(want[0]), "the size changed"
wrong = [(x, y) for y in range(len(want)) for x in range(len(want[0])) if saved[y][x] != want[y][x]]
if wrong:
    print("pixels not as expected (%d), first: %s" % (len(wrong), wrong[:8]))
    sys.exit(1)
PY
}
check "$WORK/original.png" "$GAME/sheet.png" cell

# Undo every edit (more Ctrl+Z than edits), save: the starter sheet again.
ctrl z z z z z
wait_log 'Nothing to undo' || fail "the edits were not all undone"
save
check "$WORK/original.png" "$GAME/sheet.png" same

# Flag 3 of sprite 17, saved: only its byte changes in flags.txt.
click $((FX + 3 * 12 + 5)) $((FY + 5))
save
python3 - "$WORK/original_flags.txt" "$GAME/flags.txt" <<'PY' || fail "flags.txt is not as expected"
import sys
old, new = open(sys.argv[1]).read().strip(), open(sys.argv[2]).read()
want = old[:34] + '%02X' % (int(old[34:36], 16) | 8) + old[36:]
if new != want.upper():
    print("flags.txt:", new)
    sys.exit(1)
PY
check "$WORK/original.png" "$GAME/sheet.png" same

grep -q 'ERR' "$LOG" && fail "the log has errors"
quit_editor
echo ok
