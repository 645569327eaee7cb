#!/usr/bin/env bash
# Installs what the web build and its tests need from Debian: emscripten,
# Chromium (headless, for the tests) and dpkg-dev (apt-get source), and adds
# deb-src entries mirroring the deb ones so that source packages can be fetched.
#   tools/web/setup.sh           all of it
#   tools/web/setup.sh sources   only what fetching source packages needs
set -euo pipefail
packages=(dpkg-dev)
[ "${1:-all}" = sources ] || packages+=(emscripten chromium)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
has_src() {
  grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ || grep -qs '^deb-src' /etc/apt/sources.list
}
[ ${#missing[@]} -eq 0 ] && has_src && exit 0
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if ! has_src; then
  echo "setup: adding deb-src entries"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $sudo tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/debian-src.list >/dev/null
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq || true
[ ${#missing[@]} -eq 0 ] || { echo "setup: installing ${missing[*]}"; $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; }
