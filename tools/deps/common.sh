# Sourced by the scripts that build the engine's libraries for another target
# (tools/web/deps.sh, tools/windows/deps.sh) from Debian's source packages.
# The caller sets SRC (where source packages are unpacked, shared by targets),
# PREFIX (lib/ and include/ of the target), OBJ (objects and stamps), JOBS,
# CC, CXX and AR, and PINNED (package=version entries to fetch).

mkdir -p "$SRC" "$PREFIX/lib" "$PREFIX/include/SDL2" "$OBJ"

# The unpacked tree of a source package ("" when not fetched yet).
tree() { ls -d "$SRC/$1"-[0-9]*/ 2>/dev/null | head -1; }

# Fetches the pinned source packages not unpacked yet. An archive that dropped
# a pinned version still has a newer one of the same release: that one is
# fetched rather than failing, and the fact said.
fetch() {
  local missing=()
  for p in "${PINNED[@]}"; do
    [ -n "$(tree "${p%%=*}")" ] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "deps: fetching ${missing[*]}"
  if ! (cd "$SRC" && apt-get source -qq "${missing[@]}" >/dev/null 2>"$OBJ/apt-source.log"); then
    echo "deps: a pinned version is gone from the archive; fetching the current ones" >&2
    (cd "$SRC" && apt-get source -qq "${missing[@]%%=*}" >/dev/null 2>>"$OBJ/apt-source.log") || {
      cat "$OBJ/apt-source.log" >&2
      echo "deps: apt-get source failed (are deb-src entries present? tools/web/setup.sh adds them)" >&2
      exit 1
    }
  fi
}

# Compiles the sources listed on standard input JOBS at a time into DIR and
# archives them as LIB in PREFIX/lib.
#   compile LIB DIR COMPILER FLAGS < list of sources
compile() {
  local lib=$1 dir=$2 cc=$3 flags=$4
  mkdir -p "$dir"
  rm -f "$dir"/*.o
  CC_="$cc" FLAGS="$flags" xargs -P "$JOBS" -I{} sh -c '$CC_ $FLAGS -c "$1" -o "$0/$(echo "$1" | tr / _).o"' "$dir" {}
  rm -f "$PREFIX/lib/$lib"
  $AR rcs "$PREFIX/lib/$lib" "$dir"/*.o
}

# Runs step NAME unless its stamp is newer than the calling script and this file.
step() {
  local name=$1; shift
  local stamp=$OBJ/$name.done
  [ "$stamp" -nt "$0" ] && [ "$stamp" -nt "${BASH_SOURCE[0]}" ] && return 0
  echo "deps: building $name"
  "$@"
  touch "$stamp"
}

# libxmp's sources as its makefiles list them, except the ProWizard ones they
# leave out; and the flags that rename its own stb_vorbis so that it cannot
# meet SDL2_mixer's in one link.
xmp_sources() {
  local t; t=$(tree libxmp)
  for mk in src/Makefile src/loaders/Makefile src/loaders/prowizard/Makefile src/depackers/Makefile; do
    d=$(dirname "$mk")
    grep -v '^PROWIZ_OBJS2' "$t/$mk" | grep -o '[A-Za-z0-9_-]*\.o' | sed "s|\.o\$|.c|; s|^|$t/$d/|"
  done | sort -u | while read -r f; do [ -f "$f" ] && echo "$f"; done
}
xmp_flags() {
  local t; t=$(tree libxmp)
  local flags="-O2 -w -DLIBXMP_CORE_PLAYER_NOT -DHAVE_UNISTD_H -DHAVE_FNMATCH -DHAVE_DIRENT -I$t/include -I$t/src"
  for f in decode_memory close get_file_offset get_frame_float open_memory get_frame_short get_frame_short_interleaved; do
    flags="$flags -Dstb_vorbis_$f=libxmp_stb_vorbis_$f"
  done
  echo "$flags"
}

# SDL2_mixer with the decoders inside its tree: WAV, OGG (stb_vorbis), FLAC
# and MP3 (dr_libs), MOD/XM/IT/S3M through libxmp; EXTRA adds defines and
# sources of the target's own (native MIDI on Windows).
#   mixer "EXTRA_DEFINES" EXTRA_SOURCES...
mixer() {
  local t; t=$(tree libsdl2-mixer)
  local defs="-DBUILD_SDL -DMUSIC_WAV -DMUSIC_OGG -DOGG_USE_STB -DMUSIC_FLAC_DRFLAC -DMUSIC_MP3_DRMP3 -DMUSIC_MOD_XMP $1"
  shift
  { ls "$t"/src/*.c "$t"/src/codecs/*.c; for f in "$@"; do echo "$t/$f"; done; } |
    compile libSDL2_mixer.a "$OBJ/mixer" "$CC" "-O2 -w $defs -I$t/include -I$t/src -I$t/src/codecs -I$PREFIX/include -I$PREFIX/include/SDL2"
  cp "$t/include/SDL_mixer.h" "$PREFIX/include/SDL2/"
}

# zlib, giflib, LodePNG (static) and nlohmann-json's headers.
small() {
  local z g l j
  z=$(tree zlib) g=$(tree giflib) l=$(tree lodepng) j=$(tree nlohmann-json3)
  for m in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
    echo "$z$m.c"
  done | compile libz.a "$OBJ/zlib" "$CC" "-O2 -w $1"
  cp "$z/zlib.h" "$z/zconf.h" "$PREFIX/include/"
  for m in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
    echo "$g$m.c"
  done | compile libgif.a "$OBJ/gif" "$CC" "-O2 -w"
  cp "$g/gif_lib.h" "$PREFIX/include/"
  echo "$l/lodepng.cpp" | compile liblodepng.a "$OBJ/lodepng" "$CXX" "-O2 -w -std=c++17"
  cp "$l/lodepng.h" "$PREFIX/include/"
  mkdir -p "$PREFIX/include/nlohmann"
  cp "$j"/single_include/nlohmann/*.hpp "$PREFIX/include/nlohmann/"
}
