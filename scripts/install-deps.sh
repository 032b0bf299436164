#!/usr/bin/env bash
# Installs, with apt-get, every Debian package the build, the tests and the
# benchmarks need. Does nothing when all of them are present already.
set -euo pipefail

packages=(
  g++            # C++20 compiler
  cmake          # build system (3.25 or newer)
  ninja-build    # generator used by the presets
  libgtest-dev   # GoogleTest
  libgmock-dev   # GoogleMock
  libbenchmark-dev  # Google Benchmark
  libcli11-dev   # command-line parsing of the tools
  locales-all    # a comma-decimal locale (de_DE.UTF-8) for the number-text tests
  qt6-base-dev   # Qt 6 Widgets for the desktop app
  qt6-svg-dev    # the SVG import (Qt's SVG renderer)
  qt6-qpa-plugins  # Qt's display plugins (X11 and the tests' offscreen platform)
  fonts-dejavu-core  # a font for the desktop app's labels, and so SVG text can be cut as outlines
  xvfb           # a display for the desktop app's screenshots
  xauth          # used by xvfb-run
  xdotool x11-utils  # the whole-program tests drive the app's windows, find them and read their class (xprop)
  clang          # the fuzz preset's compiler
  libclang-rt-14-dev  # libFuzzer and clang's sanitizer runtimes
  clang-19 libc++-19-dev libc++abi-19-dev  # the build with LLVM's libc++ (as on macOS)
  clang-format-14  # the layout check of the C++ files (scripts/check-format.sh)
  clang-tidy-19  # the naming check of the C++ files (scripts/check-naming.sh)
  googletest     # GoogleTest's sources, built with libc++ for that build
  dpkg-dev       # cpack -G DEB finds the package's library dependencies with dpkg-shlibdeps
  lintian        # Debian's checks of the package, run by its test
  inkscape       # the Inkscape output extension and its test (runs the real Inkscape)
  python3-lxml python3-cssselect python3-numpy  # what Inkscape's inkex module imports
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
