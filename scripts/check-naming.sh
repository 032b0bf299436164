#!/usr/bin/env bash
# Fails when a name in the project's C++ files breaks the naming style
# .clang-tidy declares (readability-identifier-naming), and shows where.
# It reads the compile database of a configured and built tree (generated
# Qt sources included): scripts/check-naming.sh [BUILD_DIR], build/asan by
# default.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build/asan}
folders='(settings|geometry|cutjob|job|comm|app|cli|desktop|tests|bench|fuzz|tools)'
# Types carry no Delphi-style T prefix (the naming check cannot tell TName
# from a CamelCase name that happens to start with T).
if git grep -nE '^\s*((class|struct|union|enum( class)?)\s+T[A-Z][a-z][A-Za-z0-9]*\b|using\s+T[A-Z][a-z][A-Za-z0-9]*\s*=)' \
    -- '*.h' '*.cpp' '*.mm'; then
  echo "check-naming: the types above carry a T prefix; name them without it"
  exit 1
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if run-clang-tidy-19 -p "$build" -j "$(nproc)" -quiet \
    -header-filter="^$root/$folders/" \
    -extra-arg=-Wno-unknown-warning-option -extra-arg=-Wno-error \
    "^$root/$folders/" >"$log" 2>&1; then
  echo "check-naming: ok"
  exit 0
fi
# The build's own warnings are not this check's business (-Wno-error);
# what is left are names out of style and code that does not compile.
grep -E 'error:' "$log" | sort -u | head -200 || tail -50 "$log"
echo "check-naming: names differ from the style in .clang-tidy (see above)"
exit 1
