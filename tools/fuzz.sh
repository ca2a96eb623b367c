#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given seconds
# on its corpus in fuzz/corpus/NAME.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
ls fuzz/*.cpp >/dev/null 2>&1 || { echo "no fuzz targets"; exit 0; }
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVEL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "${JOBS:-$(nproc)}"
for src in fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  corpus=fuzz/corpus/$name
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "== fuzzing $name for ${seconds}s"
  (cd build-fuzz && ASAN_OPTIONS=detect_leaks=0 "./fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 "$work" 2>&1 | tail -n 15) 
  rm -rf "$work"
done
