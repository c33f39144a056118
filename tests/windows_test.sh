#!/usr/bin/env bash
# Builds the Windows programs and their zip (the libraries from Debian's source packages
# with scripts/build-windows-deps.sh, then the windows presets), and tests them under Wine
# against the Linux build in build/ (tests/windows_wine_test.cpp: the simulated show byte
# for byte, the window, its sound, the DLLs, the zip unpacked and run).
#   tests/windows_test.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}

scripts/build-windows-deps.sh build-windows/deps
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
rm -rf build-windows/packages
cpack --preset windows >/dev/null
zip=$(ls build-windows/packages/*.zip)
echo "zip: $zip ($(stat -c %s "$zip") bytes)"

# The Linux programs to compare with, and the test itself.
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target windows_wine_test
MENDRIX_WINDOWS_BUILD=$(pwd)/build-windows build/tests/windows_wine_test
