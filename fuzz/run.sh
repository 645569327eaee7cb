#!/usr/bin/env bash
# Runs libFuzzer targets for a bounded time each, one after another.
#   fuzz/run.sh BUILD_DIR SECONDS [TARGET...]    (default: every target)
# Each target starts from its checked-in corpus (fuzz/corpus/<target>, never
# written to); inputs it discovers go to BUILD_DIR/fuzz-run/<target>/, and
# crashes, hangs, leaks and sanitizer reports to BUILD_DIR/findings/<target>/.
# Exits 1 when any target found something.
set -uo pipefail

build=$(cd "$1" && pwd)
seconds=$2
shift 2
src=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
# Every fuzz_<target>.cpp is a target.
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$src"/fuzz_*.cpp; do t=${f##*/fuzz_}; targets+=("${t%.cpp}"); done
fi

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# Some engine operations try huge allocations on purpose and handle failure.
# Allocations past 2 GiB fail at once instead of AddressSanitizer poisoning
# shadow memory for them (a 60-byte PNG header can ask LodePNG for 17 GB,
# which glibc maps lazily but AddressSanitizer touches an eighth of).
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1:max_allocation_size_mb=2048:detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

failed=()
for t in "${targets[@]}"; do
  bin=$build/fuzz/fuzz_$t
  if [ ! -x "$bin" ]; then
    echo "fuzz: no binary $bin" >&2
    failed+=("$t")
    continue
  fi
  work=$build/fuzz-run/$t
  findings=$build/findings/$t
  mkdir -p "$work/corpus" "$findings"
  dict=()
  case $t in png_*) dict=(-dict="$src/png.dict") ;; esac
  before=$(ls "$findings" | wc -l)
  echo "fuzz: $t for ${seconds}s"
  # The engine keeps global registries on purpose: no leak detection.
  # Standard output (the engine's log) is closed.
  (cd "$work" && "$bin" "$work/corpus" "$src/corpus/$t" "${dict[@]}" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -detect_leaks=0 \
      -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$findings/" 2> "$work/fuzz.log")
  status=$?
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/fuzz.log" | sed "s/^/  /"
  if [ $status -ne 0 ] || [ "$(ls "$findings" | wc -l)" -ne "$before" ]; then
    echo "fuzz: $t FOUND something (exit $status): see $findings and $work/fuzz.log" >&2
    grep -m3 -E 'ERROR|runtime error|check failed|raised a script error' "$work/fuzz.log" | sed "s/^/  /" >&2
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: findings in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: nothing found"
