#!/usr/bin/env bash
# Builds the engine's libraries for 64-bit Windows with mingw-w64 from Debian's
# source packages, once: SDL2 (its own CMake build), SDL2_mixer (its in-tree
# decoders, native MIDI, tracker modules through libxmp), LuaJIT (its makefile
# cross-builds), zlib with minizip, giflib, LodePNG, nlohmann-json's headers.
#   usage: tools/windows/deps.sh CACHE     (make windows passes build/windows-deps)
# Leaves CACHE/prefix/{lib,include,bin}: everything static except libxmp,
# which is LGPL and ships as libxmp.dll beside the program so that players may
# replace it. The sources are unpacked beside CACHE in deps-src/.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
CACHE=$(mkdir -p "$1" && cd "$1" && pwd)
SRC=$(dirname "$CACHE")/deps-src
PREFIX=$CACHE/prefix
OBJ=$CACHE/obj
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
HOST=x86_64-w64-mingw32
CC=$HOST-gcc-posix CXX=$HOST-g++-posix AR=$HOST-ar

PINNED=(
  libsdl2=2.26.5+dfsg-1
  libsdl2-mixer=2.6.2+dfsg-2
  libxmp=4.5.0-2
  luajit=2.1.0~beta3+git20220320+dfsg-4.1+deb12u1
  zlib=1:1.2.13.dfsg-1
  giflib=5.2.1-2.5+deb12u1
  lodepng=0.0~git20220618.b4ed2cd-3
  nlohmann-json3=3.11.2-2
  googletest=1.12.1-0.2
)
. "$HERE/../deps/common.sh"
mkdir -p "$PREFIX/bin"

sdl2() {
  local t; t=$(tree libsdl2)
  cmake -S "$t" -B "$OBJ/sdl2" -DCMAKE_TOOLCHAIN_FILE="$HERE/mingw.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF >/dev/null
  cmake --build "$OBJ/sdl2" -j "$JOBS" >/dev/null
  cmake --install "$OBJ/sdl2" >/dev/null
}

# libxmp as a DLL with its import library.
xmp() {
  # Windows has no fnmatch.
  { xmp_sources; echo "$(tree libxmp)src/win32/ptpopen.c"; } | compile libxmp-objects.a "$OBJ/xmp" "$CC" "$(xmp_flags | sed "s/-DHAVE_FNMATCH//") -DBUILDING_DLL"
  $CC -shared -o "$PREFIX/bin/libxmp.dll" "$OBJ"/xmp/*.o -Wl,--out-implib,"$PREFIX/lib/libxmp.dll.a" -static-libgcc
  rm -f "$PREFIX/lib/libxmp-objects.a"
  cp "$(tree libxmp)/include/xmp.h" "$PREFIX/include/"
}

luajit() {
  local t; t=$(tree luajit)
  rm -rf "$OBJ/luajit"; cp -r "$t" "$OBJ/luajit"
  # Its own warnings are not ours: they are shown only when the build fails.
  make -C "$OBJ/luajit/src" -j "$JOBS" HOST_CC=gcc CROSS=$HOST- TARGET_SYS=Windows BUILDMODE=static \
    CC="gcc" libluajit.a >"$OBJ/luajit.log" 2>&1 || { cat "$OBJ/luajit.log" >&2; exit 1; }
  cp "$OBJ/luajit/src/libluajit.a" "$PREFIX/lib/"
  mkdir -p "$PREFIX/include/luajit-2.1"
  cp "$OBJ"/luajit/src/{lua.h,lualib.h,lauxlib.h,luaconf.h,lua.hpp,luajit.h} "$PREFIX/include/luajit-2.1/"
}

# minizip from zlib's own tree, for the web packer.
minizip() {
  local z; z=$(tree zlib)
  for m in zip unzip ioapi iowin32; do echo "${z}contrib/minizip/$m.c"; done |
    compile libminizip.a "$OBJ/minizip" "$CC" "-O2 -w -I$PREFIX/include"
  mkdir -p "$PREFIX/include/minizip"
  cp "${z}"contrib/minizip/{zip.h,unzip.h,ioapi.h,iowin32.h} "$PREFIX/include/minizip/"
}

# The licence of everything linked into the program or shipped beside it: each
# source package's Debian copyright file, and the compiler's runtime (libgcc,
# libstdc++, winpthreads, the C runtime's start-up code).
licences() {
  rm -rf "$PREFIX/licences"; mkdir -p "$PREFIX/licences"
  local list="$PREFIX/licences/libraries.txt"
  printf '%s\r\n\r\n' "What the program holds and ships, and the packages it came from; each package's copyright and licence terms are in the folder of its name." > "$list"
  for p in libsdl2 libsdl2-mixer libxmp luajit zlib giflib lodepng nlohmann-json3; do
    mkdir -p "$PREFIX/licences/$p"; cp "$(tree "$p")debian/copyright" "$PREFIX/licences/$p/copyright"
  done
  for p in gcc-mingw-w64-base mingw-w64-common; do
    mkdir -p "$PREFIX/licences/$p"; cp "/usr/share/doc/$p/copyright" "$PREFIX/licences/$p/copyright"
  done
  printf '%s\r\n' "ember.exe: SDL2 (libsdl2), SDL2_mixer (libsdl2-mixer), LuaJIT (luajit), zlib and minizip (zlib)," \
    "  giflib (giflib), LodePNG (lodepng), JSON for Modern C++ (nlohmann-json3), the compiler's runtime" \
    "  (gcc-mingw-w64-base, mingw-w64-common)" "libxmp.dll: libxmp (libxmp), LGPL: it may be replaced by another build" >> "$list"
}

# GoogleTest, for the unit tests run under Wine.
gtest() {
  local g; g=$(tree googletest)googletest
  echo "$g/src/gtest-all.cc" | compile libgtest.a "$OBJ/gtest" "$CXX" "-O2 -w -std=c++17 -I$g/include -I$g"
  echo "$g/src/gtest_main.cc" | compile libgtest_main.a "$OBJ/gtest_main" "$CXX" "-O2 -w -std=c++17 -I$g/include -I$g"
  cp -r "$g/include/gtest" "$PREFIX/include/"
}

fetch
step licences licences
step sdl2 sdl2
step xmp xmp
step mixer mixer "-DMUSIC_MID_NATIVE" src/codecs/native_midi/native_midi_common.c src/codecs/native_midi/native_midi_win32.c
step luajit luajit
step small small ""
step minizip minizip
step gtest gtest
echo "windows deps: ready in $PREFIX"
