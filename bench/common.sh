# Shared by the benchmark scripts: a display of our own, simulators on free
# ports, the program with its own address store, and the numbers read from
# /proc. Sourced, not run.

# Starts Xvfb on the first free display number and exports DISPLAY.
start_xvfb() { # work-dir
    exec 9<>"$1/displayfd"
    Xvfb -displayfd 9 -screen 0 1100x760x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$1/displayfd" ] && break; sleep 0.05; done
    export DISPLAY=":$(head -n 1 "$1/displayfd")"
}

# Starts a verbose simulator logging to the given file; prints its port.
start_sim() { # log-file [simulator options...]
    local log="$1"; shift
    "$build/sim/korvane-sim" --port 0 --verbose "$@" >"$log" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 200); do grep -q '^listening' "$log" 2>/dev/null && break; sleep 0.05; done
    sed -n 's/^listening .*:\([0-9]*\)$/\1/p' "$log"
}

# A working folder with the sample configuration and an address store that
# points at loopback.
prepare_run_dir() { # dir
    mkdir -p "$1/registry"
    printf '[SOFTWARE\\Dremholt\\Korvane]\nIPADDR=sz:127.0.0.1\n' >"$1/registry/local-machine.reg"
    cp "$here/sample/Korvane.conf" "$1/"
}

# The live poll of module 0 on the "Velk Data" page, as the simulator logs it.
poll_pattern='fn=4 addr=0x3300 count=5'
count_polls() { grep -c "$poll_pattern" "$1" || true; }
wait_first_poll() { # log
    for _ in $(seq 400); do grep -q "$poll_pattern" "$1" && return 0; sleep 0.025; done
    return 1
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

median() { sort -g | awk '{v[NR] = $1} END {if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
