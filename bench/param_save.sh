#!/usr/bin/env bash
# Time per row of a parameter save: korvane-cli reads four sheets of 30 rows
# each from korvane-sim on loopback, several times. The read cycle sends one
# read at a time, each when the one before is answered, so a row costs one
# round trip; the time per row is taken from the simulator's own stamps of
# the first and the last read of a save. The same against a simulator that
# holds every answer back DELAY ms shows what is left beside the round trip.
#
# Usage: bench/param_save.sh [build-dir] [runs] [delay-ms]
# Prints: ms/row  CPU-ms/row (start-up included)  ms/row-with-delay  ms/row-beyond-delay
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
runs="${2:-5}"
delay="${3:-5}"
source "$here/bench/common.sh"

work="$(mktemp -d)"
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

rows=30
{
    for sheet in Standard Trigger Filling "Mass Flow"; do
        echo "Sheet $sheet"
        for n in $(seq "$rows"); do echo "item '$sheet parameter $n'"; done
        echo
    done
} >"$work/Korvane.conf"
total=$((4 * rows))
ticks=$(getconf CLK_TCK)

# Runs the saves against the simulator on port, which logs to log; prints
# the median ms per row: from the first read of a save to its last, as the
# simulator's clock stamps them, so that starting the process and connecting
# do not count.
saves() { # port log
    local times=()
    for _ in $(seq "$runs"); do
        : >"$work/mark"
        local before
        before=$(wc -l <"$2")
        "$build/korvane-cli" save --module 2 --gateway "127.0.0.1:$1" --config "$work/Korvane.conf" \
            "$work/out.kvp" >/dev/null || { echo "korvane-cli save failed" >&2; exit 1; }
        [ "$(grep -c '^0x' "$work/out.kvp")" -eq "$total" ] || { echo "the file holds too few rows" >&2; exit 1; }
        ! grep -q 'no answer' "$work/out.kvp" || { echo "rows without an answer" >&2; exit 1; }
        times+=("$(tail -n +"$((before + 1))" "$2" | grep 'fn=4 addr=0x2' | awk -v n="$total" '
            { split($1, t, ":"); s = t[1] * 3600 + t[2] * 60 + t[3]; if (NR == 1) first = s; last = s }
            END { printf "%.3f", (last - first) * 1000 / (n - 1) }')")
    done
    printf '%s\n' "${times[@]}" | median
}

# The CPU time of korvane-cli per row, over runs saves, start-up included:
# the shell's own accounting of its children, taken before and after.
cpu_per_row() { # port
    times >"$work/t0"
    for _ in $(seq "$runs"); do
        "$build/korvane-cli" save --module 2 --gateway "127.0.0.1:$1" --config "$work/Korvane.conf" \
            "$work/out.kvp" >/dev/null
    done
    times >"$work/t1"
    cpu() { tail -n 1 "$1" | sed 's/[ms]/ /g' | awk '{ print $1 * 60 + $2 + $3 * 60 + $4 }'; }
    awk -v a="$(cpu "$work/t0")" -v b="$(cpu "$work/t1")" -v n="$((runs * total))" \
        'BEGIN { printf "%.3f", (b - a) * 1000 / n }'
}

start_sim "$work/sim.log" --fixed; plain_port="$sim_port"
start_sim "$work/sim-delay.log" --fixed --delay "$delay"; delay_port="$sim_port"
plain=$(saves "$plain_port" "$work/sim.log")
cpu_per_row "$plain_port" >"$work/cpu"
cpu=$(cat "$work/cpu")
delayed=$(saves "$delay_port" "$work/sim-delay.log")
added=$(awk -v d="$delayed" -v w="$delay" 'BEGIN { printf "%.3f", d - w }')
echo "$plain $cpu $delayed $added"
