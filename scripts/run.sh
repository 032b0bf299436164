#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and runs the main job
# on the bundled sample.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
bin=build/release/cli/orvexprint
out=${ORVEX_OUT_DIR:-build/release/out}
mkdir -p "$out"
"$bin" dump --input samples/sign.vtx
