#!/usr/bin/env bash
# Fails when a C++ source of the project differs from .clang-format; lists the files.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=0
while IFS= read -r -d '' file; do
    if ! clang-format --style=file "$file" | cmp -s - "$file"; then
        echo "not formatted: $file"
        bad=1
    fi
done < <(git ls-files -z '*.cpp' '*.h')
if [ "$bad" -ne 0 ]; then
    echo "run: git ls-files '*.cpp' '*.h' | xargs clang-format -i"
    exit 1
fi
echo "formatting: all sources match .clang-format"
