#!/usr/bin/env bash
# Builds the engine without threads (EMBER_THREADS=OFF) as a single-threaded
# target has it, with PUC Lua 5.1, and runs there the tests of what the
# threads did and what replaced them: the GIF encoder (now in slices on the
# game thread), the stuck-script guard (now a count hook) beside the
# development loop's own hook, and the development loop's folder watching.
# Only the programs those tests run are built.
# usage: threads_off.sh SOURCE_DIR BUILD_DIR [CMAKE_ARGS...]
set -u
src=$1; build=$2; shift 2
checks=(
  unit.test_capture unit.test_host unit.test_dev
  fault.test_stuck_script fault.test_slow_shutdown fault.test_signals fault.test_capture_outputs
  e2e.test_stuck_close e2e.test_dev_reload e2e.test_dev_own_writes e2e.test_dev_view e2e.test_capture_keys
  script.host_dev_runaway
)
mkdir -p "$build"
log=$build/build.log
if ! { cmake -S "$src" -B "$build" -DEMBER_LUA=puc -DEMBER_THREADS=OFF -DEMBER_BUILD_TESTS=ON \
         -DEMBER_BUILD_BENCH=OFF "$@" &&
       cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target ember test_capture test_host test_dev; } \
     > "$log" 2>&1; then
  echo "FAIL: the build without threads failed"; tail -n 40 "$log"
  exit 1
fi
# The window-closing helper exists where X11 is found; without it that test skips.
cmake --build "$build" --target wmclose >> "$log" 2>&1

regex="^($(IFS='|'; echo "${checks[*]}" | sed 's/\./\\./g'))\$"
found=$(cd "$build" && ctest -N -R "$regex" | grep -c '^ *Test *#')
if [ "$found" != "${#checks[@]}" ]; then
  echo "FAIL: $found of the ${#checks[@]} tests to run exist: ${checks[*]}"
  exit 1
fi
cd "$build" && ctest --output-on-failure -j 2 -R "$regex"
