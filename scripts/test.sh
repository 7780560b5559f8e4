#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite through
# ctest; builds korvane_core alone and runs its tests (build-core), which
# shows the core needs no widget; builds and runs the suite again with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan), runs every
# fuzz target (build-fuzz), and checks formatting and clang-tidy
# (scripts/lint.sh, build-tidy). Every stage runs even after one failed, so
# one CI run shows all that is wrong; any failure makes the exit status
# non-zero. KORVANE_FUZZ_SECONDS sets the time per fuzz target (default 60).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The folders, flags and test options are CMakePresets.json's; ctest finds
# the presets in the working directory only.
cd "$here"
export QT_QPA_PLATFORM=offscreen
# CI builds with -Werror: the plain build through the preset ci, the others
# with the switch added to their own preset.
preset=default
werror=()
if [ "${CI:-}" = "true" ]; then
    preset=ci
    werror=(-DKORVANE_WERROR=ON)
fi

plain() {
    "$here/scripts/setup.sh" "$here/build" &&
    ctest --preset "$preset"
}

core_only() {
    cmake --preset core-only "${werror[@]}" >/dev/null &&
    cmake --build --preset core-only &&
    ctest --preset core-only
}

sanitized() {
    cmake --preset asan "${werror[@]}" >/dev/null &&
    cmake --build --preset asan &&
    # The test preset asan: the first report stops the process, and leaks
    # count. Qt with the offscreen platform frees what it allocates; the one
    # suppression (tests/lsan.supp) is glibc's resolver state of a host
    # lookup thread still alive at exit. The installed tree is the plain build's
    # business (install_tree is left out); a sanitizer build is never
    # installed.
    ctest --preset asan
}

fuzzing() {
    "$here/scripts/fuzz.sh" "${KORVANE_FUZZ_SECONDS:-60}"
}

lint() {
    "$here/scripts/lint.sh"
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
stage "build and test" plain
stage "core-only build and test (build-core)" core_only
stage "sanitizer build and test (build-asan)" sanitized
stage "fuzz targets (build-fuzz)" fuzzing
stage "lint (format and clang-tidy)" lint

if ((${#failed[@]})); then
    printf 'FAILED: %s\n' "${failed[@]}" >&2
    exit 1
fi
echo "all stages passed"
