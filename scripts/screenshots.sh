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

source "$here/bench/common.sh"
start_xvfb "$work"
prepare_run_dir "$work"
start_sim "$work/sim.log"
start_program "$work" "$sim_port"
window="$(wait_window '^Korvane v')"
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
# "All modules" beside the tabs: every cell filled, eight blocks in turn.
click 533 33 2; shoot overview-all.png "$window"
click 533 33 1
click 263 32 1
click 674 71 3; shoot parameters.png "$window"
click 60 32 1; shoot traffic-log.png "$window"
# The log's context menu: "Show time", then "Decode" (the menu opens at the
# pointer, its items 58 and 80 pixels below it).
menu() { xdotool mousemove $((wx + 300)) $((wy + 392)) click 3; sleep 0.5; click 350 $((392 + $1)) 1; }
menu 58
menu 80
shoot diagnostics.png "$window"
click 263 32 1

dialog() { # file, button x, y, dialog caption
    click "$2" "$3" 1
    local id
    id="$(wait_window "^$4( - Velk[0-9]+)?\$" 30)"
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
trend="$(wait_window '^Trend' 30)"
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

# Help > About, through the menu as a hand would; the main window takes the
# keys again first (the trend window had them).
click 700 250 0.5
xdotool key alt+h; sleep 0.5; xdotool key a
about="$(wait_window '^About Korvane$' 30)"
if [ -n "$about" ]; then
    shoot about.png "$about"
    xdotool key --window "$about" Return 2>/dev/null || true; sleep 0.5
else
    echo "no About box appeared" >&2
fi

du -ch "$here"/docs/*.png | tail -n 1
