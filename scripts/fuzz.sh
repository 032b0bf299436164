#!/usr/bin/env bash
# scripts/fuzz.sh TARGET SECONDS [LIBFUZZER OPTIONS...]
# Builds one fuzz target (fuzz/targets.txt lists them) in the clang "fuzz"
# preset and runs it for SECONDS from its seed corpus fuzz/corpus/TARGET.
# Inputs the fuzzer finds go to build/fuzz/corpus-work/TARGET (the committed
# seeds are left as they are); a crashing or failing input is written to
# build/fuzz/findings/ and the script exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [LIBFUZZER OPTIONS...]" >&2
  echo "targets: $(tr '\n' ' ' < fuzz/targets.txt)" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
if ! grep -qx "$target" fuzz/targets.txt; then
  echo "fuzz.sh: unknown target '$target'; targets: $(tr '\n' ' ' < fuzz/targets.txt)" >&2
  exit 2
fi

if [ -z "${ORVEX_FUZZ_BUILT:-}" ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --target "fuzz_$target"
fi

work=build/fuzz/corpus-work/$target
findings=build/fuzz/findings
mkdir -p "$work" "$findings"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Leaks inside system libraries (fontconfig, loaded for SVG text) are not ours.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
echo "fuzz.sh: $target for $seconds s"
exec build/fuzz/fuzz/fuzz_"$target" "$work" "fuzz/corpus/$target" \
  -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$findings/$target-" "$@"
