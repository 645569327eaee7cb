#!/usr/bin/env bash
# Packing a game into its own folder, once and again, for every target: the
# staging folders, earlier packages and their archives are never shipped, and
# the game's own files always are.
# Usage: test_pack_into_game.sh EMBER WORK_DIR
set -u
ember=$1; work=$2
fail() { echo "FAIL: $*"; cat "$work/out.txt" 2>/dev/null | tail -n 20; exit 1; }
rm -rf "$work"; mkdir -p "$work"
unset LD_LIBRARY_PATH LD_PRELOAD

# Stand-ins for the web and Windows engines: packing only copies them.
mkdir -p "$work/web" "$work/windows/licences"
echo 'var Module = {};' > "$work/web/ember.js"; printf '\0asm\1\0\0\0' > "$work/web/ember.wasm"
echo '<title>{{TITLE}}</title>{{ICON}}' > "$work/web/index.html"
echo MZ > "$work/windows/ember.exe"; echo MZ > "$work/windows/libxmp.dll"; echo none > "$work/windows/licences/libraries.txt"
export EMBER_WEB_DIR=$work/web EMBER_WINDOWS_DIR=$work/windows

# The files each package's game folder holds, one per line, sorted.
shipped() {
  case $1 in
    desktop) (cd "$2/g/game" && find . -type f | sort) ;;
    web) tar -tf "$2/g-web/game.tar" | grep -v '/$' | sed 's|^\./||; s|^|./|' | sort ;;
    windows) (cd "$2/g-windows/game" && find . -type f | sort) ;;
  esac
}
want=$'./art/hero.png\n./script'

# target, packer option, output folder (relative to the game folder)
cases=("desktop||." "web|--web|." "windows|--windows|." "desktop||dist" "web|--web|dist" "windows|--windows|dist")
for c in "${cases[@]}"; do
  IFS='|' read -r target opt out <<< "$c"
  game=$work/$target-$out/g
  mkdir -p "$game/art"; echo 'function _draw() cls(1) end' > "$game/script"; echo png > "$game/art/hero.png"
  for pass in 1 2; do
    # Every target's packages lie in the folder before the second pass.
    [ $pass = 2 ] && for other in "" --web --windows; do
      "$ember" --pack $other "$game" "$game/$out" > "$work/out.txt" 2>&1 || fail "$c: packing $other besides"
    done
    # shellcheck disable=SC2086
    timeout 120 "$ember" --pack $opt "$game" "$game/$out" > "$work/out.txt" 2>&1 || fail "$c: pass $pass: status $?"
    got=$(shipped "$target" "$game/$out")
    [ "$got" = "$want" ] || fail "$c: pass $pass shipped: $(echo $got)"
  done
  [ -z "$(cd "$game/$out" && ls -a | grep -E 'tmp~|partial~')" ] || fail "$c: a staging folder was left behind"
done
echo ok
