#!/usr/bin/env bash
# Installs what the Windows build and its tests need from Debian: the
# mingw-w64 cross-compilers, Wine (to run the tests), and, through the web
# setup, dpkg-dev and the deb-src entries that apt-get source needs.
set -euo pipefail
"$(dirname "$0")/../web/setup.sh" sources
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 wine)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq || true
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
