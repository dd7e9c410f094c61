#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a few seconds on its seed corpus (fuzz/<target>/corpus).
# New inputs go to a scratch folder; the corpus in the tree is read only. The targets come from
# the sanitizer build (the `ci` preset builds them with the libraries its tests use, so after
# tools/test.sh nothing is compiled again); FUZZ_PRESET=fuzz builds the optimised ones that
# tools/fuzz_long.sh runs. usage: tools/fuzz.sh [SECONDS_PER_TARGET]   (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-5}"
# As in tools/test.sh: a fresh clone in another folder reuses the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
preset="${FUZZ_PRESET:-ci}"
cmake --preset "$preset" > /dev/null
cmake --build --preset "$preset" --target fuzz_all

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
for corpus in fuzz/*/corpus; do
    name="$(basename "$(dirname "$corpus")")"
    mkdir -p "$work/$name/new" "$work/$name/found"
    if build/"$preset"/fuzz/"fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/$name/found/" "$work/$name/new" "$corpus" > "$work/$name.log" 2>&1; then
        passed=$((passed + 1))
        echo "fuzz_$name: ok ($(grep -o 'Done [0-9]* runs' "$work/$name.log" | tail -1))"
    else
        failed=$((failed + 1))
        echo "fuzz_$name: FAILED"
        tail -n 40 "$work/$name.log"
        for input in "$work/$name/found"/*; do
            [ -e "$input" ] && echo "input (base64): $(base64 -w0 "$input")"
        done
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
