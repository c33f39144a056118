#!/usr/bin/env bash
# Installs the Debian packages the project needs that are missing.
#   scripts/install-deps.sh build   what building and running the programs takes
#   scripts/install-deps.sh test    that, plus what the test suite, the benchmarks and the
#                                   package check take
set -euo pipefail

build_packages=(cmake g++ make pkg-config libsdl2-dev libpng-dev libimagequant-dev)
test_packages=(libgtest-dev libbenchmark-dev xvfb xdotool x11-utils imagemagick sox clang
               libclang-rt-14-dev python3 dpkg-dev file lintian appstream
               pulseaudio pulseaudio-utils python3-xlib)

wanted=("${build_packages[@]}")
if [[ "${1:-build}" == test ]]; then
  wanted+=("${test_packages[@]}")
fi

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
