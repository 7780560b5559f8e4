#!/usr/bin/env bash
# Installs a pre-commit hook in this checkout that refuses a commit whose
# staged C++ files are not formatted as .clang-format says: what CI's
# format check would refuse, found before the commit instead of after.
# `git commit --no-verify` passes it by. CLANG_FORMAT names another binary.
# Usage: scripts/install-hooks.sh
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
hooks="$(git -C "$here" rev-parse --git-path hooks)"
case "$hooks" in /*) ;; *) hooks="$here/$hooks" ;; esac
mkdir -p "$hooks"
cat >"$hooks/pre-commit" <<'HOOK'
#!/usr/bin/env bash
# Installed by scripts/install-hooks.sh: the format check on what is staged.
set -euo pipefail
clang_format="${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format || true)}"
if [ -z "$clang_format" ]; then
    echo "pre-commit: clang-format not found (scripts/setup.sh installs it); not checked" >&2
    exit 0
fi
bad=()
while IFS= read -r -d '' file; do
    # The staged content, not the working file: that is what is committed.
    if ! git show ":$file" | "$clang_format" --assume-filename="$file" --dry-run -Werror >/dev/null 2>&1; then
        bad+=("$file")
    fi
done < <(git diff --cached --name-only --diff-filter=ACMR -z -- '*.cpp' '*.h')
if ((${#bad[@]})); then
    echo "pre-commit: not formatted (clang-format -i <file>, then git add):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
fi
HOOK
chmod +x "$hooks/pre-commit"
echo "pre-commit hook installed in $hooks"
