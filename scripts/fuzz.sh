#!/usr/bin/env bash
# Builds the libFuzzer targets in the sanitizer build (build-asan, clang)
# and explores from each seed corpus for the given time, two targets at a
# time. Any finding (crash, leak, undefined behaviour, a read beyond the
# input) fails the run, with the end of that target's log; the reproducer is
# left in build-asan/findings/. ctest in build-asan replays the seeds alone.
# Usage: scripts/fuzz.sh [seconds per target]   (default 60; CI explores 15)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="$here/build-asan"

# The preset asan (CMakePresets.json) holds the compiler and the switches.
cd "$here"
if [ ! -f "$build/CMakeCache.txt" ]; then cmake --preset asan >/dev/null; fi
cmake --build "$build" -j2 --target korvane_fuzzers
# fuzz/CMakeLists.txt is the one list of the targets.
mapfile -t targets <"$build/fuzz/targets.txt"

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:symbolize=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
findings="$build/findings"
mkdir -p "$findings"

explore() { # target
    local target="$1"
    # New inputs go to a scratch corpus; the seeds in the tree stay as committed.
    local scratch="$build/corpus/$target" log="$build/fuzz/$target.log"
    mkdir -p "$scratch"
    if "$build/fuzz/$target" -max_total_time="$seconds" -detect_leaks=1 -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/$target-" \
        "$scratch" "$here/fuzz/corpus/$target" >"$log" 2>&1; then
        echo "== $target: ${seconds} s, $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") inputs, no finding"
    else
        { echo "FINDING in $target:"; tail -n 60 "$log"; } >&2
        return 1
    fi
}

status=0
pids=()
for target in "${targets[@]}"; do
    explore "$target" &
    pids+=($!)
    # Two cores: two fuzzers at a time.
    if ((${#pids[@]} == 2)); then
        wait "${pids[0]}" || status=1
        pids=("${pids[@]:1}")
    fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit "$status"
