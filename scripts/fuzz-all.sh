#!/usr/bin/env bash
# scripts/fuzz-all.sh SECONDS: builds every fuzz target once and runs each for
# SECONDS (the test command runs this with a short bound). Fails when any
# target reports a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-25}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" $(sed 's/^/--target fuzz_/' fuzz/targets.txt | tr '\n' ' ')
failed=()
while read -r target; do
  if ! ORVEX_FUZZ_BUILT=1 scripts/fuzz.sh "$target" "$seconds" >"build/fuzz/$target.log" 2>&1; then
    failed+=("$target")
    tail -40 "build/fuzz/$target.log" >&2
  fi
  echo "fuzz-all: $target: $(grep -o 'stat::number_of_executed_units: [0-9]*' "build/fuzz/$target.log" | grep -o '[0-9]*$' || echo '?') executions"
done < fuzz/targets.txt
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz-all: findings in ${failed[*]} (inputs under build/fuzz/findings/)" >&2
  exit 1
fi
echo "fuzz-all: no findings"
