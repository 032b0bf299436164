#!/usr/bin/env bash
# Pictures of the desktop app for review. Builds the optimised programs,
# starts the cutter simulator on loopback, and walks through the real app's
# windows under Xvfb on the bundled sample sign, saving PNGs of:
#   the main window after the preview and after Open of the SVG sample, the
#   properties dialog in inches and in centimetres (units beside the lengths),
#   the port list window with a manual address and the simulator found by a
#   search on loopback, the exception window (and its details), the progress
#   window (bytes, rate and time left) during a send to the simulator, and the
#   main window with the message after that send was canceled; the same
#   windows again on a 1366x768 screen at 1.25 scaling (scaled-1.25/), with
#   the properties dialog over the main window on that screen; then the
#   sample sign panelled on a 20 mm strip: its preview with the panels
#   (panels-preview.png) and its panels' cuts laid together
#   (panels-laid-together.svg).
# Everything goes to build/release/out/screenshots (or $ORVEX_OUT_DIR/screenshots);
# the user's own settings file is not touched.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target orvex-desktop-tour orvex-cutter-sim orvex-vertex-sample \
  orvexprint orvex-panel-picture

tour=build/release/desktop/orvex-desktop-tour
sim=build/release/tools/orvex-cutter-sim/orvex-cutter-sim
sample_tool=build/release/tools/vertex_sample/orvex-vertex-sample
out=${ORVEX_OUT_DIR:-build/release/out}/screenshots
mkdir -p "$out"
settings="$out/OrvexPrintMac.ini"
simlog="$out/cutter-sim.log"
rm -rf "$settings" "$out"/*.png "$out/scaled-1.25"

# A job long enough that its send is still going when it is photographed.
"$sample_tool" --glyphs 400 "$out/long-job.vtx" >/dev/null

# Each block acknowledged after 40 ms: a steady rate, like a cutter's, for the progress window.
"$sim" --bind 127.0.0.1 --port 0 --udp-port 0 --reply-port 0 --ack-delay 40 >"$simlog" 2>&1 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true' EXIT
listening=""
for _ in $(seq 1 100); do
  listening=$(grep -m1 '^listening tcp' "$simlog" || true)
  [ -n "$listening" ] && break
  sleep 0.1
done
if [ -z "$listening" ]; then
  echo "the cutter simulator did not start; its output:" >&2
  cat "$simlog" >&2
  exit 1
fi
tcp=$(sed -n 's/.*tcp 127\.0\.0\.1:\([0-9]*\).*/\1/p' <<<"$listening")
udp=$(sed -n 's/.*udp 127\.0\.0\.1:\([0-9]*\).*/\1/p' <<<"$listening")
reply=$(sed -n 's/.*reply 127\.0\.0\.1:\([0-9]*\).*/\1/p' <<<"$listening")

# A hand-entered address beside the simulator's (which carries its port number).
cut_port="lan127.0.0.1:$tcp"

xvfb-run -a -s "-screen 0 1280x900x24" \
  "$tour" --out "$out" --settings "$settings" --query "127.0.0.1:$udp" --reply-port "$reply" \
  --manual-port lan192.168.1.20 --manual-port "$cut_port" --cut-port "$cut_port" --long-job "$out/long-job.vtx" \
  --svg samples/sign.svg samples/sign.vtx

# Every window again on a small screen at 1.25 scaling: whole captions, and
# the properties dialog fits the screen, scrolling.
scaled="$out/scaled-1.25"
mkdir -p "$scaled"
xvfb-run -a -s "-screen 0 1366x768x24" env QT_SCALE_FACTOR=1.25 \
  "$tour" --out "$scaled" --settings "$scaled/OrvexPrintMac.ini" --query "127.0.0.1:$udp" --reply-port "$reply" \
  --manual-port lan192.168.1.20 --manual-port "$cut_port" --cut-port "$cut_port" --long-job "$out/long-job.vtx" \
  --svg samples/sign.svg samples/sign.vtx
mkdir -p "$scaled/screen"
xvfb-run -a -s "-screen 0 1366x768x24" env QT_SCALE_FACTOR=1.25 \
  "$tour" --out "$scaled/screen" --settings "$scaled/screen/OrvexPrintMac.ini" --no-discovery --properties-only \
  samples/sign.vtx
mv "$scaled/screen/properties-on-the-screen.png" "$out/properties-768-screen-scaled-1.25.png"
rm -rf "$scaled/screen" "$scaled/OrvexPrintMac.ini"

# The sample sign on a 20 mm strip: three panels.
panels="$out/panels"
mkdir -p "$panels"
rm -f "$panels"/*
build/release/cli/orvexprint settings --settings "$panels/OrvexPrintMac.ini" set MediaWidth=20mm PanelOverlap=3mm >/dev/null
xvfb-run -a -s "-screen 0 1280x900x24" \
  "$tour" --out "$panels" --settings "$panels/OrvexPrintMac.ini" --no-discovery --main-only samples/sign.vtx
mv "$panels/main-window.png" "$out/panels-preview.png"
build/release/tools/panel_picture/orvex-panel-picture --settings "$panels/OrvexPrintMac.ini" \
  --input samples/sign.vtx --output "$out/panels-laid-together.svg"
echo "screenshots are in $out"
