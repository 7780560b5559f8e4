#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed tree:
# the programs run, the desktop entry and the AppStream metadata validate,
# and the icon, manual pages and sample configuration are where desktops and
# man look for them.
set -euo pipefail

build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_file() { [ -s "$prefix/$1" ] || fail "$1 is missing or empty"; }

for f in bin/korvane bin/korvane-sim; do
    [ -x "$prefix/$f" ] || fail "$f is not an executable"
done
expect_file share/applications/org.korvane.Korvane.desktop
expect_file share/metainfo/org.korvane.Korvane.metainfo.xml
expect_file share/icons/hicolor/scalable/apps/org.korvane.Korvane.svg
expect_file share/man/man1/korvane.1
expect_file share/man/man1/korvane-sim.1
expect_file share/doc/korvane/examples/Korvane.conf

desktop-file-validate "$prefix/share/applications/org.korvane.Korvane.desktop" || fail "desktop entry does not validate"
appstreamcli validate --no-net "$prefix/share/metainfo/org.korvane.Korvane.metainfo.xml" >/dev/null \
    || fail "AppStream metadata does not validate"
grep -q '^Icon=org.korvane.Korvane$' "$prefix/share/applications/org.korvane.Korvane.desktop" \
    || fail "desktop entry names another icon"
grep -q '^Exec=korvane$' "$prefix/share/applications/org.korvane.Korvane.desktop" \
    || fail "desktop entry starts something else"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/org.korvane.Korvane.svg" || fail "icon is no SVG"
for page in korvane korvane-sim; do
    head -n 1 "$prefix/share/man/man1/$page.1" | grep -q '^\.TH ' || fail "$page.1 is no manual page"
done
cmp -s "$prefix/share/doc/korvane/examples/Korvane.conf" "$(dirname "$0")/../../sample/Korvane.conf" \
    || fail "sample configuration differs from the one in the tree"

# The installed programs run where they were put, without a display.
version="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/korvane" --version)" \
    || fail "installed korvane --version failed"
[[ "$version" == "korvane "* ]] || fail "korvane --version said '$version'"
# Read whole before looking: grep -q would stop reading early, and the writer
# would die of the closed pipe.
sim_help="$("$prefix/bin/korvane-sim" --help)" || fail "installed korvane-sim --help failed"
[[ "$sim_help" == *"Register map"* ]] || fail "installed korvane-sim --help says no register map"
[[ "$("$prefix/bin/korvane-sim" --version)" == "korvane-sim "* ]] || fail "installed korvane-sim --version failed"

if ((failures)); then
    echo "$failures problem(s) in the installed tree"
    exit 1
fi
echo "installed tree complete"
