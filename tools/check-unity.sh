#!/usr/bin/env bash
# Builds the screens and the test programs in CI's batches of files (the dev-unity preset, its
# own build folder), so that two files of one folder with the same file-local name fail here
# instead of in CI. The everyday dev build stays file by file: its errors and its debugger
# point at the file itself, and an edit recompiles one file, not its batch.
# Arguments are passed to the build (e.g. --target features_tests, -j3).
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
cmake --preset dev-unity >/dev/null
cmake --build --preset dev-unity "$@"
