#!/usr/bin/env bash
# Soak run: the soak game for FRAMES frames headless with no frame limit, then
# a shorter run under valgrind's memcheck, then RELOADS restarts of a small
# game in the development loop.
set -eu
ember=$(realpath "$1"); frames=${2:-100000}; vframes=${3:-300}; reloads=${4:-200}
here=$(dirname "$0")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Restarts of a small game by the development loop, one per save of its
# script: from the 10th on, resident memory must stay within 2 MiB and no
# descriptor may be left open.
reload_soak() {
  local game="$dir/reload" out="$dir/reload.txt" pid i rss fds rss10=0 fds10=0
  mkdir -p "$game/sfx"
  cp "$here/soak/reload/script" "$game/script"
  cp "$here/soak/sfx/0.wav" "$game/sfx/"
  "$ember" --dev --headless "$game" > "$out" 2>&1 &
  pid=$!
  # Waits (30 s at most) until the output holds `want` lines containing `text`.
  seen() {
    local text=$1 want=$2 tries=0
    until [ "$(grep -cF "$text" "$out")" -ge "$want" ]; do
      kill -0 "$pid" 2> /dev/null && [ $((tries += 1)) -le 600 ] || return 1
      sleep 0.05
    done
  }
  sample() {
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
    fds=$(ls "/proc/$pid/fd" | wc -l)
  }
  seen "reload soak: ready" 1 || { echo "reload soak: the game did not start"; kill "$pid" 2> /dev/null; return 1; }
  for i in $(seq 1 "$reloads"); do
    echo "-- saved $i" >> "$game/script"
    if ! seen "Reloading the game" "$i" || ! seen "reload soak: ready" $((i + 1)); then
      echo "reload soak: no restart after save $i"
      kill "$pid" 2> /dev/null
      return 1
    fi
    if [ "$i" = 10 ]; then sample; rss10=$rss; fds10=$fds; fi
  done
  sample
  kill -TERM "$pid"
  wait "$pid" || true
  local growth=$((rss - rss10)) extra=$((fds - fds10)) verdict=pass
  [ "$growth" -le 2048 ] && [ "$extra" -le 0 ] || verdict=FAIL
  echo "reload soak: $verdict: VmRSS $rss10 kB at reload 10, $rss kB at reload $reloads" \
       "(growth $growth kB, limit 2048 kB); descriptors $fds10 -> $fds ($extra extra, limit 0)"
  grep -q '^ERR\|^ABORT' "$out" && { echo "reload soak: errors in the output:"; grep '^ERR\|^ABORT' "$out" | sort | uniq -c | head; }
  [ "$verdict" = pass ]
}

if [ "$frames" -gt 0 ]; then
  cp -r "$here/soak/." "$dir/"
  rm -rf "$dir/reload"
  echo "{frames = $frames}" > "$dir/config.txt"
  start=$(date +%s)
  "$ember" --headless "$dir" > /dev/null
  echo "soak: $(grep SOAK "$dir/log.txt" | sed 's/^  \. //') in $(( $(date +%s) - start )) s"
  grep -q 'ERR\|ABORT' "$dir/log.txt" && { echo "soak: errors in the log:"; grep 'ERR\|ABORT' "$dir/log.txt" | sort | uniq -c | head; }
  echo "{frames = $vframes}" > "$dir/config.txt"
  valgrind --error-exitcode=9 --leak-check=full --errors-for-leak-kinds=definite \
    --suppressions="$here/soak/valgrind.supp" "$ember" --headless "$dir" > /dev/null 2> "$dir/valgrind.txt" \
    && echo "valgrind: no errors, no definite leaks ($vframes frames)" \
    || { echo "valgrind found problems:"; grep -E 'ERROR SUMMARY|definitely' "$dir/valgrind.txt"; exit 1; }
  grep -E 'ERROR SUMMARY|definitely lost|indirectly lost' "$dir/valgrind.txt"
fi
if [ "$reloads" -gt 0 ]; then reload_soak; fi
