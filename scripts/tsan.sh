#!/usr/bin/env bash
# ThreadSanitizer over the code with threads (communication, the cut session,
# the command line and the stop words): builds only those tests in the "tsan"
# preset and runs them.
# Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset tsan >/dev/null
targets=()
for src in tests/comm/test_*.cpp tests/cli/test_*.cpp tests/app/test_*.cpp tests/settings/test_stop_token.cpp; do
  # Built only without Qt (the tsan preset has it).
  [ "$src" = tests/cli/test_cli_no_svg.cpp ] && continue
  area=$(basename "$(dirname "$src")")
  targets+=(--target "${area}_$(basename "$src" .cpp)")
done
cmake --build --preset tsan -j "$(nproc)" "${targets[@]}"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
ctest --preset tsan -j "$(nproc)" -L 'comm|cli|app|settings' "$@"
