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

# The checks mostly wait on frame pacing: a few run at once, each writing its
# output and status into the work folder.
slots=$(( $(nproc 2>/dev/null || echo 2) * 2 ))
names=()
while IFS=$'\t' read -r -a argv; do
  name=${argv[0]}; cmd=("${argv[@]:1}")
  for i in "${!cmd[@]}"; do
    case "${cmd[$i]}" in
      EMBER) cmd[$i]=$build/ember ;;
      WORK) cmd[$i]=$work/$name ;;
    esac
  done
  while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do wait -n; done
  ( timeout 300 "${cmd[@]}" < /dev/null > "$work/$name.out" 2>&1; echo $? > "$work/$name.status" ) &
  names+=("$name")
done < "$checks"
wait

passed=0; skipped=(); failed=()
for name in "${names[@]}"; do
  case $(cat "$work/$name.status") in
    0) passed=$((passed + 1)) ;;
    77) skipped+=("$name") ;;
    *) failed+=("$name"); echo "---- $name"; tail -n 40 "$work/$name.out" ;;
  esac
done

echo "PUC Lua 5.1: $passed passed, ${#skipped[@]} skipped (${skipped[*]:-none}), ${#failed[@]} failed (${failed[*]:-none})"
[ ${#failed[@]} -eq 0 ]
