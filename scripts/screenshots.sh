#!/usr/bin/env bash
# Takes the README's screenshots: starts the simulator and the program under
# a virtual X server, drives the program to each page and each dialog kind,
# and saves small PNGs in docs/.
# Usage: scripts/screenshots.sh [build-dir]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install xvfb xdotool imagemagick)" >&2; exit 2; }
done

work="$(mktemp -d)"
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# A display of our own, whichever number is free.
exec 3<> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1100x760x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n 1 "$work/displayfd")"

"$build/sim/korvane-sim" --port 0 >"$work/sim.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^listening' "$work/sim.log" && break; sleep 0.05; done
port="$(sed -n 's/^listening .*:\([0-9]*\)$/\1/p' "$work/sim.log")"

mkdir -p "$work/registry"
printf '[SOFTWARE\\Dremholt\\Korvane]\nIPADDR=sz:127.0.0.1\n' >"$work/registry/local-machine.reg"
cp "$here/sample/Korvane.conf" "$work/"
(cd "$work" && KORVANE_REGISTRY_DIR="$work/registry" KORVANE_GATEWAY_PORT="$port" \
    XDG_CONFIG_HOME="$work/config" "$build/korvane" >"$work/korvane.log" 2>&1) &
pids+=($!)

window=""
for _ in $(seq 100); do
    window="$(xdotool search --name '^Korvane v' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { cat "$work/korvane.log" >&2; exit 1; }
sleep 2
eval "$(xdotool getwindowgeometry --shell "$window")"
wx=$X; wy=$Y

click() { xdotool mousemove $((wx + $1)) $((wy + $2)) click 1; sleep "${3:-1}"; }
shoot() { # file, window id
    import -window "$2" "$work/raw.png"
    convert "$work/raw.png" -strip -colors 96 "$here/docs/$1"
}
mkdir -p "$here/docs"

# Window-relative places of the tabs, the "Read" button and the buttons.
click 263 32 3; shoot live-view.png "$window"
click 170 32 2; shoot overview-grid.png "$window"
click 263 32 1
click 674 71 3; shoot parameters.png "$window"
click 60 32 1; shoot traffic-log.png "$window"
click 263 32 1

dialog() { # file, button x, y, dialog caption
    click "$2" "$3" 2
    local id
    id="$(xdotool search --name "^$4\$" 2>/dev/null | head -n 1 || true)"
    if [ -z "$id" ]; then echo "no dialog \"$4\" appeared" >&2; return 1; fi
    shoot "$1" "$id"
    xdotool windowunmap "$id" || true
}
dialog dialog-value.png 34 339 "Module address"
dialog dialog-selector.png 217 339 "Calibration point"
dialog dialog-live.png 34 369 "Raw converter value"
dialog dialog-loss.png 156 369 "Loss control"

# The trend of a moving module, with a change of module half-way.
click 500 200 0.5
xdotool key ctrl+t
sleep 1
trend="$(xdotool search --name '^Trend' 2>/dev/null | head -n 1 || true)"
if [ -n "$trend" ]; then
    xdotool windowmove "$trend" 360 330
    sleep 6
    click 85 75 0.5
    xdotool key Down Return
    sleep 6
    shoot trend.png "$trend"
else
    echo "no trend window appeared" >&2
fi

du -ch "$here"/docs/*.png | tail -n 1
