#!/usr/bin/env bash
# Runs every fuzz target at once, each for a bounded time on its corpus, and
# prints one summary line per target. Fails when any target has a finding.
#   fuzz/smoke.sh [SECONDS]   (default 30)
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz -j "$(nproc)" >/dev/null || exit 1

mkdir -p build/fuzz/logs
targets=()
for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done

pids=()
for target in "${targets[@]}"; do
  fuzz/run.sh "$target" "$seconds" >"build/fuzz/logs/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
passed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  log=build/fuzz/logs/$target.log
  if wait "${pids[$i]}"; then result=ok; passed=$((passed + 1)); else result=FINDING; failed=$((failed + 1)); fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$')
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$')
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
  printf 'fuzz %-18s %-7s runs %s, %s/s, %s\n' "$target" "$result" "${runs:-?}" "${rate:-?}" "${cov:-cov ?}"
  if [ "$result" != ok ]; then
    echo "--- end of $log:"
    tail -n 40 "$log"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
