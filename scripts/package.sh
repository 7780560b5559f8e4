#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, builds for the prefix
# /usr, runs CPack, checks the package's configuration file and has lintian
# check the package.
# Usage: scripts/package.sh [build-dir]   (the .deb is left in the build dir)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
"$here/scripts/setup.sh" "$build"

# dpkg-shlibdeps (dpkg-dev) computes the dependencies; file finds the programs.
missing=()
for p in dpkg-dev file; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# The package installs below /usr, and the program names its example there:
# the build has to be for that prefix (CPack refuses any other).
cmake -S "$here" -B "$build" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j2

(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
deb="$(ls -t "$build"/package/korvane_*.deb | head -n 1)"

# The system-wide configuration is in the package, and is a conffile, so
# that an administrator's changes survive an upgrade.
# Read whole before looking: grep -q would stop reading early, and the
# writer would die of the closed pipe.
contents="$(dpkg-deb --contents "$deb")"
grep -q ' \./etc/xdg/Korvane/Korvane\.conf$' <<<"$contents" \
    || { echo "package.sh: $deb lacks /etc/xdg/Korvane/Korvane.conf" >&2; exit 1; }
conffiles="$(dpkg-deb --info "$deb" conffiles)"
grep -qx '/etc/xdg/Korvane/Korvane.conf' <<<"$conffiles" \
    || { echo "package.sh: $deb does not mark /etc/xdg/Korvane/Korvane.conf as a conffile" >&2; exit 1; }
# scripts/setup.sh installs lintian. Its report goes to stderr: stdout names
# the package alone.
lintian --fail-on error "$deb" >&2 \
    || { echo "package.sh: lintian finds errors in $deb" >&2; exit 1; }
echo "$deb"
