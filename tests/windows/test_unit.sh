#!/usr/bin/env bash
# The Windows build's unit tests under Wine (make windows builds them into
# build-windows/; tests/windows/CMakeLists.txt lists them).
# usage: test_unit.sh WINDOWS_BUILD
set -u
[ -f "$1/CTestTestfile.cmake" ] && [ -f "$1/ember.exe" ] || { echo "skipped: no Windows build in $1 (make windows)"; exit 77; }
command -v wine >/dev/null || { echo "skipped: no wine"; exit 77; }
cd "$1" && ctest --output-on-failure -j 2
