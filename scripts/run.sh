#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program against the gateway
# simulator on loopback with the sample configuration. The demo keeps its own
# remembered address and working directory, so a user's own are not touched.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
"$here/scripts/setup.sh" "$build"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found (DISPLAY is not set): the program needs a screen." >&2
    echo "Run it under a virtual display instead:  xvfb-run -a scripts/run.sh" >&2
    exit 2
fi

demo="$here/demo-run"
mkdir -p "$demo/registry"
cp "$here/sample/Korvane.conf" "$demo/Korvane.conf"

port="${KORVANE_DEMO_PORT:-1502}"
"$build/sim/korvane-sim" --host 127.0.0.1 --port "$port" >"$demo/sim.log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    grep -q '^listening' "$demo/sim.log" 2>/dev/null && break
    kill -0 "$sim" 2>/dev/null || { cat "$demo/sim.log" >&2; exit 1; }
    sleep 0.1
done

# The demo's address store says 127.0.0.1; the simulator's port replaces 502.
cat >"$demo/registry/local-machine.reg" <<REG
[SOFTWARE\\Dremholt\\Korvane]
IPADDR=sz:127.0.0.1
REG

cd "$demo"
KORVANE_REGISTRY_DIR="$demo/registry" KORVANE_GATEWAY_PORT="$port" "$build/korvane"
