#!/usr/bin/env bash
# Files far larger than memory (sparse, 64 GiB) in every place the engine
# reads a whole file: each is refused from its size with one line, the call
# gives its neutral value, and the game runs on to an orderly end. Skipped
# where the filesystem cannot make such a file.
set -u
ember=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
huge() { truncate -s 64G "$1" 2>/dev/null; }
huge "$dir/probe" || { echo "skip: this filesystem makes no sparse 64 GiB file"; exit 77; }
rm -f "$dir/probe"
fail=0
expect() {  # log file, line
  grep -q -F -x -- "$2" "$1" || { echo "FAIL: no line: $2"; fail=1; }
}

# The host's own reads, and every global that reads a file whole.
game=$dir/game
mkdir -p "$game/music"
for f in config.txt gamecontrollerdb.txt icon.png big.txt big.png big.json; do huge "$game/$f"; done
printf 'icon = icon.png\n' > "$game/game.txt"
# A module's tag, then nothing for 64 GiB: its decoder would read it whole.
head -c 1080 /dev/zero > "$game/music/0.mod"; printf 'M.K.' >> "$game/music/0.mod"; huge "$game/music/0.mod"
cat > "$game/script" <<'LUA'
function _init()
  log("file: [" .. file("big.txt") .. "]")
  log("newsrf: [" .. newsrf("big.png") .. "]")
  log("palette: " .. palette("big.png"))
  log("newfnt: [" .. newfnt("big.png", "abc") .. "]")
  log("newmap: [" .. newmap("level", "big.json") .. "]")
  log("config: " .. tostring(config))
end
function _update() if frame_logged == nil then frame_logged = true log("the game runs on") end end
LUA
"$ember" --headless --frames 3 "$game" > "$dir/out.txt" 2>&1
status=$?
[ $status = 0 ] || { echo "FAIL: status $status"; fail=1; }
log=$game/log.txt
limit="larger than 1 GiB, the most the engine reads"
expect "$log" "ERR Could not read file 'config.txt': it is $limit."
expect "$log" "ERR Could not load controller mappings from gamecontrollerdb.txt: $limit"
expect "$log" " !! Could not use 'icon.png' as the window icon: the file is $limit."
expect "$log" "ERR Couldn't load music file \"music/0.mod\": $limit"
expect "$log" "ERR Could not read file 'big.txt': it is $limit."
expect "$log" "  . file: []"
expect "$log" "ERR Can't load big.png: the file is $limit"
[ "$(grep -c -F -x "ERR Can't load big.png: the file is $limit" "$log")" = 2 ] || { echo "FAIL: newsrf and newfnt each log once"; fail=1; }
expect "$log" "  . newsrf: []"
expect "$log" "ERR Can't load big.png for palette generation: the file is $limit"
expect "$log" "  . palette: 0"
expect "$log" "  . newfnt: []"
expect "$log" "ERR Can't load map 'big.json': the file is $limit."
expect "$log" "  . newmap: []"
expect "$log" "  . config: nil"
expect "$log" "  . the game runs on"
expect "$log" "  . All systems shut down."
grep -q "C++ exception\|bad_alloc" "$log" "$dir/out.txt" && { echo "FAIL: an exception escaped"; fail=1; }

# The script itself.
rm -f "$game/script"; huge "$game/script"
"$ember" --headless --frames 3 "$game" > "$dir/out.txt" 2>&1
status=$?
[ $status = 0 ] || { echo "FAIL: status $status with a huge script"; fail=1; }
expect "$log" "ERR cannot read script: $limit"
expect "$log" "  . All systems shut down."

# A recording to replay.
huge "$dir/big.rec"
"$ember" --headless --replay "$dir/big.rec" "$game" > "$dir/out.txt" 2>&1
status=$?
[ $status = 2 ] || { echo "FAIL: status $status replaying a huge recording"; fail=1; }
expect "$dir/out.txt" "ember: cannot replay: '$dir/big.rec' is larger than 256 MiB, more than any recording"

if [ $fail -ne 0 ]; then echo "---- log.txt"; tail -n 40 "$log"; echo "---- output"; tail -n 10 "$dir/out.txt"; exit 1; fi
echo ok
