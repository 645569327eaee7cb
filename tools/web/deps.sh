#!/usr/bin/env bash
# Builds the engine's libraries for WebAssembly from Debian's source packages,
# once: SDL2, SDL2_mixer (its in-tree decoders, tracker modules through
# libxmp), PUC Lua 5.1, zlib, giflib, LodePNG and nlohmann-json's headers.
#   usage: tools/web/deps.sh CACHE     (make web passes build/web-deps)
# Leaves CACHE/prefix/{lib,include}; the sources are unpacked beside CACHE in
# deps-src/. A library whose stamp is newer than the scripts is not built again.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
CACHE=$(mkdir -p "$1" && cd "$1" && pwd)
SRC=$(dirname "$CACHE")/deps-src
PREFIX=$CACHE/prefix
OBJ=$CACHE/obj
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
CC=emcc CXX=em++ AR=emar
. "$HERE/env.sh"

# The versions built and tested; apt-get source fetches exactly these.
PINNED=(
  libsdl2=2.26.5+dfsg-1
  libsdl2-mixer=2.6.2+dfsg-2
  libxmp=4.5.0-2
  lua5.1=5.1.5-9
  zlib=1:1.2.13.dfsg-1
  giflib=5.2.1-2.5+deb12u1
  lodepng=0.0~git20220618.b4ed2cd-3
  nlohmann-json3=3.11.2-2
)
. "$HERE/../deps/common.sh"

# SDL2 compiled without its configure, against the tree's own emscripten
# configuration header; single-threaded, so pages need no cross-origin isolation.
sdl2() {
  local t; t=$(tree libsdl2)
  local dirs=". atomic audio audio/emscripten audio/dummy audio/disk cpuinfo dynapi events file
    filesystem/emscripten haptic haptic/dummy joystick joystick/emscripten joystick/virtual libm loadso/dlopen
    locale locale/emscripten misc misc/emscripten power power/emscripten render render/software
    render/opengles2 sensor sensor/dummy stdlib thread thread/generic timer timer/unix video
    video/emscripten video/dummy video/yuv2rgb"
  (cd "$t/src" && for d in $dirs; do ls "$d"/*.c 2>/dev/null; done) | sed "s|^|$t/src/|" |
    compile libSDL2.a "$OBJ/sdl2" emcc "-O2 -w -I$t/include"
  cp "$t"/include/*.h "$PREFIX/include/SDL2/"
}

# libxmp, static: the page is one program.
xmp() {
  xmp_sources | compile libxmp.a "$OBJ/xmp" emcc "$(xmp_flags)"
  cp "$(tree libxmp)/include/xmp.h" "$PREFIX/include/"
}

# PUC Lua 5.1 with Debian's patches; errors unwind by longjmp, as in C.
lua() {
  local t; t=$(tree lua5.1)
  mkdir -p "$PREFIX/include/lua5.1"
  # Debian's module-path patch includes a header its rules generate.
  echo '#define DEB_HOST_MULTIARCH "wasm32-emscripten"' > "$PREFIX/include/lua5.1/lua5.1-deb-multiarch.h"
  local core="lapi lcode ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser lstate lstring ltable ltm
    lundump lvm lzio lauxlib lbaselib ldblib liolib lmathlib loslib ltablib lstrlib loadlib linit"
  for m in $core; do echo "$t/src/$m.c"; done |
    compile liblua5.1.a "$OBJ/lua" emcc "-O2 -w -DLUA_USE_POSIX -I$PREFIX/include/lua5.1"
  cp "$t"/src/{lua.h,luaconf.h,lualib.h,lauxlib.h} "$t/etc/lua.hpp" "$PREFIX/include/lua5.1/"
}

fetch
step sdl2 sdl2
step xmp xmp
# No MIDI (no sound fonts in a page) and no Opus.
step mixer mixer ""
step lua lua
step small small -DHAVE_UNISTD_H
echo "web deps: ready in $PREFIX"
