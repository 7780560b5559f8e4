#!/usr/bin/env bash
# Installs what the build needs (Debian packages), then configures with the
# preset default (ci when CI=true) and builds.
# Usage: scripts/setup.sh [build-dir]   (default build)
#        scripts/setup.sh --install-only
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
install_only=false
if [ "${1:-}" = "--install-only" ]; then
    install_only=true
    shift
fi
build="${1:-$here/build}"

# desktop-file-utils and appstream validate the desktop entry and the AppStream
# metadata in the tests, lintian the Debian package; clang, its sanitizer
# runtimes (libFuzzer among them) and llvm's symbolizer build and report the
# sanitizer build and the fuzz runs; clang-format and clang-tidy are
# scripts/lint.sh's; ccache keeps what was compiled for the next build.
packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-charts-dev libmodbus-dev xvfb xauth desktop-file-utils appstream lintian
          clang libclang-rt-dev llvm clang-format clang-tidy ccache)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

if $install_only; then exit 0; fi

# CI builds with -Werror. A build folder given on the command line takes the
# place of the preset's.
preset=default
if [ "${CI:-}" = "true" ]; then preset=ci; fi
cmake -S "$here" --preset "$preset" -B "$build"
cmake --build "$build" -j2
