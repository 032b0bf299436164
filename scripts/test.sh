#!/usr/bin/env bash
# Installs what is missing, checks that no system-specific call sits outside
# the platform seam and that every C++ file has the declared layout, builds
# under AddressSanitizer + UndefinedBehaviorSanitizer and runs the whole test
# suite (extra arguments go to that ctest, e.g. -R geometry), checks the
# naming style over that build, then the core's tests built without Qt with clang and libc++,
# the threaded tests under ThreadSanitizer and every fuzz target for a short
# time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-portability.sh
scripts/check-format.sh
preset=${ORVEX_TEST_PRESET:-asan}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --preset "$preset" -j "$(nproc)" "$@"

# The naming style .clang-tidy declares, over the compile database just built.
scripts/check-naming.sh "build/$preset"

# Without Qt, with clang 19 and LLVM's libc++ (the standard library of
# macOS): the core, the command-line tool, the simulator and their tests.
# ORVEX_LIBCXX=0 skips it.
if [ "${ORVEX_LIBCXX:-1}" != 0 ]; then
  cmake --preset libcxx >/dev/null
  cmake --build --preset libcxx -j "$(nproc)"
  ctest --preset libcxx -j "$(nproc)" "$@"
fi

# ThreadSanitizer over the code with threads (communication, session, CLI).
# ORVEX_TSAN=0 skips it.
if [ "${ORVEX_TSAN:-1}" != 0 ]; then
  scripts/tsan.sh
fi

# Every fuzz target for a short bounded time; any finding fails the run.
# ORVEX_FUZZ_SECONDS=0 skips them (for a quick local run).
fuzz_seconds=${ORVEX_FUZZ_SECONDS:-25}
if [ "$fuzz_seconds" != 0 ]; then
  scripts/fuzz-all.sh "$fuzz_seconds"
fi
