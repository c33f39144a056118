#!/usr/bin/env bash
# Builds the show and starts it in a window; with --web, builds the web page into
# build-web/site and serves it on http://127.0.0.1:8000/.
set -euo pipefail
cd "$(dirname "$0")"
if [[ "${1:-}" == --web ]]; then
  scripts/install-deps.sh web
  cmake --preset web >/dev/null
  cmake --build --preset web -j "$(nproc)"
  echo "Mendrix in a web page: http://127.0.0.1:8000/ (Ctrl+C stops the server)"
  exec python3 -m http.server 8000 --bind 127.0.0.1 --directory build-web/site
fi
scripts/install-deps.sh build
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target mendrix mendrix-sim mendrix-picture
exec build/mendrix "$@"
