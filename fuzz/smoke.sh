#!/usr/bin/env bash
# Builds the fuzz targets once, then runs every target for a bounded time on
# its corpus, as many at once as there are processors, and prints one
# summary line per target. Fails when any target has a finding.
#   fuzz/smoke.sh [SECONDS]   (seconds per target, default 15)
# With 20 targets: on 2 processors about 10 * SECONDS, on 20 or more about
# SECONDS, besides the build.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
slots=$(nproc)

cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz -j "$slots" >/dev/null || exit 1

mkdir -p build/fuzz/logs
targets=()
for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done

# A pool of `slots` runs: the next target starts as soon as one ends.
declare -A status_of
declare -A target_of
running=0
collect() {
  local pid
  wait -n -p pid
  status_of[${target_of[$pid]}]=$?
  running=$((running - 1))
}
for target in "${targets[@]}"; do
  while [ "$running" -ge "$slots" ]; do collect; done
  fuzz/run.sh --prebuilt "$target" "$seconds" >"build/fuzz/logs/$target.log" 2>&1 &
  target_of[$!]=$target
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do collect; done

failed=0
passed=0
for target in "${targets[@]}"; do
  log=build/fuzz/logs/$target.log
  if [ "${status_of[$target]}" -eq 0 ]; then result=ok; passed=$((passed + 1)); else result=FINDING; failed=$((failed + 1)); fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$')
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$')
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
  printf 'fuzz %-22s %-7s runs %s, %s/s, %s\n' "$target" "$result" "${runs:-?}" "${rate:-?}" "${cov:-cov ?}"
  if [ "$result" != ok ]; then
    echo "--- end of $log:"
    tail -n 40 "$log"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
