#!/usr/bin/env bash
# Things planted beside a GIF's name never take part in saving it: a link is
# never followed and a pipe never waited on. Each run ends on its own, the
# file outside stays as it was, the plant stays in place and the GIF is saved.
set -u
ember=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0

# Each row: how the GIF is asked for | what is planted | at which name.
rows=(
  "--gif|link|run.gif.part"
  "--gif|pipe|run.gif.part"
  "--gif|link|run.gif"
  "recgif|link|run.gif.part"
  "recgif|pipe|run.gif.part"
)
for row in "${rows[@]}"; do
  IFS='|' read -r how plant name <<< "$row"
  label="$how, $plant at $name"
  rm -rf "$dir/game" "$dir/outside.txt"
  mkdir "$dir/game"
  printf 'precious\n' > "$dir/outside.txt"
  case $plant in
    link) ln -s "$dir/outside.txt" "$dir/game/$name" ;;
    pipe) mkfifo "$dir/game/$name" ;;
  esac
  args=()
  if [ "$how" = --gif ]; then
    echo 'function _draw() cls(t() * 50 % 16) end' > "$dir/game/script"
    args=(--gif run.gif)
  else
    echo 'function _init() recgif("run.gif", 1) end function _draw() cls(t() * 50 % 16) end' > "$dir/game/script"
  fi
  timeout 30 "$ember" --headless --frames 5 "${args[@]}" "$dir/game" > "$dir/out.txt" 2>&1
  status=$?
  [ $status = 0 ] || { echo "FAIL ($label): status $status"; fail=1; }
  printf 'precious\n' | cmp -s - "$dir/outside.txt" || { echo "FAIL ($label): the file outside was changed"; fail=1; }
  [ ! -L "$dir/game/run.gif" ] && [ "$(head -c 6 "$dir/game/run.gif" 2>/dev/null)" = GIF89a ] ||
    { echo "FAIL ($label): run.gif is not a GIF of its own"; fail=1; }
  grep -q -F "Saved GIF at run.gif" "$dir/out.txt" || { echo "FAIL ($label): no saved line"; fail=1; }
  if [ "$name" != run.gif ]; then
    case $plant in
      link) [ -L "$dir/game/$name" ] || { echo "FAIL ($label): the link was moved"; fail=1; } ;;
      pipe) [ -p "$dir/game/$name" ] || { echo "FAIL ($label): the pipe was replaced"; fail=1; } ;;
    esac
  fi
  ls "$dir"/game/*.tmp~* > /dev/null 2>&1 && { echo "FAIL ($label): a temporary file was left"; fail=1; }
done

[ $fail = 0 ] && echo ok
exit $fail
