#!/usr/bin/env bash
# File names beyond the ANSI code page and the plain path limit, under Wine: a
# packed game plays (its log proves it) unpacked into a folder with a Japanese
# name and into one whose path is over 260 characters, keeping its log and
# saves in its own folder; the game reads and writes files with non-ASCII names
# through file(), and ember.exe takes a game folder so named on its command line.
# usage: test_names.sh EMBER WINDOWS_DIR WORK
set -u
ember=$1; windows=$2; work=$3
[ -f "$windows/ember.exe" ] || { echo "skipped: no Windows build in $windows (make windows)"; exit 77; }
command -v wine >/dev/null || { echo "skipped: no wine"; exit 77; }
rm -rf "$work"; mkdir -p "$work"
export WINEPREFIX=$work/../wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
failed=0; passed=0
check() {  # OK WHAT
  if [ "$1" = 0 ]; then echo "ok   $2"; passed=$((passed + 1)); else echo "FAIL $2"; failed=$((failed + 1)); fi
}

# The game reads a file named in Japanese and writes one with an accent.
game=$work/names
mkdir -p "$game"
cat > "$game/script" <<'LUA'
function _init()
  log("read [" .. file("データ-é.txt") .. "]")
  log("wrote " .. tostring(file("書き-é.txt", "saved")))
end
function _draw() cls(1) end
LUA
"$ember" --pack --windows "$game" "$work/out" >/dev/null
check $? "--pack --windows writes the package"
printf '日本語の中身' > "$game/データ-é.txt"

played() {  # FOLDER WHAT: the package unpacked into FOLDER plays there, from FOLDER
  local folder=$1 what=$2
  mkdir -p "$folder"
  python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
    "$work/out/names-windows.zip" "$folder"
  cp "$game/データ-é.txt" "$folder/names/game/"
  (cd "$folder" && timeout 300 wine names/names.exe --headless --frames 5 > "$work/wine.txt" 2>&1)
  check $? "$what: the package ends with status 0"
  local log=$folder/names/game/log.txt
  grep -q 'read \[日本語の中身\]' "$log" 2>/dev/null && grep -q 'wrote true' "$log" &&
    [ "$(cat "$folder/names/game/書き-é.txt" 2>/dev/null)" = saved ]
  check $? "$what: the game plays, reads and writes files with non-ASCII names in its own folder"
}

played "$work/ゲームのフォルダ" "a folder named in Japanese"
deep=$work/deep
while [ ${#deep} -lt 270 ]; do deep=$deep/a-folder-with-a-long-name-to-pass-the-limit; done
played "$deep" "a path of ${#deep} characters"

# ember.exe given a game folder named in Japanese on its command line.
folder=$work/遊び
cp -r "$game" "$folder"
rm -f "$folder/書き-é.txt"
timeout 300 wine "$windows/ember.exe" --headless --frames 5 "$folder" > "$work/wine.txt" 2>&1
check $? "ember.exe with a game folder named in Japanese ends with status 0"
grep -q 'read \[日本語の中身\]' "$folder/log.txt" 2>/dev/null
check $? "and plays that game"

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
