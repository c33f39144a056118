#!/usr/bin/env bash
# Builds the show and starts it in a window; with --web [--port N], builds the web page
# into build-web/site and serves it on http://127.0.0.1:N/ (8000 unless told).
set -euo pipefail
cd "$(dirname "$0")"
if [[ "${1:-}" == --web ]]; then
  port=8000
  if [[ $# -eq 3 && "$2" == --port ]]; then
    port=$3
  elif [[ $# -ne 1 ]]; then
    echo "usage: ./run.sh --web [--port N]" >&2
    exit 2
  fi
  if ! [[ "$port" =~ ^[0-9]{1,5}$ ]] || ((10#$port < 1 || 10#$port > 65535)); then
    echo "run.sh: --port takes a port number from 1 to 65535, not '$port'" >&2
    exit 2
  fi
  port=$((10#$port))
  scripts/serve-site.py build-web/site "$port" --check  # before a build that may take a while
  scripts/install-deps.sh web
  cmake --preset web >/dev/null
  cmake --build --preset web -j "$(nproc)"
  exec scripts/serve-site.py build-web/site "$port"
fi
scripts/install-deps.sh build
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target mendrix mendrix-sim mendrix-picture
exec build/mendrix "$@"
