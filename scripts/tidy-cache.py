#!/usr/bin/env python3
"""Which sources clang-tidy must read again, for scripts/lint.sh tidy.

A source whose verdict is known needs no second parse: its key is the
clang-tidy version, .clang-tidy, its compile command with this checkout's
and build's folders taken out, and the contents of every file of ours it
includes (from the build's dependency records) and the version of Qt's
headers. A key with a stamp in the cache was clean before.

  tidy-cache.py pending SOURCE_ROOT BUILD CACHE_DIR TIDY_BINARY STATE
      writes "file<TAB>key" for every src/**/*.cpp of the compile commands
      to STATE, and prints those without a stamp, one a line
  tidy-cache.py clean CACHE_DIR STATE
      stamps every key in STATE: call it only when the run found nothing
"""
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys


def qt_version():
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", "qt6-base-dev"], capture_output=True,
                              text=True, check=False).stdout
    except OSError:
        return ""


def deps(build, objects):
    """The files each object was built from, as the build recorded them."""
    out = subprocess.run(["ninja", "-C", build, "-t", "deps"] + objects, capture_output=True, text=True,
                         check=False).stdout
    result, current = {}, None
    for line in out.splitlines():
        if line and not line.startswith(" "):
            current = line.split(":", 1)[0]
            # A record ninja calls stale says nothing to trust.
            result[current] = None if "STALE" in line or "deps not found" in line else []
        elif current is not None and result[current] is not None and line.strip():
            result[current].append(line.strip())
    return result


def pending(root, build, cache, tidy, state):
    root, build = os.path.realpath(root), os.path.realpath(build)
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = [e for e in json.load(f) if re.match(re.escape(root) + r"/src/.*\.cpp$", e["file"])]
    common = hashlib.sha256()
    common.update(subprocess.run([tidy, "--version"], capture_output=True, text=True, check=False).stdout.encode())
    with open(os.path.join(root, ".clang-tidy"), "rb") as f:
        common.update(f.read())
    common.update(qt_version().encode())
    objects = {}
    for e in entries:
        args = shlex.split(e["command"])
        objects[e["file"]] = args[args.index("-o") + 1] if "-o" in args else ""
    recorded = deps(build, [o for o in objects.values() if o])
    lines, todo = [], []
    for e in entries:
        key = common.copy()
        key.update(e["command"].replace(build, "@BUILD@").replace(root, "@ROOT@").encode())
        files = recorded.get(objects[e["file"]])
        if not files:
            todo.append(e["file"])
            continue
        for name in files:
            path = os.path.realpath(os.path.join(build, name))
            if path.startswith(root + "/"):
                key.update(path.replace(build, "@BUILD@").replace(root, "@ROOT@").encode())
                with open(path, "rb") as f:
                    key.update(hashlib.sha256(f.read()).digest())
        digest = key.hexdigest()
        lines.append(f"{e['file']}\t{digest}\n")
        if not os.path.exists(os.path.join(cache, digest)):
            todo.append(e["file"])
    with open(state, "w", encoding="utf-8") as f:
        f.writelines(lines)
    for name in todo:
        print(name)


def clean(cache, state):
    os.makedirs(cache, exist_ok=True)
    with open(state, encoding="utf-8") as f:
        for line in f:
            open(os.path.join(cache, line.rstrip("\n").split("\t")[1]), "w", encoding="utf-8").close()


if __name__ == "__main__":
    if len(sys.argv) == 7 and sys.argv[1] == "pending":
        pending(*sys.argv[2:])
    elif len(sys.argv) == 4 and sys.argv[1] == "clean":
        clean(*sys.argv[2:])
    else:
        sys.exit(__doc__)
