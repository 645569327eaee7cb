#!/usr/bin/env bash
# Runs the demo in a window, or headless for a few seconds when there is no display.
set -eu
ember=$1; game=$2
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running the demo headless for 3 seconds (screenshot in build/demo.png)."
  exec "$ember" --headless --frames 150 --screenshot "$(pwd)/build/demo.png" "$game"
fi
exec "$ember" "$game"
