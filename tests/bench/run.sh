#!/bin/sh
# Runs every benchmark executable built in BUILD_DIR/tests/bench and prints
# its table.
set -eu
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
dir="$1/tests/bench"
if [ ! -d "$dir" ]; then
  echo "no benchmarks in $dir (configure with -DRUZID_BENCH=ON)" >&2
  exit 1
fi
found=0
for exe in "$dir"/*; do
  if [ -f "$exe" ] && [ -x "$exe" ]; then
    found=1
    echo "== $(basename "$exe")"
    "$exe" --benchmark_counters_tabular=true
  fi
done
if [ "$found" -eq 0 ]; then
  echo "no benchmark executables in $dir" >&2
  exit 1
fi
