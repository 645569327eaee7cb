#!/bin/sh
# Every option `ember --help` prints is in the README's command-line block and
# in the guide's "The command line", so a new option cannot go undocumented.
# usage: check_options.sh EMBER SOURCE_DIR
ember=$1; src=$2
options=$("$ember" --help | sed -n 's/^  \(--[a-z-]*\( --[a-z-]*\)\{0,1\}\).*/\1/p')
[ -n "$options" ] || { echo "FAIL: --help printed no options"; exit 1; }
# The text of a section: from its heading to the next heading of its level or above.
section() { awk -v h="$2" '$0 == h { on = 1; print; next } on && /^##? / { exit } on' "$src/$1"; }
status=0
for doc in "README.md|## Command line" "docs/guide.md|## The command line"; do
  file=${doc%%|*}; heading=${doc#*|}
  text=$(section "$file" "$heading")
  [ -n "$text" ] || { echo "FAIL: $file has no section '$heading'"; status=1; continue; }
  for option in $(echo "$options" | tr ' ' '~'); do
    option=$(echo "$option" | tr '~' ' ')
    echo "$text" | grep -q -F -e "$option" || { echo "FAIL: $file's '$heading' does not mention $option"; status=1; }
  done
done
exit $status
