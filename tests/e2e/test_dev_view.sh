#!/usr/bin/env bash
# In the development loop a script error stops the game's callbacks and is
# shown over the window (never in the game's screen); a saved fix resumes the
# game; an endless loop is stopped after two seconds and shown the same way.
# F3 shows the performance overlay and hides it again.
. "$(dirname "$0")/lib.sh"
start_display
OUT=$WORK/stdout.txt

# count_colour RRGGBB: how many of every second pixel of the window (each
# way) have that colour, read back from the X server.
count_colour() {
  python3 - "$WIN" "$1" <<'PY'
import ctypes, subprocess, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x.XGetPixel.restype = ctypes.c_ulong
x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x.XDestroyImage.argtypes = [ctypes.c_void_p]
geo = subprocess.run(["xdotool", "getwindowgeometry", sys.argv[1]], capture_output=True, text=True).stdout
w, h = map(int, geo.split("Geometry: ")[1].split()[0].split("x"))
d = x.XOpenDisplay(None)
img = x.XGetImage(d, int(sys.argv[1]), 0, 0, w, h, 0xFFFFFFFF, 2)  # ZPixmap
want = int(sys.argv[2], 16)
print(sum(1 for yy in range(0, h, 2) for xx in range(0, w, 2) if x.XGetPixel(img, xx, yy) & 0xFFFFFF == want))
x.XDestroyImage(img)
PY
}
ERROR_TEXT=ff7878  # the error view's message colour
WAIT_BAR=3c8cff    # the overlay's bars of waiting time
# Each look finds the window again: right after a reload the window of the
# game's last start may still be listed for a moment, then be gone.
_shows() { _find_window && [ "$(count_colour "$1")" -gt "${2:-20}" ]; }
_hides() { _find_window && [ "$(count_colour "$1")" = 0 ]; }
# refocus: finds the window the game opened on its last start and focuses it.
refocus() {
  find_window || fail "no window after the reload"
  timeout "$DEADLINE" xdotool windowfocus --sync "$WIN" 2>/dev/null || xdotool windowfocus "$WIN"
}
# save FILE: the game's new script, with the frame counter.
save() { { cat "$1"; echo "$FRAME_COUNTER"; } > "$WORK/script"; }

cat > "$WORK/good.lua" <<'LUA'
function _draw() cls(1) end
LUA
cat > "$WORK/bad.lua" <<'LUA'
n = 0
function _update() n = n + 1 if n > 3 then error("boom in update") end end
function _draw() cls(1) end
LUA
cat > "$WORK/endless.lua" <<'LUA'
function _update() while true do end end
function _draw() cls(1) end
LUA

start_game "$WORK/good.lua" --dev --frames 100000
_hides $ERROR_TEXT && _hides $WAIT_BAR || fail "the window shows more than the game"

press F3
poll _shows $WAIT_BAR || fail "F3 did not show the overlay"
press F3
poll _hides $WAIT_BAR || fail "F3 did not hide the overlay"

save "$WORK/bad.lua"
poll grep -q 'boom in update' "$OUT" || fail "the error was not logged"
refocus
poll _shows $ERROR_TEXT || fail "the error is not shown on the window"
grep -q 'stack traceback' "$OUT" || fail "the error came without its traceback"
frames=$(stat -c %s "$WORK/frames")
# The error view is not in the game's screen: a screenshot does not show it.
# (Held until seen: the frame counter stands still while the error shows.)
xdotool keydown --window "$WIN" F6
poll grep -q 'Saved screenshot at captures/' "$OUT" || fail "F6 saved no screenshot"
xdotool keyup --window "$WIN" F6
shot=$(ls "$WORK"/captures/*.png | head -n 1)
# Exit status 1 when a pixel of the 8-bit palette PNG has the colour.
png_has_colour() {
  python3 - "$1" "$2" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
pos, idat, plte = 8, b"", b""
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b"IHDR": w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
    if kind == b"PLTE": plte = body
    if kind == b"IDAT": idat += body
    pos += 12 + n
assert depth == 8 and ctype == 3, "an 8-bit palette PNG"
raw, rows, prev = zlib.decompress(idat), [], bytearray(w)
for y in range(h):
    f, line = raw[y * (w + 1)], bytearray(raw[y * (w + 1) + 1:(y + 1) * (w + 1)])
    for i in range(w):
        a = line[i - 1] if i else 0
        b, c = prev[i], (prev[i - 1] if i else 0)
        p = a + b - c
        pred = [0, a, b, (a + b) // 2, a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else (b if abs(p - b) <= abs(p - c) else c)][f]
        line[i] = (line[i] + pred) & 0xFF
    rows.append(line)
    prev = line
want = bytes.fromhex(sys.argv[2])
sys.exit(any(plte[3 * v:3 * v + 3] == want for row in rows for v in set(row)))
PY
}
png_has_colour "$shot" "$ERROR_TEXT" || fail "the error view is in the screenshot"
[ "$(stat -c %s "$WORK/frames")" = "$frames" ] || fail "the game's callbacks went on after the error"

save "$WORK/good.lua"
wait_frames 5 || fail "the game did not resume after the fix"
find_window
poll _hides $ERROR_TEXT || fail "the error view stayed after the fix"

# A script that does not load is shown the same way.
echo 'function _update( end' > "$WORK/script"
poll grep -q "script:1: <name> or '...' expected near 'end'" "$OUT" || fail "the syntax error was not logged"
find_window
poll _shows $ERROR_TEXT || fail "the syntax error is not shown on the window"

save "$WORK/endless.lua"
poll grep -q 'script ran for more than 2 s without returning' "$OUT" || fail "the endless loop was not stopped"
find_window
poll _shows $ERROR_TEXT || fail "the stopped loop is not shown on the window"
xdotool key --window "$WIN" Escape
wait_game
[ "$GAME_STATUS" = 0 ] || fail "the game ended with status $GAME_STATUS"
echo ok
