#!/usr/bin/env bash
# Installs the Debian packages a goal needs; quiet and quick when they are
# present already.
#   tools/setup.sh run   what building and running the engine needs
#   tools/setup.sh       everything: the engine, the tests, the benchmarks, fuzzing
set -euo pipefail

packages=(
  build-essential cmake pkg-config python3
  libsdl2-dev libsdl2-mixer-dev libluajit-5.1-dev liblua5.1-0-dev liblodepng-dev libgif-dev libxext-dev
  nlohmann-json3-dev zlib1g-dev libminizip-dev
  patchelf
)
if [ "${1:-all}" != run ]; then
  packages+=(
    libgtest-dev libbenchmark-dev libzip-dev
    xvfb xdotool x11-utils
    tiled
    clang libclang-rt-14-dev
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq || true
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
