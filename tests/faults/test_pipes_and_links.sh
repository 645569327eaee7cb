#!/usr/bin/env bash
# Named pipes in place of the game's files never stop the engine, and a log
# file that is a symbolic link never empties the file it points to: each run
# ends on its own with the matching line on standard output.
set -u
ember=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0

# Runs the game folder for a few frames; a run stuck on a pipe is killed.
# Options after the label go to the engine.
run() {
  local label=$1
  shift
  out=$(timeout 30 "$ember" --headless --frames 3 "$@" "$dir/game" 2>/dev/null)
  status=$?
  [ $status = 0 ] || { echo "FAIL ($label): status $status"; fail=1; }
}
expect() {
  echo "$out" | grep -q -F -- "$2" || { echo "FAIL ($1): no line: $2"; fail=1; }
}

# log.txt, config.txt and the script itself are pipes.
mkdir "$dir/game"
mkfifo "$dir/game/log.txt" "$dir/game/config.txt" "$dir/game/script"
run "pipes as game files"
expect "pipes as game files" " !! Couldn't create log file: log.txt is not a regular file; logging to standard output only."
expect "pipes as game files" " !! Could not open file 'config.txt'."
expect "pipes as game files" "ERR cannot read script: not a regular file"
expect "pipes as game files" "All systems shut down."
# A recording checksums the script and config.txt: never by waiting on them.
run "pipes as game files, recorded" --record "$dir/play.rec"
expect "pipes as game files, recorded" "All systems shut down."

# The script meets pipes through every call that reads or writes a file.
rm -rf "$dir/game"; mkdir "$dir/game"
mkfifo "$dir/game/pipe" "$dir/game/pipe.png" "$dir/game/shot.png"
cat > "$dir/game/script" <<'EOF'
function _init()
  log("read [" .. file("pipe") .. "]")
  file("pipe", "data")
  palette("pipe.png")
  newsrf("pipe.png")
  newfnt("pipe.png", "A")
  srfshot(1, "shot")
end
EOF
run "pipes through script calls"
expect "pipes through script calls" " !! Could not open file 'pipe'."
expect "pipes through script calls" "  . read []"
expect "pipes through script calls" "ERR Could not create file 'pipe'."
expect "pipes through script calls" "ERR Can't load pipe.png for palette generation: failed to open file for reading"
n=$(echo "$out" | grep -c -F -x "ERR Can't load pipe.png: failed to open file for reading")
[ "$n" = 2 ] || { echo "FAIL (pipes through script calls): newsrf and newfnt gave $n load errors"; fail=1; }
expect "pipes through script calls" " !! Couldn't save srfshot: not a regular file"
[ -p "$dir/game/pipe" ] && [ -p "$dir/game/shot.png" ] || { echo "FAIL: a pipe was replaced"; fail=1; }

# Sounds in the game's sfx and music folders are pipes.
rm -rf "$dir/game"; mkdir -p "$dir/game/sfx" "$dir/game/music"
mkfifo "$dir/game/sfx/1.wav" "$dir/game/music/2.ogg"
echo 'function _init() log("running") end' > "$dir/game/script"
run "pipes as sounds"
expect "pipes as sounds" "  . running"
echo "$out" | grep -q -F "sfx/1.wav" && { echo "FAIL (pipes as sounds): a pipe was taken for an effect"; fail=1; }

# log.txt links to a file outside the game folder.
rm -rf "$dir/game"; mkdir "$dir/game"
printf 'precious\n' > "$dir/outside.txt"
ln -s "$dir/outside.txt" "$dir/game/log.txt"
echo 'function _init() log("running") end' > "$dir/game/script"
run "linked log"
expect "linked log" " !! Couldn't create log file: log.txt is a symbolic link; logging to standard output only."
expect "linked log" "  . running"
[ "$(cat "$dir/outside.txt")" = precious ] || { echo "FAIL: the linked file was changed"; fail=1; }
[ -L "$dir/game/log.txt" ] || { echo "FAIL: the link was replaced"; fail=1; }

[ $fail = 0 ] && echo ok
exit $fail
