#!/usr/bin/env bash
# Alt+Return and F11 switch the main window to desktop fullscreen and back;
# Return alone does not. The screen stays at its integer scale, centred.
. "$(dirname "$0")/lib.sh"
start_display
cat > "$WORK/game.lua" <<'LUA'
local last = ""
function _update()
  local _, _, w, h = winspec("lay")
  local mode = winspec("wmode")
  local smode, sx = winspec("smode")
  local now = "window " .. mode .. " " .. w .. "x" .. h .. " " .. smode .. " " .. sx
  if now ~= last then log(now) last = now end
  if keyp("return") then log("return pressed") end
end
LUA
start_game "$WORK/game.lua" --frames 3000
# seen N PATTERN: waits until N log lines match PATTERN.
_seen() { [ "$(grep -c -e "$2" "$WORK/log.txt")" -ge "$1" ]; }
seen() { poll _seen "$@"; }
WINDOWED='window borderless 512x512 intscale 4$'
FULL='window fullscreen 1024x768 intscale 6$'
alt_return() {
  xdotool keydown --window "$WIN" alt keydown --window "$WIN" Return keyup --window "$WIN" Return \
    keyup --window "$WIN" alt
}
seen 1 "$WINDOWED" || fail "the window did not start borderless at 512x512"

xdotool key --window "$WIN" Return
wait_log 'return pressed' || fail "Return did not reach the game"
wait_frames 3
grep -q 'window fullscreen' "$WORK/log.txt" && fail "Return alone made the window fullscreen"

# 1024 x 768 holds the 128 x 128 screen 6 times (integer scaling).
alt_return
seen 1 "$FULL" || fail "Alt+Return did not make the window fullscreen"
alt_return
seen 2 "$WINDOWED" || fail "Alt+Return did not bring the window back"

xdotool key --window "$WIN" F11
seen 2 "$FULL" || fail "F11 did not make the window fullscreen"
xdotool key --window "$WIN" F11
seen 3 "$WINDOWED" || fail "F11 did not bring the window back"
eval "$(xdotool getwindowgeometry --shell "$WIN")"
[ "$WIDTH" = 512 ] && [ "$HEIGHT" = 512 ] || fail "the window came back at ${WIDTH}x$HEIGHT"

xdotool key --window "$WIN" Escape 2>/dev/null || true
wait_game
[ "$GAME_STATUS" = 0 ] || fail "exit status $GAME_STATUS"
echo ok
