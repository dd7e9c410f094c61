#!/usr/bin/env bash
# Fails when a C++ source of the project differs from .clang-format and lists those files; CI
# calls it before building. How a file is formatted depends on clang-format's version: the one
# tools/install-deps.sh installs is the reference.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
    echo "clang-format is not installed (tools/install-deps.sh installs it)" >&2
    exit 2
fi
echo "checking with $(clang-format --version)"
# clang-format fails on each unformatted file; the listing below is what tells.
bad=$({ git ls-files -z '*.cpp' '*.h' |
    xargs -0 -n 50 clang-format --style=file --dry-run --Werror 2>&1 || true; } |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$bad" ]; then
    echo "$bad" | sed 's/^/not formatted: /'
    echo "run: git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i"
    exit 1
fi
echo "formatting: all sources match .clang-format"
