#!/usr/bin/env bash
# The browser build shows what the desktop build shows: each example game,
# packed with --pack --web and played in headless Chromium for N frames,
# ends on a screenshot byte for byte equal to the desktop's
# --headless --frames N --screenshot (both unpaced, so only the frame count
# matters); and the breakout play-through recording replays in the page to
# the desktop's last screen. Proves the two Lua backends agree too.
# usage: test_examples.sh EMBER WEB_DIR WORK NAME:FRAMES:CONFIG...
set -u
ember=$1; web=$2; work=$3; shift 3
[ -f "$web/ember.wasm" ] || { echo "skipped: no browser build in $web (make web)"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/tests/examples/copy_game.sh"
rm -rf "$work"; mkdir -p "$work"
failed=0; passed=0

# What the page's #status says once the game ended (page_status.py).
page_status() {  # DIR QUERY
  python3 "$here/page_status.py" "$1" "$2" 2> "$work/page-errors.txt"
  [ -s "$work/page-errors.txt" ] && sed 's/^/  page: /' "$work/page-errors.txt" | head -n 5 >&2
  return 0
}

compare() {  # WHAT DESKTOP_PNG WEB_STATUS
  local want
  want="sha256 $(sha256sum "$2" 2>/dev/null | cut -d' ' -f1)"
  if [ "$3" = "$want" ]; then
    echo "ok   $1: the same picture ($want)"; passed=$((passed + 1))
  else
    echo "FAIL $1: desktop '$want', page '$3'"; failed=$((failed + 1))
  fi
}

pack() {  # GAME OUT -> the packed site's folder
  EMBER_WEB_DIR=$web "$ember" --pack --web "$1" "$2" >/dev/null || return 1
  ls -d "$2"/*-web/ | head -1
}

for entry in "$@"; do
  IFS=: read -r name frames config <<< "$entry"
  dir=$work/$name
  mkdir -p "$dir/game"
  copy_game "$root/examples/$name" "$dir/game"
  rm -f "$dir/game/log.txt"
  printf '%s\n' "$config" > "$dir/game/config.txt"
  site=$(pack "$dir/game" "$dir/out") || { echo "FAIL $name: --pack --web failed"; failed=$((failed + 1)); continue; }
  "$ember" --headless --unpaced --frames "$frames" --capture-scale 1 --screenshot "$dir/desktop.png" "$dir/game" \
    >/dev/null 2>&1
  compare "$name, frame $frames" "$dir/desktop.png" "$(page_status "$site" "frames=$frames&unpaced=1&shot=1")"
done

# The recorded session, from the page's own copy of the game.
dir=$work/playthrough
mkdir -p "$dir/game"
copy_game "$root/examples/breakout" "$dir/game"
rm -f "$dir/game/log.txt" "$dir/game/hiscore.txt"
echo '{ seed = 1 }' > "$dir/game/config.txt"
cp "$root/tests/replay/breakout_playthrough.rec" "$dir/game/playthrough.rec"
if site=$(pack "$dir/game" "$dir/out"); then
  "$ember" --headless --replay playthrough.rec --screenshot "$dir/desktop.png" "$dir/game" >/dev/null 2>&1
  compare "breakout play-through replayed" "$dir/desktop.png" \
    "$(page_status "$site" "replay=playthrough.rec&shot=1")"
else
  echo "FAIL playthrough: --pack --web failed"; failed=$((failed + 1))
fi

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
