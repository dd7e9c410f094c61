#!/usr/bin/env bash
# Installs what Zelqo needs, builds it and starts it on the embedded backend.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset dev
cmake --build --preset dev
exec build/dev/src/app/zelqo
