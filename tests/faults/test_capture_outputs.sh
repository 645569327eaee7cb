#!/usr/bin/env bash
# --screenshot and --gif on the command line: saved at --capture-scale, and a
# run whose file cannot be saved ends with status 1 after its error line.
set -u
ember=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
mkdir "$dir/game" "$dir/afolder.gif"
# recgif in _init, and a screen that changes.
cat > "$dir/game/script" <<'EOF'
function _init() if config and config.rec then recgif("script.gif", 1) end end
function _draw() cls(t() * 50 % 16) end
EOF

# The width and height of a PNG (its header) or a GIF (its screen).
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3 * 256 + $4 "x" $7 * 256 + $8}'; }
gif_size() { od -An -tu1 -j6 -N4 "$1" | awk '{print $1 + $2 * 256 "x" $3 + $4 * 256}'; }

# Each row: the options | the status | a line of the log | the file | its size.
rows=(
  "--screenshot shot.png|0|Saved screenshot at shot.png|shot.png|128x128"
  "--screenshot shot.png --capture-scale 3|0|Saved screenshot at shot.png|shot.png|384x384"
  "--gif run.gif --capture-scale 2|0|Saved GIF at run.gif|run.gif|256x256"
  "--screenshot $dir/missing/shot.png|1|ERR Couldn't save screenshot at $dir/missing/shot.png: ||"
  "--gif $dir/missing/run.gif|1|ERR Couldn't save GIF at $dir/missing/run.gif: ||"
  "--gif $dir/afolder.gif|1|ERR Couldn't save GIF at $dir/afolder.gif: ||"
  "--frames 0 --gif run.gif|1|ERR Couldn't save GIF at run.gif: no frame was shown.||"
)
for row in "${rows[@]}"; do
  IFS='|' read -r opts want line file size <<< "$row"
  rm -f "$dir"/game/*.png "$dir"/game/*.gif "$dir/game/config.txt"
  read -r -a args <<< "$opts"
  timeout 60 "$ember" --headless --frames 5 "${args[@]}" "$dir/game" > "$dir/out.txt" 2>&1
  status=$?
  [ $status = "$want" ] || { echo "FAIL ($opts): status $status, expected $want"; fail=1; }
  grep -q -F -- "$line" "$dir/out.txt" || { echo "FAIL ($opts): no line: $line"; fail=1; }
  if [ -n "$file" ]; then
    case $file in
      *.png) got=$(png_size "$dir/game/$file") ;;
      *.gif) got=$(gif_size "$dir/game/$file") ;;
    esac
    [ "$got" = "$size" ] || { echo "FAIL ($opts): $file is $got, expected $size"; fail=1; }
  fi
done

# A script's recgif in _init and --gif both record, each its own file.
rm -f "$dir"/game/*.gif
echo '{ rec = true }' > "$dir/game/config.txt"
timeout 60 "$ember" --headless --frames 5 --gif run.gif "$dir/game" > "$dir/out.txt" 2>&1
status=$?
[ $status = 0 ] || { echo "FAIL (recgif and --gif): status $status"; fail=1; }
for f in script.gif run.gif; do
  grep -q -F "Saved GIF at $f" "$dir/out.txt" || { echo "FAIL (recgif and --gif): $f not saved"; fail=1; }
done
grep -q '^ERR ' "$dir/out.txt" && { echo "FAIL (recgif and --gif): an error was logged"; fail=1; }

[ $fail = 0 ] && echo ok
exit $fail
