#!/usr/bin/env bash
# Runs the micro-benchmarks.
set -eu
build=$1
if [ -x "$build/bench/ember_bench" ]; then
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$build/bench/ember_bench"
fi
