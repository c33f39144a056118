#!/usr/bin/env bash
# Runs the whole suite on fresh clones of this repository's HEAD while the machine is kept
# busy beside it (stress-ng --cpu CPUS), RUNS times in a row, and prints each run's time and
# result, and its stages' times. A run that fails keeps its clone and tells where it is.
#   tools/measure-loaded-suite.sh [RUNS] [CPUS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
cpus=${2:-8}
command -v stress-ng >/dev/null || scripts/install-deps.sh test
work=$(mktemp -d)
stress-ng --cpu "$cpus" --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null || true; wait "$stress" 2>/dev/null || true' EXIT
echo "load: stress-ng --cpu $cpus beside each run; clones in $work"
failures=0
for run in $(seq "$runs"); do
  clone=$work/run-$run
  git clone -q . "$clone"
  begin=$SECONDS
  status=0
  "$clone/test.sh" >"$work/run-$run.log" 2>&1 || status=$?
  seconds=$((SECONDS - begin))
  if [[ $status -eq 0 ]]; then
    echo "run $run: passed in $seconds s"
    rm -rf "$clone"
  else
    echo "run $run: FAILED (status $status) after $seconds s; log $work/run-$run.log, clone $clone"
    failures=$((failures + 1))
  fi
  sed -n '/^=== stage times/,/^=== [^s]/p' "$work/run-$run.log" | grep '^  ' || true
done
echo "$((runs - failures)) of $runs runs passed"
[[ $failures -eq 0 ]]
