#!/usr/bin/env bash
# Checks the sources against .clang-format and .clang-tidy.
# Usage: scripts/lint.sh [format|tidy] [tidy-build-dir]
#   format  every *.cpp and *.h under src tests sim bench fuzz is formatted
#   tidy    clang-tidy over every src/**/*.cpp, using the compile commands of
#           a build folder (default build, which scripts/setup.sh makes)
#   (none)  both; each half runs even after the other failed
# The exit status is non-zero on any unformatted file or any finding.
# CLANG_FORMAT, CLANG_TIDY and RUN_CLANG_TIDY name other binaries; version 14
# is what the configuration files are written for and what CI installs.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
what="${1:-all}"
tidy_build="${2:-$here/build}"

# The versioned names first: where several LLVM versions are installed, the
# plain name may belong to another one, whose output differs.
pick() { # variable default...
    local var="$1"
    shift
    if [ -n "${!var:-}" ]; then
        echo "${!var}"
        return
    fi
    local name
    for name in "$@"; do
        if command -v "$name" >/dev/null; then
            echo "$name"
            return
        fi
    done
    echo "$1"
}

check_version() { # binary
    local version
    version="$("$1" --version | grep -o 'version [0-9]*' | head -n1 | cut -d' ' -f2)"
    if [ "$version" != 14 ]; then
        echo "note: $1 is version ${version:-unknown}; the configuration is written for 14," \
            "so its verdict may differ from CI's" >&2
    fi
}

format() {
    local clang_format
    clang_format="$(pick CLANG_FORMAT clang-format-14 clang-format)"
    if ! command -v "$clang_format" >/dev/null; then
        echo "$clang_format not found: scripts/setup.sh installs it" >&2
        return 1
    fi
    check_version "$clang_format"
    local files=()
    mapfile -t files < <(cd "$here" && find src tests sim bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
    local out status=0
    # One run for the whole tree; one report per file is enough to name it.
    out="$(cd "$here" && "$clang_format" --dry-run -Werror --ferror-limit=1 "${files[@]}" 2>&1)" || status=$?
    local bad=()
    mapfile -t bad < <(printf '%s\n' "$out" | sed -n -E 's/^([^:]+):[0-9]+:[0-9]+: error: .*clang-format-violations.*/\1/p' | sort -u)
    if ((${#bad[@]})); then
        echo "Not formatted (clang-format -i <file> formats one):"
        printf '  %s\n' "${bad[@]}"
        echo "${#bad[@]} of ${#files[@]} files not formatted"
        return 1
    fi
    if ((status != 0)); then
        # Not a formatting verdict: a bad configuration or an unreadable file.
        printf '%s\n' "$out" >&2
        return 1
    fi
    echo "${#files[@]} files formatted"
}

tidy() {
    local clang_tidy run_clang_tidy
    clang_tidy="$(pick CLANG_TIDY clang-tidy-14 clang-tidy)"
    run_clang_tidy="$(pick RUN_CLANG_TIDY run-clang-tidy-14 run-clang-tidy)"
    if ! command -v "$clang_tidy" >/dev/null || ! command -v "$run_clang_tidy" >/dev/null; then
        echo "$clang_tidy or $run_clang_tidy not found: scripts/setup.sh installs them" >&2
        return 1
    fi
    check_version "$clang_tidy"
    # The build's own compile commands: the sources are parsed with the flags
    # they are compiled with, and the build has made moc's output.
    if [ ! -f "$tidy_build/compile_commands.json" ]; then
        echo "$tidy_build/compile_commands.json not found: scripts/setup.sh makes it" >&2
        return 1
    fi

    # Only our sources: moc's output lives in the build folder and never
    # matches. A source whose key (its command, the files of ours it
    # includes, the checks) was clean before is not read again
    # (scripts/tidy-cache.py; KORVANE_TIDY_CACHE=none reads them all).
    local cache="${KORVANE_TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane/clang-tidy}"
    local state todo=() log status=0 scratch=""
    state="$(mktemp)"
    log="$(mktemp)"
    if [ "$cache" = none ]; then
        scratch="$(mktemp -d)"
        cache="$scratch"
    fi
    if ! python3 "$here/scripts/tidy-cache.py" pending "$here" "$tidy_build" "$cache" "$clang_tidy" "$state" >"$log"; then
        echo "clang-tidy: could not tell which sources to read" >&2
        rm -f "$state" "$log"
        return 1
    fi
    mapfile -t todo <"$log"
    : >"$log"
    local total
    total="$(wc -l <"$state")"
    if ((${#todo[@]})); then
        echo "clang-tidy: ${#todo[@]} of $total sources to read (the rest were clean as they are)"
        # The compile commands are gcc's; clang names an empty variadic part
        # of Qt's logging macros an extension, which the clang builds switch
        # off too. The report is kept plain for CI logs; the per-file command
        # lines and the counts of suppressed warnings say nothing.
        local files
        files="$(printf '%s\n' "${todo[@]}" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd '|')"
        "$run_clang_tidy" -clang-tidy-binary "$clang_tidy" -p "$tidy_build" -j2 -quiet \
            -extra-arg=-Wno-gnu-zero-variadic-macro-arguments \
            "^($files)\$" >"$log" 2>&1 || status=$?
    fi
    sed -E 's/\x1b\[[0-9;]*m//g' "$log" |
        grep -v -E "^$clang_tidy --use-color |^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.\$" || true
    local findings
    findings="$(sed -E 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^/.*:[0-9]+:[0-9]+: (warning|error): .*\]$' | sort -u || true)"
    rm -f "$log"
    if [ -z "$findings" ] && ((status == 0)); then
        python3 "$here/scripts/tidy-cache.py" clean "$cache" "$state"
    fi
    rm -f "$state"
    if [ -n "$scratch" ]; then rm -rf "$scratch"; fi
    if [ -n "$findings" ]; then
        echo "clang-tidy findings:"
        printf '%s\n' "$findings" | sed -E "s|^$here/||; s/: (warning|error): .*\[([^],]+)[],].*/: \2/" | sed 's/^/  /'
        echo "$(printf '%s\n' "$findings" | wc -l) findings"
        return 1
    fi
    if ((status != 0)); then
        echo "clang-tidy failed without a finding (see above)" >&2
        return 1
    fi
    echo "clang-tidy: no findings"
}

case "$what" in
format) format ;;
tidy) tidy ;;
all)
    failed=0
    format || failed=1
    tidy || failed=1
    exit "$failed"
    ;;
*)
    echo "usage: $0 [format|tidy] [tidy-build-dir]" >&2
    exit 2
    ;;
esac
