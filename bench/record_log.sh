#!/usr/bin/env bash
# What recording the traffic log with the polls costs per poll: the program
# alone and the program recording (--record-log with --record-polls) poll
# side by side, each under an X server of its own (bench/compare.sh cpu).
#
# Usage: bench/record_log.sh [runs] [seconds] [build]   (default 7 20 build)
# As the program to run, it execs the build's korvane with the recording on.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -n "${KORVANE_RECORDING_BUILD:-}" ]; then
    # Run by compare.sh in the program's own folder: the file lands there.
    exec "$KORVANE_RECORDING_BUILD/korvane" --record-log "$PWD/shift.log" --record-polls
fi
runs="${1:-7}"
seconds="${2:-20}"
build="$(cd "${3:-$here/build}" && pwd)"
exec "$here/bench/compare.sh" cpu "$runs" "$seconds" "$build" \
    "$here/bench/record_log.sh,KORVANE_RECORDING_BUILD=$build"
