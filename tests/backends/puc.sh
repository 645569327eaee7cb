#!/usr/bin/env bash
# Builds the host program with PUC Lua 5.1 and runs with it the checks the
# suite runs under both interpreters: script games, example pictures and long
# runs, the API reference. A game that uses LuaJIT's extensions of the
# language (goto, \x escapes, arguments to xpcall) fails here.
# usage: puc.sh SOURCE_DIR BUILD_DIR CHECKS WORKDIR [CMAKE_ARGS...]
#   CHECKS   one check a line, tab-separated: its name, then its command, with
#            EMBER standing for the host program and WORK for a scratch folder
# Exits 0 when every check passes or is skipped (status 77).
set -u
src=$1; build=$2; checks=$3; work=$4; shift 4

rm -rf "$work"; mkdir -p "$work"
if ! { cmake -S "$src" -B "$build" -DEMBER_LUA=puc -DEMBER_BUILD_TESTS=OFF -DEMBER_BUILD_BENCH=OFF "$@" &&
       cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target ember; } > "$work/build.log" 2>&1; then
  echo "FAIL: the PUC Lua build failed"; tail -n 40 "$work/build.log"
  exit 1
fi

passed=0; skipped=(); failed=()
while IFS=$'\t' read -r -a argv; do
  name=${argv[0]}; cmd=("${argv[@]:1}")
  for i in "${!cmd[@]}"; do
    case "${cmd[$i]}" in
      EMBER) cmd[$i]=$build/ember ;;
      WORK) cmd[$i]=$work/$name ;;
    esac
  done
  out=$(timeout 300 "${cmd[@]}" < /dev/null 2>&1)
  case $? in
    0) passed=$((passed + 1)) ;;
    77) skipped+=("$name") ;;
    *) failed+=("$name"); echo "---- $name"; printf '%s\n' "$out" | tail -n 40 ;;
  esac
done < "$checks"

echo "PUC Lua 5.1: $passed passed, ${#skipped[@]} skipped (${skipped[*]:-none}), ${#failed[@]} failed (${failed[*]:-none})"
[ ${#failed[@]} -eq 0 ]
