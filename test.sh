#!/usr/bin/env bash
# Builds everything and runs the whole test suite: on the release build, under
# AddressSanitizer with UndefinedBehaviorSanitizer, and under ThreadSanitizer; before
# that, replays the fuzzers' corpora and fuzzes for a minute among them, and builds the web
# page and tests it in headless Chromium, and builds the Debian package and checks it
# (lintian, appstreamcli, installed into a scratch root), and builds the Windows programs
# and their zip and tests them under Wine; so that the suite's summary closes the output.
# Exits with the first failure.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test

jobs=$(nproc)
# The sanitizers' options (and the suppression of a leak inside libpulse) come with the
# asan and tsan test presets, so a bare `ctest --preset asan` runs the same way.

echo "=== fuzz: the picture loader, the key scripts and the command lines, seeds replayed and a minute of fuzzing"
fuzz/run-fuzz.sh 60

echo "=== web: the page built with Emscripten, tested in headless Chromium"
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"
# A page test times the show against the browser's timers, which a machine busy with the
# other browsers can hold back now and then: a failed test runs once more before it counts.
ctest --preset web -j 4 --timeout 300 --repeat until-pass:2

echo "=== package: the Debian package built with the package preset and checked"
tests/package_test.sh "$jobs"

echo "=== windows: the programs cross-built with mingw-w64, their zip, tested under Wine"
tests/windows_test.sh "$jobs"

for preset in default asan tsan; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: tests"
  ctest --preset "$preset" -j "$jobs" --timeout 600
done
