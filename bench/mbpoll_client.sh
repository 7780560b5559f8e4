#!/usr/bin/env bash
# mbpoll as compare.sh starts a program: against the simulator on
# KORVANE_GATEWAY_PORT, with the program's live poll (unit 255, input
# registers 0x3300, count 5) every 50 ms, so that
#   bench/compare.sh cpu 7 20 BUILD bench/mbpoll_client.sh
# gives the CPU of both under the same load, and their ratio.
set -euo pipefail
exec mbpoll -m tcp -p "${KORVANE_GATEWAY_PORT:?}" -a 255 -t 3 -0 -r $((0x3300)) -c 5 -l 50 127.0.0.1 >/dev/null 2>&1
