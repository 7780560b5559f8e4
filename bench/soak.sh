#!/usr/bin/env bash
# Soak run: the program under a virtual X server against the simulator with
# faults mixed in, its memory sampled every 10 s. Not part of CI.
#
# Usage: bench/soak.sh MINUTES [build-dir]
# Faults: the simulator drops the connection after 690 requests (about every
# 30 s at 20 polls and 3 live-dialog reads per second) and sends a piece of
# garbage once per connection; a live value dialog ("Live ADC", DIALOG_3) is
# open all the time. Prints the RSS at start, at the end and the largest step
# between two samples, and how many connections the simulator served.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
minutes="${1:?usage: bench/soak.sh MINUTES [build-dir]}"
build="$(cd "${2:-$here/build}" && pwd)"
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install xvfb xdotool)" >&2; exit 2; }
done
source "$here/bench/common.sh"

work="$(mktemp -d)"
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
start_xvfb "$work"

prepare_run_dir "$work"
start_sim "$work/sim.log" --drop-after 690 --garbage-after 300
start_program "$work" "$sim_port"
window="$(wait_window '^Korvane v')"
[ -n "$window" ] || { cat "$work/korvane.log" >&2; exit 1; }
wait_first_poll "$work/sim.log" || { echo "no poll reached the simulator" >&2; exit 1; }

# The "Live ADC" button of the sample configuration, where the screenshots find it.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 34)) $((Y + 369)) click 1
dialog="$(wait_window '^Raw converter value$' 50)"
if [ -n "$dialog" ]; then echo "live dialog open"; else echo "WARNING: the live dialog did not open; soaking without it" >&2; fi

first="$(rss_kb "$prog")"
previous="$first"
largest=0
end=$((SECONDS + minutes * 60))
echo "RSS at start: $first kB"
while ((SECONDS < end)); do
    sleep 10
    kill -0 "$prog" 2>/dev/null || { echo "the program ended during the soak" >&2; cat "$work/korvane.log" >&2; exit 1; }
    now="$(rss_kb "$prog")"
    step=$((now - previous))
    ((step > largest)) && largest=$step
    previous="$now"
done
[ -n "$dialog" ] && { xdotool search --name '^Raw converter value$' >/dev/null 2>&1 || echo "WARNING: the live dialog closed during the soak" >&2; }
echo "RSS at end: $previous kB"
echo "largest step between samples: $largest kB"
echo "RSS growth: $((previous - first)) kB in $minutes min"
echo "requests served: $(grep -c 'fn=' "$work/sim.log" || true); live dialog reads: $(grep -c 'addr=0x0250' "$work/sim.log" || true)"
