#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed tree:
# the programs run, the desktop entry and the AppStream metadata validate,
# and the icon, manual pages, sample configuration and system-wide
# configuration are where desktops, man and the program look for them, with
# the copyright file and the changelog Debian asks for. Then installs it as
# the package does (prefix /usr, into a staging folder) and checks that the
# system-wide configuration lands in /etc/xdg and is the package's conffile.
# Last, when lintian is installed, makes the package with CPack and has
# lintian check it: any error it reports fails the test.
set -euo pipefail

build="$1"
prefix="$(mktemp -d)"
stage="$(mktemp -d)"
trap 'rm -rf "$prefix" "$stage"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_file() { [ -s "$prefix/$1" ] || fail "$1 is missing or empty"; }

for f in bin/korvane bin/korvane-cli bin/korvane-sim; do
    [ -x "$prefix/$f" ] || fail "$f is not an executable"
done
expect_file share/applications/org.korvane.Korvane.desktop
expect_file share/metainfo/org.korvane.Korvane.metainfo.xml
expect_file share/icons/hicolor/scalable/apps/org.korvane.Korvane.svg
expect_file share/doc/korvane/examples/Korvane.conf
expect_file share/doc/korvane/copyright

desktop-file-validate "$prefix/share/applications/org.korvane.Korvane.desktop" || fail "desktop entry does not validate"
appstreamcli validate --no-net "$prefix/share/metainfo/org.korvane.Korvane.metainfo.xml" >/dev/null \
    || fail "AppStream metadata does not validate"
grep -q '^Icon=org.korvane.Korvane$' "$prefix/share/applications/org.korvane.Korvane.desktop" \
    || fail "desktop entry names another icon"
grep -q '^Exec=korvane$' "$prefix/share/applications/org.korvane.Korvane.desktop" \
    || fail "desktop entry starts something else"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/org.korvane.Korvane.svg" || fail "icon is no SVG"
# Compressed as Debian wants it: gzip at its best (extra flags 2), with no
# file name in the header (flag bit 3) and no time (bytes 4 to 7), so that a
# rebuild gives the same bytes.
expect_gzip_9n() {
    local header
    read -r -a header <<<"$(od -An -tu1 -N9 "$prefix/$1" 2>/dev/null)"
    if ((${#header[@]} != 9)) || ((header[0] != 31 || header[1] != 139)); then
        fail "$1 is missing or not gzip"
    elif ((header[3] & 8)) || ((header[4] + header[5] + header[6] + header[7])) || ((header[8] != 2)); then
        fail "$1 is not compressed with gzip -9n (header ${header[*]})"
    fi
}
for page in korvane korvane-cli korvane-sim; do
    expect_gzip_9n "share/man/man1/$page.1.gz"
    [ ! -e "$prefix/share/man/man1/$page.1" ] || fail "$page.1 is installed uncompressed too"
    text="$(zcat "$prefix/share/man/man1/$page.1.gz" 2>/dev/null)" || text=""
    [[ "$text" == .TH\ * ]] || fail "$page.1.gz is no manual page"
done
expect_gzip_9n share/doc/korvane/changelog.gz
changelog="$(zcat "$prefix/share/doc/korvane/changelog.gz" 2>/dev/null)" || changelog=""
copyright_format='Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/'
[ "$(head -n 1 "$prefix/share/doc/korvane/copyright" 2>/dev/null)" = "$copyright_format" ] \
    || fail "copyright file is not in the machine-readable format"
sample="$(dirname "$0")/../../sample/Korvane.conf"
cmp -s "$prefix/share/doc/korvane/examples/Korvane.conf" "$sample" \
    || fail "sample configuration differs from the one in the tree"
# Under a prefix of its own the system-wide configuration stays below it.
expect_file etc/xdg/Korvane/Korvane.conf
cmp -s "$prefix/etc/xdg/Korvane/Korvane.conf" "$sample" || fail "system-wide configuration is not the sample"

# As the package installs it: programs below /usr, the configuration in /etc/xdg.
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
[ -x "$stage/usr/bin/korvane" ] || fail "with the prefix /usr, usr/bin/korvane is missing"
cmp -s "$stage/etc/xdg/Korvane/Korvane.conf" "$sample" \
    || fail "with the prefix /usr, etc/xdg/Korvane/Korvane.conf is missing or not the sample"
[ ! -e "$stage/usr/etc" ] || fail "with the prefix /usr, something went to usr/etc"
# The package's control files, as CPack is told them.
cat >"$stage/print-control.cmake" <<'EOF'
include("${CPACK_CONFIG}")
message("${CPACK_PACKAGE_VERSION}|${CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA}")
EOF
control="$(cmake -DCPACK_CONFIG="$build/CPackConfig.cmake" -P "$stage/print-control.cmake" 2>&1)" \
    || fail "cannot read the CPack configuration: $control"
package_version="${control%%|*}"
control="${control#*|}"
# The newest entry of the changelog is the version being packaged.
[[ "$changelog" == "korvane ($package_version) "* ]] \
    || fail "the changelog's newest entry is not korvane ($package_version): '${changelog%%$'\n'*}'"
conffiles=""
IFS=';' read -r -a control_files <<<"$control"
for f in "${control_files[@]}"; do
    if [ "$(basename "$f")" = conffiles ]; then conffiles="$f"; fi
done
if [ -z "$conffiles" ]; then
    fail "the package has no conffiles"
else
    grep -qx '/etc/xdg/Korvane/Korvane.conf' "$conffiles" || fail "conffiles does not list /etc/xdg/Korvane/Korvane.conf"
    while read -r f; do
        [ -f "$stage$f" ] || fail "conffile $f is not installed"
    done <"$conffiles"
fi

# The installed programs run where they were put, without a display.
version="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/korvane" --version)" \
    || fail "installed korvane --version failed"
[[ "$version" == "korvane "* ]] || fail "korvane --version said '$version'"
# Read whole before looking: grep -q would stop reading early, and the writer
# would die of the closed pipe.
sim_help="$("$prefix/bin/korvane-sim" --help)" || fail "installed korvane-sim --help failed"
[[ "$sim_help" == *"Register map"* ]] || fail "installed korvane-sim --help says no register map"
[[ "$("$prefix/bin/korvane-sim" --version)" == "korvane-sim "* ]] || fail "installed korvane-sim --version failed"
# The command-line tool runs without a display and without the widgets.
cli_version="$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/korvane-cli" --version)" \
    || fail "installed korvane-cli --version failed"
[[ "$cli_version" == "korvane-cli "* ]] || fail "korvane-cli --version said '$cli_version'"
if ldd "$prefix/bin/korvane-cli" | grep -q 'libQt6Widgets'; then
    fail "korvane-cli links the widgets"
fi

# The package as CPack makes it, checked by Debian's own checker. CPack is
# given the build's configuration less the project's file, which refuses a
# build for a prefix other than /usr only because the program would name its
# example in the wrong place; lintian does not read that, and the build the
# tests run on is usually for /usr/local. cpack first brings the build up to
# date, which in a built tree costs no compiling.
if command -v lintian >/dev/null; then
    cat >"$stage/lint-package.cmake" <<EOF
include("$build/CPackConfig.cmake")
set(CPACK_PROJECT_CONFIG_FILE "")
EOF
    if ! packed="$(cpack --config "$stage/lint-package.cmake" -G DEB -B "$stage/package" 2>&1)"; then
        fail "cpack failed: $packed"
    else
        deb="$(ls "$stage"/package/korvane_*.deb)"
        # Its tags are on stdout; stderr only matters when it could not run
        # (as root it always warns there).
        lint_status=0
        lint="$(lintian --fail-on none "$deb" 2>"$stage/lintian.err")" || lint_status=$?
        errors="$(grep '^E: ' <<<"$lint" || true)"
        if ((lint_status)); then
            fail "lintian could not check $(basename "$deb") (status $lint_status):"
            cat "$stage/lintian.err"
        elif [ -n "$errors" ]; then
            fail "lintian reports errors in $(basename "$deb"):"
            echo "$errors"
        else
            # Warnings are shown, not failed on: some are matters of taste.
            echo "lintian finds no error in $(basename "$deb")"
            grep '^W: ' <<<"$lint" || true
        fi
    fi
else
    echo "lintian is not installed: the package itself is not checked"
fi

if ((failures)); then
    echo "$failures problem(s) in the installed tree"
    exit 1
fi
echo "installed tree complete"
