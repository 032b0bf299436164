#!/usr/bin/env bash
# Installs what is missing, builds the optimised programs and runs the main job
# on the bundled sample sign:
#   0. the desktop app: with a display it opens OrvexPrintMac on the sign (the
#      script goes on when its window is closed); without one (CI, a server)
#      it runs the app under Xvfb and saves a picture of the main window with
#      the preview,
#   1. cuts it to a command-stream file and prints the size line (and the
#      sample drawing samples/sign.svg as well),
#   2. writes its preview picture,
#   3. starts the cutter simulator on loopback and cuts the sign to it over the
#      network block protocol, then shows where the received stream was written
#      and checks it is the same as the file output.
# Everything goes to build/release/out (or $ORVEX_OUT_DIR); the user's own
# settings file is not touched.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

bin=build/release/cli/orvexprint
sim=build/release/tools/orvex-cutter-sim/orvex-cutter-sim
out=${ORVEX_OUT_DIR:-build/release/out}
mkdir -p "$out"
settings="$out/OrvexPrintMac.ini"
sample=samples/sign.vtx

echo "== the desktop app"
if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  # Network search only on this machine: the sign is a demonstration.
  build/release/desktop/OrvexPrintMac --settings "$settings" --query 127.0.0.1 "$sample"
else
  xvfb-run -a -s "-screen 0 1280x900x24" build/release/desktop/orvex-desktop-tour --main-only --out "$out" \
    --settings "$settings" --no-discovery "$sample"
  echo "main window with the preview: $out/main-window.png"
fi

echo "== cut to a file"
"$bin" cut --input "$sample" --settings "$settings" --output "$out/sign.hpgl"
echo "command stream: $out/sign.hpgl"

echo "== cut the sample drawing, as SVG, to a file"
"$bin" cut --input samples/sign.svg --settings "$settings" --output "$out/sign-svg.hpgl"
echo "command stream: $out/sign-svg.hpgl"

echo "== preview"
"$bin" preview --input "$sample" --settings "$settings" --image "$out/sign-preview.svg"
echo "preview picture: $out/sign-preview.svg"

echo "== cut to the cutter simulator over the network on loopback"
received="$out/sign-received.hpgl"
simlog="$out/cutter-sim.log"
"$sim" --bind 127.0.0.1 --port 0 --no-udp --output "$received" --exit-after-job >"$simlog" 2>&1 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true' EXIT
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening tcp 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$simlog" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "the cutter simulator did not start; its output:" >&2
  cat "$simlog" >&2
  exit 1
fi
"$bin" cut --input "$sample" --settings "$settings" --port "lan127.0.0.1:$port"
wait "$sim_pid"
trap - EXIT
echo "the simulator received the stream in: $received"
if cmp -s "$received" "$out/sign.hpgl"; then
  echo "received stream is identical to the file output ($(wc -c <"$received") bytes)"
else
  echo "received stream differs from the file output" >&2
  exit 1
fi
