#!/usr/bin/env bash
# A package of breakout runs from an empty folder with every bundled library
# taken from the package (as the dynamic loader reports it); a game's
# game.txt names the package and titles its window; what a game maker's runs
# leave in the folder is not shipped; packing refuses what it must not touch.
# Usage: test_package.sh EMBER SOURCE_DIR WORK_DIR
set -u
ember=$1; src=$2; work=$3
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$work"; mkdir -p "$work"
unset LD_LIBRARY_PATH LD_PRELOAD
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy

# ---- breakout, unpacked where nothing else is ----------------------------------------
"$ember" --pack "$src/examples/breakout" "$work/out" > "$work/pack.out" 2>&1 || { cat "$work/pack.out"; fail "packing breakout"; }
archive=$work/out/breakout-linux-x86_64.tar.gz
[ -f "$archive" ] || fail "no archive"
size=$(stat -c %s "$archive")
[ "$size" -le 15000000 ] || fail "the archive has $size bytes, more than 15 MB"

mkdir "$work/player"
tar -xzf "$archive" -C "$work/player" || fail "unpacking"
pkg=$work/player/breakout
[ -x "$pkg/breakout" ] || fail "no launcher named breakout"
[ -f "$pkg/game/script" ] || fail "no game script"
ls "$pkg/lib" | grep -q '^libSDL2-2.0.so' || fail "SDL2 is not bundled"
ls "$pkg/lib" | grep -Eq '^lib(luajit|lua5\.1)' || fail "the Lua interpreter is not bundled"
ls "$pkg/lib" | grep -q '^libc.so' && fail "the C library is bundled"
ls "$pkg/lib" | grep -q '^libX11' && fail "the X11 library is bundled"
grep -q ': unknown$' "$pkg/licences/libraries.txt" && fail "a library without its licence: $(grep ': unknown$' "$pkg/licences/libraries.txt")"
for lib in "$pkg"/lib/*; do
  grep -q "^$(basename "$lib"): " "$pkg/licences/libraries.txt" || fail "$(basename "$lib") missing from the licence list"
done
[ "$(find "$pkg/licences" -name copyright | wc -l)" -gt 0 ] || fail "no copyright files"

(cd / && LD_DEBUG=libs "$pkg/breakout" --headless --frames 100 > "$work/run.out" 2> "$work/run.err")
status=$?
[ $status = 0 ] || { tail -20 "$work/run.out"; fail "the packaged game ended with status $status"; }
grep -q "Writing to $pkg/game/log.txt" "$pkg/game/log.txt" || fail "the log is not beside the game, or does not say where it is"
grep -q "Application ran for" "$pkg/game/log.txt" || fail "the game did not run to its end"
for lib in "$pkg"/lib/*; do
  name=$(basename "$lib")
  grep -q "calling init: $pkg/lib/$name\$" "$work/run.err" || fail "$name was not loaded from the package"
  other=$(grep "calling init: .*/$name\$" "$work/run.err" | grep -v "calling init: $pkg/lib/")
  [ -z "$other" ] && continue
  fail "$name was loaded from the system: $other"
done

# A package whose game has lost its script says so and ends with status 1,
# never playing an empty screen.
mv "$pkg/game/script" "$work/script.away"
(cd / && "$pkg/breakout" --headless --frames 5 > "$work/run.out" 2>&1); status=$?
mv "$work/script.away" "$pkg/game/script"
[ $status = 1 ] || fail "a package without its script ended with status $status"
grep -q "this package's game is missing" "$work/run.out" || fail "a package without its script said: $(cat "$work/run.out")"

# ---- a game with game.txt, and the leftovers of the game maker's runs ------------------
game=$work/cats
mkdir -p "$game/art" "$game/captures" "$game/.git"
cat > "$game/script" <<'EOF'
function _init()
  log("title: " .. winspec("title"))
  file("save.txt", "level 3")
  log("read back: " .. file("save.txt"))
end
EOF
printf 'name = Space Cats!\ntitle = Cats in Space\nicon = art/icon.png\n' > "$game/game.txt"
cp "$src/tests/fixtures/golden_breakout.png" "$game/art/icon.png"
mkdir -p "$game/exports"
for f in log.txt captures/cats-1.gif .git/HEAD "save.txt.tmp~abcdefgh" .ember-edit-recovery .ember-edit-recovery.bak \
         .ember-edit-lock sounds.lua.bak exports/sound0.wav; do echo x > "$game/$f"; done
mkfifo "$game/pipe"

"$ember" --pack "$game" "$work/out" > "$work/pack2.out" 2>&1 || { cat "$work/pack2.out"; fail "packing the cats"; }
cats=$work/out/Space-Cats
[ -x "$cats/Space-Cats" ] || fail "the launcher is not named after game.txt's name"
[ -f "$work/out/Space-Cats-linux-x86_64.tar.gz" ] || fail "the archive is not named after game.txt's name"
shipped=$(cd "$cats/game" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$shipped" = "./art ./art/icon.png ./game.txt ./script " ] || fail "shipped game files: $shipped"
grep -q "pipe" "$work/pack2.out" || fail "the left-out pipe is not named"

"$cats/Space-Cats" --headless --frames 2 > /dev/null 2>&1 || fail "the cats did not run"
grep -q "title: Cats in Space" "$cats/game/log.txt" || fail "the window title is not game.txt's"
grep -q "read back: level 3" "$cats/game/log.txt" || fail "file() did not read back its save"
[ "$(cat "$cats/game/save.txt")" = "level 3" ] || fail "the save is not beside the game"
grep -q "icon" "$cats/game/log.txt" && fail "a good icon was reported: $(grep icon "$cats/game/log.txt")"

"$cats/Space-Cats" --headless --frames 1 "$game" > /dev/null 2>&1; [ $? = 2 ] || fail "a package ran another game folder"

# A bad icon is one warning; the game runs on.
echo "not a png" > "$cats/game/art/icon.png"
"$cats/Space-Cats" --headless --frames 1 > /dev/null 2>&1 || fail "a bad icon stopped the game"
grep -q " !! Could not use 'art/icon.png' as the window icon" "$cats/game/log.txt" || fail "no warning for a bad icon"

# Packing again replaces the old package; a folder that is not one is never replaced.
"$ember" --pack "$game" "$work/out" > /dev/null 2>&1 || fail "packing again"
[ -f "$cats/game/log.txt" ] && fail "packing again kept the old package's files"
mkdir -p "$work/busy/Space-Cats"; echo mine > "$work/busy/Space-Cats/mine.txt"
"$ember" --pack "$game" "$work/busy" > /dev/null 2>&1 && fail "packed over a folder that is not a package"
[ "$(cat "$work/busy/Space-Cats/mine.txt")" = mine ] || fail "a folder in the way was changed"
"$ember" --pack "$work/busy" "$work/out" > /dev/null 2>&1 && fail "packed a folder without a script"

# ---- names the package has no room for, links out of the game, a planted link -------------
# A game named like the package's game folder, or with no ASCII letters, packs
# and runs under a name of its own and keeps its title; a link leading out of
# the game folder is not shipped; a link planted where the archive is written
# is never written through.
echo "not the game's" > "$work/secret.txt"
echo "victim" > "$work/victim.txt"
i=0
for title in game 日本; do
  i=$((i + 1)); g=$work/named$i; out=$work/named-out$i
  mkdir -p "$g" "$out"
  echo 'function _init() log("title: " .. winspec("title")) end' > "$g/script"
  echo "name = $title" > "$g/game.txt"
  ln -s "$work/secret.txt" "$g/secret.txt"
  ln -s script "$g/script-link"
  [ $title = game ] && ln -s "$work/victim.txt" "$out/play-game-linux-x86_64.tar.gz.partial~"
  "$ember" --pack "$g" "$out" > "$work/pack$i.out" 2>&1 || { cat "$work/pack$i.out"; fail "packing the game named $title"; }
  pkg=$(find "$out" -mindepth 1 -maxdepth 1 -type d)
  name=$(basename "$pkg")
  case $title in
    game) [ "$name" = play-game ] || fail "the game named game was packed as '$name'" ;;
    *) echo "$name" | grep -qx 'game-[0-9a-f]\{8\}' || fail "the game named $title was packed as '$name'" ;;
  esac
  [ -x "$pkg/$name" ] && [ -f "$pkg/game/script" ] || fail "$title: no launcher or no game in the package"
  tar -tzf "$out/$name-linux-x86_64.tar.gz" > /dev/null || fail "$title: the archive does not unpack"
  "$pkg/$name" --headless --frames 1 > /dev/null 2>&1 || fail "the game named $title did not run"
  grep -q "title: $title\$" "$pkg/game/log.txt" || fail "the game named $title lost its title"
  [ -e "$pkg/game/secret.txt" ] && fail "$title: a link leading out of the game folder was shipped"
  grep -q "'secret.txt' is a link to a file outside the game folder" "$work/pack$i.out" || fail "$title: the left-out link is not named"
  [ -f "$pkg/game/script-link" ] || fail "$title: a link inside the game folder was not shipped"
done
[ "$(cat "$work/victim.txt")" = victim ] || fail "the archive was written through a planted link"

# ---- a game folder the player may not write ------------------------------------------------
# Every write by a relative path goes to the player's data folder, sub-folders
# of the game included; the package stays as it was.
g=$work/saver
mkdir -p "$g/saves"
cat > "$g/script" <<'EOF'
function _update()
  file("saves/slot1.txt", "level 3")
  srfshot(1, "saves/screen")
  screenshot()
  require_exit()
end
EOF
"$ember" --pack "$g" "$work/saver-out" > /dev/null 2>&1 || fail "packing the saver"
pkg=$work/saver-out/saver
before=$(cd "$pkg/game" && find . | sort)
run=("$pkg/saver" --headless --record play.rec --screenshot end.png)
export XDG_DATA_HOME=$work/xdg
if [ "$(id -u)" != 0 ]; then
  chmod -R a-w "$pkg/game"; "${run[@]}" > /dev/null 2>&1; status=$?; chmod -R u+w "$pkg/game"
elif unshare -rm true 2> /dev/null; then
  unshare -rm sh -c 'mount --bind -o ro "$1" "$1" && shift && exec "$@"' sh "$pkg/game" "${run[@]}" > /dev/null 2>&1
  status=$?
else
  status=skip
fi
unset XDG_DATA_HOME
if [ "$status" = skip ]; then
  echo "(a read-only game folder not tried: running as root without mount namespaces)"
else
  [ "$status" = 0 ] || fail "the saver in a read-only folder ended with status $status"
  data=$work/xdg/saver
  for f in log.txt saves/slot1.txt saves/screen.png play.rec end.png; do
    [ -f "$data/$f" ] || fail "the saver's $f is not in the data folder: $(cd "$data" && find . | sort | tr '\n' ' ')"
  done
  ls "$data/captures/"*.png > /dev/null 2>&1 || fail "the saver's screenshot() is not in the data folder"
  [ "$(cd "$pkg/game" && find . | sort)" = "$before" ] || fail "the read-only game folder changed"
fi

# ---- the web packer from the command line ---------------------------------------------------
# (its page, archives, warnings and refusals are checked in test_pack.cpp)
web=$work/web-engine
mkdir -p "$web"
for f in ember.js ember.wasm; do echo "$f" > "$web/$f"; done
echo '<title>{{TITLE}}</title>{{ICON}}' > "$web/index.html"
EMBER_WEB_DIR=$web "$ember" --pack --web "$game" "$work/web-out" > "$work/web.out" 2>&1 || { cat "$work/web.out"; fail "packing the cats for the web"; }
grep -q "^Packed 'Cats in Space' for the web: $work/web-out/Space-Cats-web/ and $work/web-out/Space-Cats-web.zip (" "$work/web.out" || fail "the web packer said: $(cat "$work/web.out")"
[ "$(tar -tf "$work/web-out/Space-Cats-web/game.tar" | tr '\n' ' ')" = "./ ./art/ ./art/icon.png ./game.txt ./script " ] || fail "the web game.tar holds: $(tar -tf "$work/web-out/Space-Cats-web/game.tar")"
[ "$(cat "$work/web-out/Space-Cats-web/index.html")" = '<title>Cats in Space</title><link rel="icon" href="icon.png">' ] || fail "the web page: $(cat "$work/web-out/Space-Cats-web/index.html")"
EMBER_WEB_DIR=$web "$ember" --pack --web "$game" > /dev/null 2>&1; [ $? = 2 ] || fail "--pack --web without OUT_DIR"

# ---- plain runs keep the engine's title unless game.txt gives one ------------------------
mkdir -p "$work/plain"
echo 'function _init() log("title: " .. winspec("title")) end' > "$work/plain/script"
"$ember" --headless --frames 1 "$work/plain" > /dev/null 2>&1
grep -q "title: EMBER$" "$work/plain/log.txt" || fail "a folder without game.txt is not titled EMBER"
grep -q "Writing to log.txt$" "$work/plain/log.txt" || fail "a plain run's log moved"
echo 'name = Plain Game' > "$work/plain/game.txt"
"$ember" --headless --frames 1 "$work/plain" > /dev/null 2>&1
grep -q "title: Plain Game$" "$work/plain/log.txt" || fail "game.txt's name is not the title"
echo ok
