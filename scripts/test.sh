#!/usr/bin/env bash
# Installs what is missing, then checks everything once, cheapest first:
#   checks     formatting, and that src/core and src/cli include nothing of
#              the widgets (seconds)
#   plain      the program as users run it (build; -Werror with CI=true), and
#              the whole suite through ctest, two tests at a time; the
#              installed tree and the Debian package (lintian) among them
#   tidy       clang-tidy on the plain build's compile commands
#   sanitized  the whole suite again under AddressSanitizer and
#              UndefinedBehaviorSanitizer (build-asan, clang), where the fuzz
#              targets are built on the same core and their seed corpora
#              replayed as tests
#   fuzz       a short exploration from each seed corpus (KORVANE_FUZZ_SECONDS
#              per target, default 15; scripts/fuzz.sh 600 for a long run)
# Every stage runs even after one failed, so one run shows all that is wrong;
# any failure makes the exit status non-zero. Each stage says its time.
# Compiling goes through ccache, so a second run rebuilds little.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The folders, flags and test options are CMakePresets.json's; ctest finds
# the presets in the working directory only.
cd "$here"
export QT_QPA_PLATFORM=offscreen
# ccache finds what another clone of the same sources compiled: paths below
# the checkout count as relative, and the folder compiled in does not count.
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=true
# CI builds with -Werror: the plain build through the preset ci.
preset=default
if [ "${CI:-}" = "true" ]; then preset=ci; fi

packages() {
    "$here/scripts/setup.sh" --install-only
}

checks() {
    local status=0
    "$here/scripts/lint.sh" format || status=1
    "$here/scripts/boundary.sh" || status=1
    return "$status"
}

plain() {
    "$here/scripts/setup.sh" "$here/build" &&
    ctest --preset "$preset"
}

tidy() {
    "$here/scripts/lint.sh" tidy "$here/build"
}

sanitized() {
    cmake --preset asan >/dev/null &&
    cmake --build --preset asan &&
    # The test preset asan: the first report stops the process, and leaks
    # count. Qt with the offscreen platform frees what it allocates; the one
    # suppression (tests/lsan.supp) is glibc's resolver state of a host
    # lookup thread still alive at exit. The installed tree is the plain
    # build's business (install_tree is left out); a sanitizer build is never
    # installed.
    ctest --preset asan
}

fuzzing() {
    "$here/scripts/fuzz.sh" "${KORVANE_FUZZ_SECONDS:-15}"
}

failed=()
stage() { # name, function
    local start=$SECONDS
    echo "== $1"
    # Each stage chains its steps with && itself: errexit does not reach
    # into a command whose status is tested.
    if ! "$2"; then failed+=("$1"); fi
    echo "== $1: $((SECONDS - start)) s"
}
stage "packages" packages
stage "checks (format, widget boundary)" checks
stage "plain build and test (build)" plain
stage "clang-tidy (build)" tidy
stage "sanitizer build and test, fuzz seeds replayed (build-asan)" sanitized
stage "fuzz exploration (build-asan)" fuzzing

if ((${#failed[@]})); then
    printf 'FAILED: %s\n' "${failed[@]}" >&2
    exit 1
fi
echo "all stages passed ($SECONDS s)"
