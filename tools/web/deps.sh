#!/usr/bin/env bash
# Builds the engine's libraries for WebAssembly from Debian's source packages,
# once: SDL2, SDL2_mixer (its in-tree decoders, tracker modules through
# libxmp), PUC Lua 5.1, zlib, giflib, LodePNG and nlohmann-json's headers.
#   usage: tools/web/deps.sh CACHE     (make web passes build/web-deps)
# Leaves CACHE/prefix/{lib,include}. A library whose stamp is newer than this
# script is not built again; the sources stay in CACHE/src.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
CACHE=$(mkdir -p "$1" && cd "$1" && pwd)
SRC=$CACHE/src
PREFIX=$CACHE/prefix
OBJ=$CACHE/obj
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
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

mkdir -p "$SRC" "$PREFIX/lib" "$PREFIX/include/SDL2" "$OBJ"

# The unpacked tree of a source package ("" when not fetched yet).
tree() { ls -d "$SRC/$1"-[0-9]*/ 2>/dev/null | head -1; }

fetch() {
  local missing=()
  for p in "${PINNED[@]}"; do
    [ -n "$(tree "${p%%=*}")" ] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "web deps: fetching ${missing[*]}"
  # An archive that dropped a pinned version still has a newer one of the same
  # release: fetch that rather than fail, and say so.
  if ! (cd "$SRC" && apt-get source -qq "${missing[@]}" >/dev/null 2>"$OBJ/apt-source.log"); then
    echo "web deps: a pinned version is gone from the archive; fetching the current ones" >&2
    (cd "$SRC" && apt-get source -qq "${missing[@]%%=*}" >/dev/null 2>>"$OBJ/apt-source.log") || {
      cat "$OBJ/apt-source.log" >&2
      echo "web deps: apt-get source failed (are deb-src entries present? tools/web/setup.sh adds them)" >&2
      exit 1
    }
  fi
}

# Compiles the listed sources JOBS at a time into DIR and archives them as LIB.
#   compile LIB DIR COMPILER FLAGS < list of sources
compile() {
  local lib=$1 dir=$2 cc=$3 flags=$4
  mkdir -p "$dir"
  rm -f "$dir"/*.o
  CC="$cc" FLAGS="$flags" xargs -P "$JOBS" -I{} sh -c '$CC $FLAGS -c "$1" -o "$0/$(echo "$1" | tr / _).o"' "$dir" {}
  rm -f "$PREFIX/lib/$lib"
  emar rcs "$PREFIX/lib/$lib" "$dir"/*.o
}

# Runs step NAME unless its stamp is newer than this script.
step() {
  local name=$1; shift
  local stamp=$OBJ/$name.done
  [ "$stamp" -nt "$0" ] && return 0
  echo "web deps: building $name"
  "$@"
  touch "$stamp"
}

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

# libxmp without configure: the sources its makefiles list, except the
# ProWizard ones they leave out. Its own stb_vorbis is renamed so that it
# cannot meet SDL2_mixer's in the static link.
xmp() {
  local t; t=$(tree libxmp)
  local rename=""
  for f in decode_memory close get_file_offset get_frame_float open_memory get_frame_short get_frame_short_interleaved; do
    rename="$rename -Dstb_vorbis_$f=libxmp_stb_vorbis_$f"
  done
  for mk in src/Makefile src/loaders/Makefile src/loaders/prowizard/Makefile src/depackers/Makefile; do
    d=$(dirname "$mk")
    grep -v '^PROWIZ_OBJS2' "$t/$mk" | grep -o '[A-Za-z0-9_-]*\.o' | sed "s|\.o\$|.c|; s|^|$t/$d/|"
  done | sort -u | while read -r f; do [ -f "$f" ] && echo "$f"; done |
    compile libxmp.a "$OBJ/xmp" emcc "-O2 -w $rename -DLIBXMP_CORE_PLAYER_NOT -DHAVE_UNISTD_H -DHAVE_FNMATCH -DHAVE_DIRENT -I$t/include -I$t/src"
  cp "$t/include/xmp.h" "$PREFIX/include/"
}

# SDL2_mixer with the decoders inside its tree: WAV, OGG (stb_vorbis), FLAC
# and MP3 (dr_libs), MOD/XM/IT/S3M through libxmp. No MIDI (no sound fonts in
# a browser) and no Opus.
mixer() {
  local t; t=$(tree libsdl2-mixer)
  local defs="-DBUILD_SDL -DMUSIC_WAV -DMUSIC_OGG -DOGG_USE_STB -DMUSIC_FLAC_DRFLAC -DMUSIC_MP3_DRMP3 -DMUSIC_MOD_XMP"
  ls "$t"/src/*.c "$t"/src/codecs/*.c |
    compile libSDL2_mixer.a "$OBJ/mixer" emcc "-O2 -w $defs -I$t/include -I$t/src -I$t/src/codecs -I$PREFIX/include -I$PREFIX/include/SDL2"
  cp "$t/include/SDL_mixer.h" "$PREFIX/include/SDL2/"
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

small() {
  local z g l j
  z=$(tree zlib) g=$(tree giflib) l=$(tree lodepng) j=$(tree nlohmann-json3)
  for m in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
    echo "$z$m.c"
  done | compile libz.a "$OBJ/zlib" emcc "-O2 -w -DHAVE_UNISTD_H"
  cp "$z/zlib.h" "$z/zconf.h" "$PREFIX/include/"
  for m in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
    echo "$g$m.c"
  done | compile libgif.a "$OBJ/gif" emcc "-O2 -w"
  cp "$g/gif_lib.h" "$PREFIX/include/"
  echo "$l/lodepng.cpp" | compile liblodepng.a "$OBJ/lodepng" em++ "-O2 -w -std=c++17"
  cp "$l/lodepng.h" "$PREFIX/include/"
  mkdir -p "$PREFIX/include/nlohmann"
  cp "$j"/single_include/nlohmann/*.hpp "$PREFIX/include/nlohmann/"
}

fetch
step sdl2 sdl2
step xmp xmp
step mixer mixer
step lua lua
step small small
echo "web deps: ready in $PREFIX"
