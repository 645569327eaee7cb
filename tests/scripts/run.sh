#!/usr/bin/env bash
# Runs one Lua test game headless with the real binary and checks the outcome.
# Usage: run.sh EMBER SCRIPT.lua WORKDIR
# Directives in the script's leading comment lines:
#   -- frames: N      frames to run (default 3)
#   -- exit: S        expected exit status (default 0)
#   -- log: TEXT      log.txt has a line containing TEXT (in the order given)
#   -- nolog: TEXT    no line of log.txt contains TEXT
#   -- fixture: DIR   copy tests/fixtures/DIR/* into the game folder
#   -- env: NAME=VAL  environment for the run
#   -- args: ...      extra command-line arguments
#   -- as: NAME       copy the test under NAME instead of "script"
#   -- luajit: only   run only when the binary's interpreter is LuaJIT; with
#                     PUC Lua 5.1 the test is skipped (status 77)
#   -- paced          wait for the frame rate as a real run does; without it the
#                     game runs --unpaced (no waiting, clocks moved by the frames)
set -u
ember=$1; script=$2; work=$3
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/../fixtures

rm -rf "$work"; mkdir -p "$work"
# registry.lua: every global the binary registers, in order, for tests that
# walk the live API (extensions included).
{ echo "return {"; "$ember" --api | sed -n 's/^| `\([A-Za-z_0-9]*\)` |.*/  "\1",/p'; echo "}"; } > "$work/registry.lua"
as=$(sed -n 's/^-- as: //p' "$script" | head -n 1)
cp "$script" "$work/${as:-script}"

frames=3; want_exit=0; logs=(); nologs=(); envs=(); args=(); luajit_only=0; pacing=--unpaced
while IFS= read -r line; do
  case "$line" in
    "-- frames: "*) frames=${line#-- frames: } ;;
    "-- exit: "*) want_exit=${line#-- exit: } ;;
    "-- log: "*) logs+=("${line#-- log: }") ;;
    "-- nolog: "*) nologs+=("${line#-- nolog: }") ;;
    "-- fixture: "*) cp -r "$fixtures/${line#-- fixture: }/." "$work/" ;;
    "-- env: "*) envs+=("${line#-- env: }") ;;
    "-- as: "*) ;;
    "-- luajit: only") luajit_only=1 ;;
    "-- paced") pacing= ;;
    "-- args: "*) read -r -a more <<< "${line#-- args: }"; args+=("${more[@]}") ;;
    --*) ;;
    *) break ;;
  esac
done < "$script"

# The interpreter shows in its dialect: only LuaJIT reads goto.
if [ $luajit_only = 1 ]; then
  probe=$work.probe
  rm -rf "$probe"; mkdir -p "$probe"
  echo 'log(loadstring("goto l ::l::") and "interpreter: LuaJIT" or "interpreter: Lua 5.1")' > "$probe/script"
  "$ember" --headless --frames 1 "$probe" > /dev/null 2>&1
  if ! grep -q -F "interpreter: LuaJIT" "$probe/log.txt" 2>/dev/null; then
    echo "SKIP: a test of LuaJIT alone"; exit 77
  fi
fi

env "${envs[@]}" "$ember" --headless --frames "$frames" $pacing "${args[@]}" "$work" > "$work/stdout.txt" 2> "$work/stderr.txt"
status=$?
fail=0
if [ "$status" != "$want_exit" ]; then
  echo "FAIL: exit status $status, expected $want_exit"; fail=1
fi
# Ordered search of the expected lines.
pos=0
for want in "${logs[@]}"; do
  n=$(tail -n +"$((pos + 1))" "$work/log.txt" 2>/dev/null | grep -n -F -m1 -- "$want" | cut -d: -f1)
  if [ -z "$n" ]; then echo "FAIL: log line not found (in order): $want"; fail=1; break; fi
  pos=$((pos + n))
done
for bad in "${nologs[@]}"; do
  if grep -q -F -- "$bad" "$work/log.txt" 2>/dev/null; then echo "FAIL: unexpected log line: $bad"; fail=1; fi
done
if [ $fail -ne 0 ]; then
  echo "---- log.txt"; cat "$work/log.txt" 2>/dev/null | tail -n 60
  echo "---- stderr"; tail -n 20 "$work/stderr.txt"
fi
exit $fail
