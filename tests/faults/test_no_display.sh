#!/usr/bin/env bash
# No display to open: one error line says so and the run ends with status 1,
# unless --headless asked for no window (then the game runs on); a window that
# opens where nobody sees it is said in the log.
set -u
ember=$1
dir=$(mktemp -d); trap 'rm -rf "$dir"' EXIT
echo 'function _update() log("frame ran") end' > "$dir/script"
fail() { echo "FAIL: $*"; tail -n 30 "$dir/log.txt"; exit 1; }

# environment, options, expected status, expected error text, whether frames run
cases=(
  "DISPLAY=:231|-|1|Could not open a display: |no"
  "SDL_VIDEODRIVER=no_such_driver|-|1|Could not open a display: no_such_driver not available; run with --headless for no window|no"
  "SDL_VIDEODRIVER=no_such_driver|--headless|0|Could not open a display: no_such_driver not available; run with --headless for no window|yes"
)
for c in "${cases[@]}"; do
  IFS='|' read -r envs opts want line frames <<< "$c"
  [ "$opts" = - ] && opts=""
  env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy $envs \
    timeout 30 "$ember" $opts --frames 3 "$dir" > "$dir/out.txt" 2>&1
  status=$?
  [ $status = $want ] || fail "$c: status $status"
  [ "$(grep -c '^ERR Could not open a display: ' "$dir/log.txt")" = 1 ] || fail "$c: not one display line"
  grep -q "^ERR $line" "$dir/log.txt" || fail "$c: line"
  grep -q "run with --headless for no window" "$dir/log.txt" || fail "$c: no advice"
  if [ "$frames" = yes ]; then grep -q 'frame ran' "$dir/log.txt" || fail "$c: no frame ran"
  else grep -q 'frame ran' "$dir/log.txt" && fail "$c: frames ran"; grep -q 'All systems shut down.' "$dir/log.txt" || fail "$c: no orderly shutdown"
  fi
done

# A driver that opens but shows nothing (the user's choice here, SDL's own
# fallback elsewhere): the game runs, and the log says the window is not seen.
# A headless run asked for exactly that and is not told.
for opts in "" "--headless"; do
  env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen \
    timeout 30 "$ember" $opts --frames 3 "$dir" > "$dir/out.txt" 2>&1 || fail "offscreen $opts: status $?"
  grep -q 'frame ran' "$dir/log.txt" || fail "offscreen $opts: no frame ran"
  n=$(grep -c "^ !! The game window is not shown (video driver 'offscreen')." "$dir/log.txt")
  [ "$n" = "$([ -z "$opts" ] && echo 1 || echo 0)" ] || fail "offscreen $opts: $n lines about the window"
done
echo ok
