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
build="$here/build"
asan="$here/build-asan"
core="$here/build-core"
export QT_QPA_PLATFORM=offscreen
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi

plain() {
    "$here/scripts/setup.sh" "$build" &&
    ctest --test-dir "$build" --output-on-failure -j2
}

core_only() {
    cmake -S "$here" -B "$core" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKORVANE_CORE_ONLY=ON -DKORVANE_WERROR="$werror" >/dev/null &&
    cmake --build "$core" -j2 &&
    ctest --test-dir "$core" --output-on-failure -j2
}

sanitized() {
    cmake -S "$here" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKORVANE_SANITIZE=ON -DKORVANE_WERROR="$werror" >/dev/null &&
    cmake --build "$asan" -j2 &&
    # The first report stops the process, and leaks count: Qt with the
    # offscreen platform frees what it allocates, so no suppressions are
    # needed. The installed tree is the plain build's business; a sanitizer
    # build is never installed.
    ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1" \
    UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1" \
        ctest --test-dir "$asan" --output-on-failure -j2 -E '^install_tree$'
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
