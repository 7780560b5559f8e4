#!/usr/bin/env bash
# Poll-rate benchmark: the program runs headless against korvane-sim on
# loopback for a while on the "Velk Data" page; the simulator's request log
# counts the polls that really reached the gateway.
#
# Usage: bench/poll_rate.sh [build-dir] [seconds]
# Reports polls per second, the ratio to the 20 per second a 50 ms tick
# allows, CPU seconds per 1000 polls, and the program's peak memory.
# Targets: ratio >= 0.97, CPU < 0.5 s per 1000 polls.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
seconds="${2:-20}"
work="$(mktemp -d)"
trap 'kill "$prog" "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/sim/korvane-sim" --port 0 --verbose >"$work/sim.log" 2>/dev/null &
sim=$!
for _ in $(seq 100); do grep -q '^listening' "$work/sim.log" && break; sleep 0.05; done
port="$(sed -n 's/^listening .*:\([0-9]*\)$/\1/p' "$work/sim.log")"

mkdir -p "$work/registry"
printf '[SOFTWARE\\Dremholt\\Korvane]\nIPADDR=sz:127.0.0.1\n' >"$work/registry/local-machine.reg"
cp "$here/sample/Korvane.conf" "$work/"

cd "$work"
KORVANE_REGISTRY_DIR="$work/registry" KORVANE_GATEWAY_PORT="$port" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
    "$build/korvane" &
prog=$!

# Count from the first poll on, so start-up is not part of the measurement.
for _ in $(seq 200); do grep -q 'fn=4 addr=0x3300 count=5' "$work/sim.log" && break; sleep 0.05; done
ticks=$(getconf CLK_TCK)
read_cpu() { awk '{print $14 + $15}' "/proc/$prog/stat"; }
polls_before=$(grep -c 'fn=4 addr=0x3300 count=5' "$work/sim.log" || true)
cpu_before=$(read_cpu)
start=$(date +%s.%N)
sleep "$seconds"
polls_after=$(grep -c 'fn=4 addr=0x3300 count=5' "$work/sim.log" || true)
cpu_after=$(read_cpu)
end=$(date +%s.%N)
peak_kb=$(awk '/VmHWM/ {print $2}' "/proc/$prog/status")

awk -v p="$((polls_after - polls_before))" -v t0="$start" -v t1="$end" \
    -v c="$(( cpu_after - cpu_before ))" -v hz="$ticks" -v kb="$peak_kb" 'BEGIN {
    secs = t1 - t0; rate = p / secs; cpu = c / hz;
    printf "polls: %d in %.2f s\n", p, secs;
    printf "polls per second: %.2f\n", rate;
    printf "ratio to 20/s: %.3f (target >= 0.97)\n", rate / 20;
    printf "CPU seconds per 1000 polls: %.3f (target < 0.5)\n", (p > 0 ? cpu * 1000 / p : 0);
    printf "peak memory: %.1f MiB\n", kb / 1024;
}'
