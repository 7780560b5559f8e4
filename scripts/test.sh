#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite through
# ctest; then builds and runs it again with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan), and runs every fuzz target
# (build-fuzz). Any stage that fails fails the whole run.
# KORVANE_FUZZ_SECONDS sets the time per fuzz target (default 60).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
asan="$here/build-asan"
export QT_QPA_PLATFORM=offscreen

stage_start=""
stage() {
    if [ -n "$stage_start" ]; then echo "== took $((SECONDS - stage_start)) s"; fi
    stage_start=$SECONDS
    echo "== $*"
}

stage "build and test"
"$here/scripts/setup.sh" "$build"
ctest --test-dir "$build" --output-on-failure -j2

stage "sanitizer build and test (build-asan)"
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
cmake -S "$here" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVANE_SANITIZE=ON -DKORVANE_WERROR="$werror" >/dev/null
cmake --build "$asan" -j2
# The first report stops the process, and leaks count: Qt with the offscreen
# platform frees what it allocates, so no suppressions are needed. The
# installed tree is the plain build's business; a sanitizer build is never
# installed.
ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1" \
UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1" \
    ctest --test-dir "$asan" --output-on-failure -j2 -E '^install_tree$'

stage "fuzz targets (build-fuzz)"
"$here/scripts/fuzz.sh" "${KORVANE_FUZZ_SECONDS:-60}"

stage "done"
