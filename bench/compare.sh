#!/usr/bin/env bash
# Compares builds of the program with each other under the same load: the
# figures of bench/run_all.sh move with whatever else the machine does, so a
# before/after taken an hour apart says little on a shared machine.
#
# Usage: bench/compare.sh cpu|start [runs] [seconds] build[,VAR=value...]...
#   build  a build folder (its korvane runs), or a program to run instead,
#          such as bench_floor of a -DKORVANE_BENCH=ON build
#   cpu    all builds poll at once, each under an X server of its own against
#          a simulator of its own, for seconds; per round and as medians: CPU
#          seconds per 1000 polls (all threads, from /proc/PID/task/*/schedstat,
#          to the nanosecond)
#   start  one build after the other, runs times over: process start to the
#          first poll on the wire, in ms, as in run_all.sh
#   VAR=value  environment for that build only (QT_XCB_NO_MITSHM=1, ...)
# A build is named in the output by its folder's name and its variables.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:-}"
runs="${2:-5}"
seconds="${3:-20}"
shift 3 || true
if [[ "$mode" != cpu && "$mode" != start ]] || (($# == 0)); then
    echo "usage: $0 cpu|start [runs] [seconds] build[,VAR=value...]..." >&2
    exit 2
fi
command -v Xvfb >/dev/null || { echo "needs Xvfb (apt-get install xvfb)" >&2; exit 2; }

work="$(mktemp -d)"
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

declare -a programs labels envs
build=""
for candidate in "$@"; do
    IFS=, read -r -a fields <<<"$candidate"
    if [ -d "${fields[0]}" ]; then
        programs+=("$(cd "${fields[0]}" && pwd)/korvane")
        [ -n "$build" ] || build="$(cd "${fields[0]}" && pwd)"
    else
        programs+=("$(cd "$(dirname "${fields[0]}")" && pwd)/$(basename "${fields[0]}")")
    fi
    label="$(basename "${fields[0]}")"
    ((${#fields[@]} > 1)) && label+="+$(IFS=+; echo "${fields[*]:1}")"
    labels+=("$label")
    envs+=("$(IFS=' '; echo "${fields[*]:1}")")
done
# The simulator of the first build folder serves them all; a program given
# alone lives in bench/ of its build folder.
[ -n "$build" ] || build="$(cd "$(dirname "${programs[0]}")/.." && pwd)"
[ -x "$build/sim/korvane-sim" ] || { echo "no simulator in $build/sim" >&2; exit 2; }
source "$here/bench/common.sh"

cpu_ns() { # pid
    local total=0 f
    for f in /proc/"$1"/task/*/schedstat; do total=$((total + $(cut -d' ' -f1 "$f" 2>/dev/null || echo 0))); done
    echo "$total"
}

# Starts build i in a folder made by prepare_run_dir, under the current
# DISPLAY, against the simulator on port; sets prog.
launch() { # i dir port
    local i="$1" dir="$2" port="$3"
    (
        cd "$dir"
        for assignment in ${envs[$i]}; do export "${assignment?}"; done
        KORVANE_REGISTRY_DIR="$dir/registry" KORVANE_GATEWAY_PORT="$port" XDG_CONFIG_HOME="$dir/config" \
            exec "${programs[$i]}" >"$dir/korvane.log" 2>&1
    ) &
    prog=$!
    pids+=("$prog")
}

declare -A results
if [ "$mode" = cpu ]; then
    for round in $(seq "$runs"); do
        declare -a progs=() logs=() k0=() c0=()
        for i in "${!programs[@]}"; do
            dir="$work/$round.$i"
            mkdir -p "$dir"
            start_xvfb "$dir"
            start_sim "$dir/sim.log"
            prepare_run_dir "$dir"
            launch "$i" "$dir" "$sim_port"
            progs[i]=$prog
            logs[i]="$dir/sim.log"
        done
        for log in "${logs[@]}"; do wait_first_poll "$log" || { echo "no polls" >&2; exit 1; }; done
        sleep 1 # past start-up
        for i in "${!programs[@]}"; do k0[i]=$(count_polls "${logs[i]}"); c0[i]=$(cpu_ns "${progs[i]}"); done
        sleep "$seconds"
        line="round $round:"
        for i in "${!programs[@]}"; do
            value=$(awk -v c=$(($(cpu_ns "${progs[i]}") - c0[i])) -v k=$(($(count_polls "${logs[i]}") - k0[i])) \
                'BEGIN { printf "%.4f", c / 1e9 * 1000 / k }')
            results[$i]+="$value "
            line+=" ${labels[i]} $value"
        done
        echo "$line (load $(cut -d' ' -f1 /proc/loadavg))" >&2
        kill "${pids[@]}" 2>/dev/null || true
        wait 2>/dev/null || true
        pids=()
    done
    echo "CPU s per 1000 polls, medians of $runs rounds of ${seconds} s, all builds at once:"
else
    start_xvfb "$work"
    for round in $(seq "$runs"); do
        line="round $round:"
        for i in "${!programs[@]}"; do
            dir="$work/$round.$i"
            mkdir -p "$dir"
            start_sim "$dir/sim.log"
            sim=${pids[-1]}
            prepare_run_dir "$dir"
            t0=$(date +%s.%N)
            launch "$i" "$dir" "$sim_port"
            wait_first_poll "$dir/sim.log" || { echo "no poll" >&2; exit 1; }
            kill "$prog" "$sim" 2>/dev/null || true
            stamp="$(grep -m 1 "$poll_pattern" "$dir/sim.log" | awk '{print $1}')"
            value=$(awk -v t0="$t0" -v stamp="$stamp" -v midnight="$(date -d "$(date -d @"${t0%.*}" +%F)" +%s)" \
                'BEGIN { split(stamp, p, ":"); printf "%.1f", (midnight + p[1] * 3600 + p[2] * 60 + p[3] - t0) * 1000 }')
            results[$i]+="$value "
            line+=" ${labels[i]} $value"
        done
        echo "$line (load $(cut -d' ' -f1 /proc/loadavg))" >&2
    done
    echo "Start-up to the first poll on the wire, ms, medians of $runs rounds, one build after the other:"
fi
for i in "${!programs[@]}"; do
    # shellcheck disable=SC2086 # one value per word
    printf '  %-40s %s\n' "${labels[i]}" "$(printf '%s\n' ${results[$i]} | median)"
done
