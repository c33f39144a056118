#!/usr/bin/env bash
# The test suite, in two tiers (docs/design.md, "Testing", says when to run which):
#   ./test.sh          the whole suite: the tests on the release build, under
#                      AddressSanitizer with UndefinedBehaviorSanitizer and under
#                      ThreadSanitizer; the fuzzers' corpora replayed and a minute of fuzzing;
#                      the web page built and tested in headless Chromium and Firefox; the
#                      Debian package built and checked (lintian, appstreamcli, installed
#                      into a scratch root); the Windows programs and their zip built and
#                      tested under Wine.
#   ./test.sh quick    the release build's tests of the console, the show, the simulated
#                      host and the tools (ctest --preset quick): no window, browser,
#                      package or Windows stage.
# The whole suite runs its stages side by side, each into its own log in build-logs/, and
# shows the log of every stage that failed; it ends with each stage's time and then the
# release build's ctest summary. Exits non-zero when any stage failed.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test

jobs=$(nproc)
# The sanitizers' options (and the suppression of a leak inside libpulse) come with the
# asan and tsan test presets, so a bare `ctest --preset asan` runs the same way.

if [[ "${1:-}" == quick ]]; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$jobs"
  ctest --preset quick -j "$jobs" --timeout 120
  exit
elif [[ $# -ne 0 ]]; then
  echo "usage: ./test.sh [quick]" >&2
  exit 2
fi

logs=build-logs
rm -rf "$logs"
mkdir -p "$logs"
# Builds that run side by side share the cores: each gets a part, at least two.
stage_jobs=$(((jobs + 1) / 2))
((stage_jobs >= 2)) || stage_jobs=2

build() { # build PRESET: configure and build one preset
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$stage_jobs"
}
suite() { # suite PRESET: build it and run its ctest
  build "$1"
  ctest --preset "$1" -j "$stage_jobs" --timeout 600
}
fuzz_stage() { fuzz/run-fuzz.sh 60; }
web_stage() {
  build web
  ctest --preset web -j 4 --timeout 300
}
package_stage() { tests/package_test.sh "$stage_jobs"; }
# The Windows libraries need nothing else, so they are built at once; tests/windows_test.sh
# then finds them built.
windows_libraries_stage() { scripts/build-windows-deps.sh build-windows/deps; }
windows_stage() { tests/windows_test.sh "$stage_jobs"; }
default_build_stage() { build default; }
default_tests_stage() { ctest --preset default -j "$stage_jobs" --timeout 600; }
asan_stage() { suite asan; }
tsan_stage() { suite tsan; }

declare -A pids took result
order=()
start() { # start NAME [NICENESS]: runs NAME_stage in the background, into build-logs/NAME.log
  local name=$1 niceness=${2:-0}
  order+=("$name")
  echo "=== $name: started (log: $logs/$name.log)"
  (
    begin=$SECONDS
    trap 'echo $((SECONDS - begin)) >"$logs/$name.seconds"' EXIT
    renice -n "$niceness" -p "$BASHPID" >/dev/null
    "${name}_stage"
  ) >"$logs/$name.log" 2>&1 &
  pids[$name]=$!
}
failed=()
finish() { # finish NAME: waits for the stage; its log is shown when it failed
  local name=$1 status=0
  wait "${pids[$name]}" || status=$?
  took[$name]=$(cat "$logs/$name.seconds" 2>/dev/null || echo "?")
  result[$name]=passed
  if [[ $status -eq 0 ]]; then
    echo "=== $name: passed in ${took[$name]} s"
  else
    echo "=== $name: FAILED (status $status) after ${took[$name]} s; its log, $logs/$name.log:"
    cat "$logs/$name.log"
    echo "=== $name: FAILED, its log above ($logs/$name.log)"
    failed+=("$name")
    result[$name]=FAILED
  fi
}

begun=$SECONDS
# The Windows stage tests against the release build's programs, and builds in build/ too:
# it starts once the release build is done, and so does the release build's suite;
# everything else starts at once. The longest chains (the release build with its suite and
# the Windows stage after it, and the AddressSanitizer suite) go first; the shorter stages
# take the cores they leave.
for name in default_build asan windows_libraries; do
  start "$name"
done
for name in tsan web fuzz package; do
  start "$name" 10
done
finish default_build
if [[ ${#failed[@]} -eq 0 ]]; then
  start default_tests
fi
finish windows_libraries
if [[ ${#failed[@]} -eq 0 ]]; then
  start windows
fi
for name in "${order[@]}"; do
  [[ -n "${took[$name]:-}" ]] || finish "$name"
done

echo "=== stage times (side by side; the whole run took $((SECONDS - begun)) s)"
for name in "${order[@]}"; do
  printf '  %-18s %5s s  %s\n' "$name" "${took[$name]}" "${result[$name]}"
done
if [[ ${#failed[@]} -ne 0 ]]; then
  echo "=== FAILED: ${failed[*]} (logs in $logs/)"
fi
# The sanitizer suites' summaries, then the release build's, so that the suite's summary
# closes the output.
for name in asan tsan default_tests; do
  if [[ -n "${took[$name]:-}" ]] && grep -q "tests passed" "$logs/$name.log"; then
    echo "=== ${name%_tests}: ctest summary"
    sed -n '/tests passed/,$p' "$logs/$name.log"
  fi
done
[[ ${#failed[@]} -eq 0 ]]
