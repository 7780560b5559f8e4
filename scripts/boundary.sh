#!/usr/bin/env bash
# Checks that src/core and src/cli include nothing of the widgets: no header
# of src/gui or src/app, and no Qt header outside QtCore and QtNetwork; and
# that the link and the bus include nothing of diag or params, nor the link
# anything of the bus. It
# reads the sources only, so it takes a moment; the configure checks what the
# same targets link (cmake/KorvaneBoundary.cmake).
# Usage: scripts/boundary.sh [source-root]   (default: this checkout)
# QT_INCLUDE_DIR names Qt's include folder when it is not where Debian puts it.
set -euo pipefail

here="$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)"
qt="${QT_INCLUDE_DIR:-/usr/include/$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)/qt6}"
[ -d "$qt/QtCore" ] || { echo "Qt's headers are not in $qt: scripts/setup.sh installs them" >&2; exit 2; }

allowed=(QtCore QtNetwork)
# Every header name a Qt module other than those provides, and the names the
# allowed ones provide (a name found in both is allowed).
declare -A ours=()
for module in "${allowed[@]}"; do
    for f in "$qt/$module"/*; do ours["${f##*/}"]=1; done
done

bad=()
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"]'
while IFS=: read -r file line text; do
    [[ "$text" =~ $pattern ]] || continue
    header="${BASH_REMATCH[1]}"
    case "$header" in
    gui/* | app/*) bad+=("$file:$line: $header (a part with widgets)") ;;
    Qt*/*)
        module="${header%%/*}"
        [[ " ${allowed[*]} " == *" $module "* ]] || bad+=("$file:$line: $header ($module)")
        ;;
    Q*)
        if [ -z "${ours[$header]:-}" ]; then
            for dir in "$qt"/Qt*/; do
                if [ -e "$dir$header" ]; then
                    bad+=("$file:$line: $header ($(basename "$dir"))")
                    break
                fi
            done
        fi
        ;;
    esac
done < <(cd "$here" && grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' src/core src/cli --include='*.h' --include='*.cpp')

# Inside the core the request path leans on nothing that reads it: the link
# knows nothing of the bus, and neither knows the diagnostics or the
# parameter files, which use both.
while IFS=: read -r file line text; do
    [[ "$text" =~ $pattern ]] || continue
    bad+=("$file:$line: ${BASH_REMATCH[1]} (the request path must not depend on it)")
done < <(cd "$here" && {
    grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"core/(diag|params)/' src/core/bus src/core/link || true
    grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"core/bus/' src/core/link || true
})

if ((${#bad[@]})); then
    echo "src/core and src/cli include what they must not:"
    printf '  %s\n' "${bad[@]}"
    exit 1
fi
echo "src/core and src/cli include QtCore and QtNetwork only"
