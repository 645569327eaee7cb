#!/usr/bin/env bash
# Runs the micro-benchmarks and the script benchmarks and prints one table.
set -eu
exec python3 "$(dirname "$0")/bench.py" "$1"
