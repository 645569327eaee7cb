#!/usr/bin/env bash
# The Windows build under Wine shows what this build shows: each example game
# run headless for N frames by ember.exe ends on a screenshot byte for byte
# equal to this build's (both unpaced); and a game packed with
# --pack --windows, unpacked into an empty folder, runs, writing its log and
# saves in its own game folder, or in %APPDATA%\<name> when that is read-only.
# usage: test_windows.sh EMBER WINDOWS_DIR WORK NAME:FRAMES:CONFIG...
set -u
ember=$1; windows=$2; work=$3; shift 3
[ -f "$windows/ember.exe" ] || { echo "skipped: no Windows build in $windows (make windows)"; exit 77; }
command -v wine >/dev/null || { echo "skipped: no wine"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/tests/examples/copy_game.sh"
rm -rf "$work"; mkdir -p "$work"
# A Wine prefix of the test's own, made on the first run; no display needed.
export WINEPREFIX=$work/../wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
failed=0; passed=0
check() {  # OK WHAT
  if [ "$1" = 0 ]; then echo "ok   $2"; passed=$((passed + 1)); else echo "FAIL $2"; failed=$((failed + 1)); fi
}
wine_run() { timeout 300 wine "$@" > "$work/wine.txt" 2>&1; }

for entry in "$@"; do
  IFS=: read -r name frames config <<< "$entry"
  dir=$work/$name
  mkdir -p "$dir/game"
  copy_game "$root/examples/$name" "$dir/game"
  rm -f "$dir/game/log.txt"
  printf '%s\n' "$config" > "$dir/game/config.txt"
  "$ember" --headless --unpaced --frames "$frames" --capture-scale 1 --screenshot "$dir/linux.png" "$dir/game" \
    >/dev/null 2>&1
  mv "$dir/game/log.txt" "$dir/linux-log.txt"
  wine_run "$windows/ember.exe" --headless --unpaced --frames "$frames" --capture-scale 1 --screenshot windows.png \
    "$dir/game"
  want=$(sha256sum "$dir/linux.png" | cut -d' ' -f1)
  got=$(sha256sum "$dir/game/windows.png" 2>/dev/null | cut -d' ' -f1)
  [ -n "$got" ] && [ "$got" = "$want" ]
  check $? "$name, frame $frames: Windows $got, Linux $want"
done

# A packed game in an empty folder, as a player unpacks it.
pack=$work/pack
"$ember" --pack --windows "$root/tests/fixtures/savegame" "$pack/out" >/dev/null
check $? "--pack --windows writes the package"
mkdir -p "$pack/player"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
  "$pack/out/savegame-windows.zip" "$pack/player"
game=$pack/player/savegame
[ -f "$game/savegame.exe" ] && [ -f "$game/libxmp.dll" ] && [ -f "$game/game/script" ] &&
  [ -f "$game/licences/libraries.txt" ] && [ -f "$game/ember-package.txt" ]
check $? "the zip holds savegame/ with the program, libxmp.dll, the game and the licences"
(cd "$pack/player" && wine_run savegame/savegame.exe --headless --frames 30)
check $? "the packed game runs from its folder (status $?)"
grep -q 'visit 1' "$game/game/log.txt" 2>/dev/null && [ "$(cat "$game/game/visits.txt" 2>/dev/null)" = 1 ] &&
  [ -z "$(ls -A "$game/game" | grep -v -x -e script -e game.txt -e log.txt -e visits.txt)" ]
check $? "its log and save (and nothing else) are in its own game folder while it may write there"

# A game folder the player may not write: the player's data folder,
# %APPDATA%\savegame. Root writes through file modes, so as root the folder is
# mounted read-only in a namespace of the run's own.
appdata=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/savegame
rm -rf "$appdata"
rm -f "$game/game/log.txt" "$game/game/visits.txt"
wineserver -w  # the prefix's server, started outside the namespace, is gone
if [ "$(id -u)" != 0 ]; then
  chmod a-w "$game/game"
  (cd "$pack/player" && wine_run savegame/savegame.exe --headless --frames 30)
  chmod u+w "$game/game"
  tried=yes
elif unshare -rm true 2> /dev/null; then
  (cd "$pack/player" && timeout 300 unshare -rm sh -c 'mount --bind -o ro "$1" "$1" && wine savegame/savegame.exe \
    --headless --frames 30 && wineserver -w' sh "$game/game" > "$work/wine.txt" 2>&1)
  tried=yes
else
  echo "(a read-only game folder not tried: running as root without mount namespaces)"
  tried=no
fi
if [ $tried = yes ]; then
  [ "$(cat "$appdata/visits.txt" 2>/dev/null)" = 1 ] && grep -q 'visit 1' "$appdata/log.txt" &&
    [ ! -e "$game/game/log.txt" ] && [ ! -e "$game/game/visits.txt" ]
  check $? "with the game folder read-only, the log and save go to %APPDATA%\\savegame"
fi

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
