#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and runs the main job:
# cuts the bundled sample sign to a command-stream file, prints the size line
# and writes the preview picture. Everything goes to build/release/out (or
# $ORVEX_OUT_DIR); the user's own settings file is not touched.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
bin=build/release/cli/orvexprint
out=${ORVEX_OUT_DIR:-build/release/out}
mkdir -p "$out"
settings="$out/OrvexPrintMac.ini"
"$bin" cut --input samples/sign.vtx --settings "$settings" --output "$out/sign.hpgl"
"$bin" preview --input samples/sign.vtx --settings "$settings" --image "$out/sign-preview.svg"
echo "command stream: $out/sign.hpgl"
echo "preview picture: $out/sign-preview.svg"
