#!/usr/bin/env bash
# Runs every benchmark several times and prints the medians as one table.
# Not a test: the figures depend on the machine and what else it is doing.
#
# Usage: bench/run_all.sh [build-dir] [runs] [seconds]
#   build-dir  where korvane and korvane-sim are built (default build)
#   runs       runs of each benchmark (default 3)
#   seconds    length of each polling measurement (default 20)
# Needs Xvfb (apt-get install xvfb). The floor, log and reader benchmarks are
# built in build-dir itself when it was configured with -DKORVANE_BENCH=ON,
# else in build-bench.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
runs="${2:-3}"
seconds="${3:-20}"
command -v Xvfb >/dev/null || { echo "needs Xvfb (apt-get install xvfb)" >&2; exit 2; }
source "$here/bench/common.sh"

work="$(mktemp -d)"
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

bench_build="$here/build-bench"
if grep -q '^KORVANE_BENCH:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null; then
    bench_build="$build"
else
    cmake -S "$here" -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BENCH=ON \
        -DBUILD_TESTING=OFF -DKORVANE_BUILD_SIM=OFF >/dev/null
fi
cmake --build "$bench_build" -j2 --target bench_log bench_config bench_floor >/dev/null
start_xvfb "$work"

# The program's CPU per poll beside bench_floor showing the same four texts
# per answer in plain widgets, all rounds at once as compare.sh runs them:
# each under an X server of its own against a simulator of its own. Rounds
# of the two taken at the same moment under the same load; a figure taken
# alone moves with whatever else the machine does.
echo "CPU per poll beside the four-text floor, $runs rounds ..." >&2
"$here/bench/compare.sh" cpu "$runs" "$seconds" "$build" "$bench_build/bench/bench_floor,KORVANE_FLOOR=four" \
    >/dev/null 2>"$work/cpu-rounds" || { cat "$work/cpu-rounds" >&2; exit 1; }
# "round N: build VALUE floor VALUE (load L)"
mapfile -t cpu_k < <(awk '/^round/ {print $4}' "$work/cpu-rounds")
mapfile -t cpu_f < <(awk '/^round/ {print $6}' "$work/cpu-rounds")
sed 's/^/  /' "$work/cpu-rounds" >&2

# Poll rate on loopback, headless: the existing script, run several times.
poll_ratio() {
    QT_QPA_PLATFORM=offscreen "$here/bench/poll_rate.sh" "$build" "$seconds" | sed -n 's/^ratio to 20\/s: \([0-9.]*\).*/\1/p'
}

# startup_ms runs in a command substitution, where the EXIT trap never hears
# of the processes it starts: it stops its own.
stop_own() { kill "${pids[@]:$1}" 2>/dev/null || true; }

# Process start to the first poll on the wire, under the X server. The
# simulator stamps each request with the wall clock to the millisecond.
startup_ms() {
    local dir="$work/start.$1" own=${#pids[@]}
    prepare_run_dir "$dir"
    local port prog t0 stamp
    start_sim "$dir/sim.log"; port="$sim_port"
    t0=$(date +%s.%N)
    start_program "$dir" "$port"
    wait_first_poll "$dir/sim.log" || {
        echo "no poll" >&2
        stop_own "$own"
        return 1
    }
    stop_own "$own"
    stamp="$(grep -m 1 "$poll_pattern" "$dir/sim.log" | awk '{print $1}')"
    awk -v t0="$t0" -v stamp="$stamp" -v midnight="$(date -d "$(date -d @"${t0%.*}" +%F)" +%s)" 'BEGIN {
        split(stamp, p, ":"); t1 = midnight + p[1] * 3600 + p[2] * 60 + p[3];
        printf "%.1f\n", (t1 - t0) * 1000 }'
}

declare -a ratio start log_s log_first log_last log_ratio log_peak conf_ms save_row save_cpu save_beyond
for run in $(seq "$runs"); do
    echo "run $run of $runs ..." >&2
    ratio+=("$(poll_ratio)")
    start+=("$(startup_ms "$run")")
    read -r _ _ _ _ _ total _ first _ last _ lratio _ peak _ _ \
        < <(QT_QPA_PLATFORM=offscreen "$bench_build/bench/bench_log" 2>/dev/null)
    log_s+=("$total"); log_first+=("$first"); log_last+=("$last"); log_ratio+=("$lratio"); log_peak+=("$peak")
    read -r _ _ _ _ _ med _ < <("$bench_build/bench/bench_config" 7)
    conf_ms+=("$med")
    read -r prow pcpu pdelay pbeyond < <("$here/bench/param_save.sh" "$build" 3 5)
    save_row+=("$prow"); save_cpu+=("$pcpu"); save_beyond+=("$pbeyond")
    echo "  ratio ${ratio[-1]}, start ${start[-1]} ms," \
        "log ${log_s[-1]} s (${log_first[-1]} -> ${log_last[-1]} us, ${log_peak[-1]} MB), reader ${conf_ms[-1]} ms" >&2
done

m() { printf '%s\n' "$@" | median; }
row() { printf '| %-52s | %12s | %-14s |\n' "$1" "$2" "$3"; }
echo
echo "Medians of $runs runs, ${seconds} s per polling measurement; $(nproc) cores, $(date -u +%F)"
row "benchmark" "median" "target"
row "----" "----" "----"
row "poll rate, ratio to 20/s (loopback, headless)" "$(m "${ratio[@]}")" ">= 0.97"
row "CPU s per 1000 polls, program (Xvfb)" "$(m "${cpu_k[@]}")" "<= the floor's"
row "CPU s per 1000 polls, bench_floor four texts (Xvfb)" "$(m "${cpu_f[@]}")" ""
row "CPU program / four-text floor, medians" "$(awk -v a="$(m "${cpu_k[@]}")" -v b="$(m "${cpu_f[@]}")" \
    'BEGIN { printf "%.3f", a / b }')" "<= 1"
row "start-up to first poll on the wire, ms (Xvfb)" "$(m "${start[@]}")" "< 150"
row "traffic log: 200,000 lines, s" "$(m "${log_s[@]}")" ""
row "traffic log: us per line, first 10,000" "$(m "${log_first[@]}")" ""
row "traffic log: us per line, last 10,000" "$(m "${log_last[@]}")" ""
row "traffic log: last / first" "$(m "${log_ratio[@]}")" "flat (~1)"
row "traffic log: peak memory after, MB" "$(m "${log_peak[@]}")" "< 100"
row "configuration reader, 100,000 lines, ms" "$(m "${conf_ms[@]}")" "< 100"
row "parameter save, 4 x 30 rows: ms per row (loopback)" "$(m "${save_row[@]}")" "one round trip"
row "parameter save: CPU ms per row, start-up included" "$(m "${save_cpu[@]}")" ""
row "parameter save: ms per row beyond a 5 ms answer delay" "$(m "${save_beyond[@]}")" "< 1"
