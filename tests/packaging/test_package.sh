#!/usr/bin/env bash
# The Debian package as a user gets it: `cpack -G DEB` from the build tree,
# unpacked into a temporary root with dpkg-deb -x (without dpkg-deb: the
# install rules run with DESTDIR), then the installed orvexprint runs from
# there: --version, a cut of a vertex file and of an SVG drawing, with its log
# in the user's state folder because it cannot write beside itself. The
# package itself must carry a man page per program, the copyright file and
# changelog, stripped programs, and pass lintian without errors.
#
#   test_package.sh BUILD_DIR SOURCE_DIR [desktop]
# ("desktop": the build has the desktop app, so the package must hold it.)
set -euo pipefail
build=$1
source=$2
desktop=${3:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/orvex-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root

fail() { echo "FAILED: $*" >&2; exit 1; }

if command -v dpkg-deb >/dev/null && command -v cpack >/dev/null; then
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
  deb=$(ls "$work"/package/*.deb)
  echo "package: $(basename "$deb")"
  dpkg-deb -I "$deb" | grep -E "Package|Version|Depends" || true
  dpkg-deb -x "$deb" "$root"
  # Debian's own checks of the package: errors fail the test, the rest is shown.
  if command -v lintian >/dev/null; then
    lintian --info --display-level ">=pedantic" "$deb" >"$work/lintian.txt" 2>&1 || true
    grep -v "^N:" "$work/lintian.txt" || true
    if grep -q "^E: " "$work/lintian.txt"; then fail "lintian reports errors on the package"; fi
  else
    echo "lintian is not installed (scripts/install-deps.sh installs it): the package was not checked by it"
  fi
else
  DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
fi

programs=(orvexprint orvex-cutter-sim)
if [ -n "$desktop" ]; then programs+=(OrvexPrintMac); fi
for f in usr/share/inkscape/extensions/orvexprint_vertex.inx usr/share/inkscape/extensions/orvexprint_vertex.py \
         usr/share/doc/orvexprint/copyright usr/share/doc/orvexprint/changelog.gz; do
  [ -e "$root/$f" ] || fail "the package lacks /$f"
done
# Every program with its manual page; programs in the package are stripped.
for p in "${programs[@]}"; do
  [ -x "$root/usr/bin/$p" ] || fail "the package lacks /usr/bin/$p"
  grep -q "^.SH SYNOPSIS" <(gzip -dc "$root/usr/share/man/man1/$p.1.gz" 2>/dev/null) ||
    fail "the package has no readable man page for $p"
  if [ -n "${deb:-}" ] && command -v readelf >/dev/null && grep -q "\.symtab" <(readelf -S "$root/usr/bin/$p"); then
    fail "/usr/bin/$p in the package is not stripped"
  fi
done
[[ $(<"$root/usr/share/doc/orvexprint/copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"* ]] ||
  fail "the copyright file is not in the machine-readable format"
[[ $(gzip -dc "$root/usr/share/doc/orvexprint/changelog.gz") == "orvexprint ("* ]] ||
  fail "the changelog does not start with the package's entry"
# The desktop app, when the build has it: program, menu entry, icon and the
# material-flow pictures where the installed program looks for them.
if [ -n "$desktop" ]; then
  for f in usr/share/applications/orvexprint.desktop \
           usr/share/icons/hicolor/scalable/apps/orvexprint.svg; do
    [ -e "$root/$f" ] || fail "the package lacks /$f"
  done
  for corner in ul ll ur lr; do
    [ -s "$root/usr/share/orvexprint/MaterialFlow $corner.bmp" ] ||
      fail "the package lacks /usr/share/orvexprint/MaterialFlow $corner.bmp"
  done
  grep -q "^Exec=OrvexPrintMac %f$" "$root/usr/share/applications/orvexprint.desktop" ||
    fail "the desktop entry does not start OrvexPrintMac on a file"
  # The X window class the program's windows carry (Qt: the program's name).
  grep -q "^StartupWMClass=OrvexPrintMac$" "$root/usr/share/applications/orvexprint.desktop" ||
    fail "the desktop entry does not name the windows' class"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/orvexprint.desktop" || fail "the desktop entry is not valid"
  fi
fi
[ -x "$root/usr/share/inkscape/extensions/orvexprint_vertex.py" ] || fail "the extension's script is not executable"

# The installed program cannot make logs/ beside itself (as under /usr/bin).
touch "$root/usr/bin/logs"
export HOME=$work/home
unset XDG_STATE_HOME
mkdir -p "$HOME"
bin=$root/usr/bin/orvexprint

version=$("$bin" --version)
echo "$version"
[[ $version =~ ^orvexprint\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed '$version'"

"$bin" cut --input "$source/samples/sign.vtx" --settings "$work/settings.ini" --output "$work/sign.hpgl"
grep -q "^BJ5;" "$work/sign.hpgl" || fail "the cut of the sample sign wrote no command text"

cat >"$work/art.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="2in" height="1in" viewBox="0 0 200 100">
  <rect x="10" y="10" width="180" height="80" rx="10" fill="none" stroke="black"/>
</svg>
SVG
"$bin" cut --input "$work/art.svg" --settings "$work/settings.ini" --output "$work/art.hpgl" | tee "$work/size.txt"
grep -q "^Preview size (1.8,0.8) inches" "$work/size.txt" || fail "the SVG was not cut in its true size"

if [ -n "$desktop" ]; then
  QT_QPA_PLATFORM=offscreen "$root/usr/bin/OrvexPrintMac" --help | grep -q "SVG drawing" ||
    fail "the installed OrvexPrintMac does not run"
fi

ls "$HOME"/.local/state/orvexprint/logs/orvexprint.log >/dev/null 2>&1 ||
  fail "no log in ~/.local/state/orvexprint/logs"
echo "installed package works"
