#!/usr/bin/env bash
# No display to open: one error line says so and the run ends with status 1,
# unless --headless asked for no window (then the game runs on); a window that
# opens where nobody sees it is said in the development loop's log.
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

# A driver that opens but shows nothing: the game runs. A plain or headless
# run chose that on purpose and its log is as always; the development loop,
# where a window nobody sees looks like a hung game, says so.
for c in "offscreen||0" "dummy||0" "offscreen|--headless|0" "offscreen|--dev|1" "dummy|--dev|1"; do
  IFS='|' read -r driver opts want <<< "$c"
  env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=$driver \
    timeout 30 "$ember" $opts --frames 3 "$dir" > "$dir/out.txt" 2>&1 || fail "$c: status $?"
  grep -q 'frame ran' "$dir/log.txt" || fail "$c: no frame ran"
  n=$(grep -c "^ !! The game window is not shown (video driver '$driver')." "$dir/log.txt")
  [ "$n" = "$want" ] || fail "$c: $n lines about the window"
done
echo ok
