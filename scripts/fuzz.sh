#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, build-fuzz) and runs each from its seed
# corpus for the given time. Any finding (crash, leak, undefined behaviour,
# a read beyond the input) stops with the target's status; the reproducer is
# left in build-fuzz/findings/.
# Usage: scripts/fuzz.sh [seconds per target]   (default 60)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="$here/build-fuzz"

# The preset fuzz (CMakePresets.json) holds the compiler and the switches;
# CI adds -Werror, as for every build.
werror=()
if [ "${CI:-}" = "true" ]; then werror=(-DKORVANE_WERROR=ON); fi
cmake -S "$here" --preset fuzz "${werror[@]}" >/dev/null
cmake --build "$build" -j2 --target korvane_fuzzers

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:symbolize=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
findings="$build/findings"
mkdir -p "$findings"
targets=(fuzz_config fuzz_framer fuzz_livesample fuzz_gridframe fuzz_paramresponse fuzz_dialoganswer fuzz_paramfile
    fuzz_framedescription)
status=0
for target in "${targets[@]}"; do
    # New inputs go to a scratch corpus; the seeds in the tree stay as committed.
    scratch="$build/corpus/$target"
    mkdir -p "$scratch"
    echo "== $target: ${seconds} s"
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -detect_leaks=1 -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/$target-" \
        "$scratch" "$here/fuzz/corpus/$target" >"$build/$target.log" 2>&1; then
        echo "FINDING in $target:" >&2
        tail -n 60 "$build/$target.log" >&2
        status=1
    else
        grep -E '^stat::number_of_executed_units|^Done' "$build/$target.log" || true
    fi
done
exit "$status"
