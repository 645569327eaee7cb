#!/usr/bin/env bash
# Soak run: the soak game for FRAMES frames headless with no frame limit, then
# a shorter run under valgrind's memcheck.
set -eu
ember=$(realpath "$1"); frames=${2:-100000}; vframes=${3:-300}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp -r "$(dirname "$0")/soak/." "$dir/"
echo "{frames = $frames}" > "$dir/config.txt"
start=$(date +%s)
"$ember" --headless "$dir" > /dev/null
echo "soak: $(grep SOAK "$dir/log.txt" | sed 's/^  \. //') in $(( $(date +%s) - start )) s"
grep -q 'ERR\|ABORT' "$dir/log.txt" && { echo "soak: errors in the log:"; grep 'ERR\|ABORT' "$dir/log.txt" | sort | uniq -c | head; }
echo "{frames = $vframes}" > "$dir/config.txt"
valgrind --error-exitcode=9 --leak-check=full --errors-for-leak-kinds=definite \
  --suppressions="$(dirname "$0")/soak/valgrind.supp" "$ember" --headless "$dir" > /dev/null 2> "$dir/valgrind.txt" \
  && echo "valgrind: no errors, no definite leaks ($vframes frames)" \
  || { echo "valgrind found problems:"; grep -E 'ERROR SUMMARY|definitely' "$dir/valgrind.txt"; exit 1; }
grep -E 'ERROR SUMMARY|definitely lost|indirectly lost' "$dir/valgrind.txt"
