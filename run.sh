#!/usr/bin/env bash
# Builds the show and starts it in a window.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh build
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target mendrix mendrix-sim mendrix-picture
exec build/mendrix "$@"
