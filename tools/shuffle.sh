#!/usr/bin/env bash
# Runs every GoogleTest program of a build once in one process, its cases
# shuffled, for each seed given (default 1 2 3): a case that only passes in
# a process of its own fails here.
# usage: tools/shuffle.sh BUILD_DIR [SEED ...]
set -euo pipefail
build=${1:?usage: tools/shuffle.sh BUILD_DIR [SEED ...]}
shift
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(1 2 3)
declare -A dirs=()
exe=""
while IFS= read -r line; do
  case "$line" in
    *"Test command: "*)
      exe=${line#*Test command: }
      exe=${exe%% *}
      ;;
    *"Working Directory: "*)
      [ -n "$exe" ] && dirs[$exe]=${line#*Working Directory: }
      exe=""
      ;;
  esac
done < <(cd "$build" && ctest -N -V)
[ ${#dirs[@]} -gt 0 ] || { echo "shuffle: no test programs in $build"; exit 1; }
failed=0
passed=0
for prog in $(printf '%s\n' "${!dirs[@]}" | sort); do
  for seed in "${seeds[@]}"; do
    log=$(mktemp)
    if (cd "${dirs[$prog]}" && "$prog" --gtest_shuffle --gtest_random_seed="$seed" >"$log" 2>&1); then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "shuffle: $(basename "$prog") failed with seed $seed:"
      grep -E '^\[  FAILED  \]' "$log" | sort -u | head -20
      # What each failure said, so a red run can be read from the log alone.
      grep -E -A12 ': Failure$' "$log" | head -80 || true
    fi
    rm -f "$log"
  done
done
if [ "$failed" -eq 0 ]; then
  echo "shuffle: all $passed program runs shuffled in one process were green (seeds ${seeds[*]})"
else
  echo "shuffle: $failed of $((passed + failed)) program runs shuffled in one process were red"
  exit 1
fi
