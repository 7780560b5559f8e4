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

# Starts a verbose simulator logging to the given file and sets sim_port.
# Not to be called in a command substitution: the subshell would keep the
# simulator's pid from the list the clean-up stops.
start_sim() { # log-file [simulator options...]
    local log="$1"; shift
    "$build/sim/korvane-sim" --port 0 --verbose "$@" >"$log" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 200); do grep -q '^listening' "$log" 2>/dev/null && break; sleep 0.05; done
    sim_port="$(sed -n 's/^listening .*:\([0-9]*\)$/\1/p' "$log")"
}

# A working folder with the sample configuration and an address store that
# points at loopback.
prepare_run_dir() { # dir
    mkdir -p "$1/registry"
    printf '[SOFTWARE\\Dremholt\\Korvane]\nIPADDR=sz:127.0.0.1\n' >"$1/registry/local-machine.reg"
    cp "$here/sample/Korvane.conf" "$1/"
}

# Starts the program in a folder made by prepare_run_dir, against the
# simulator on port, with its own configuration folders; sets prog.
start_program() { # dir port
    (cd "$1" && KORVANE_REGISTRY_DIR="$1/registry" KORVANE_GATEWAY_PORT="$2" XDG_CONFIG_HOME="$1/config" \
        exec "$build/korvane" >"$1/korvane.log" 2>&1) &
    prog=$!
    pids+=($prog)
}

# Prints the id of the first window whose name matches the pattern, waiting
# up to tries tenths of a second for it; prints nothing if none came.
wait_window() { # name-pattern [tries]
    local id=""
    for _ in $(seq "${2:-100}"); do
        id="$(xdotool search --name "$1" 2>/dev/null | head -n 1 || true)"
        [ -n "$id" ] && break
        sleep 0.1
    done
    printf '%s' "$id"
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
