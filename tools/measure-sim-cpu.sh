#!/usr/bin/env bash
# Measures what mendrix-sim costs: instructions and CPU time of a whole show (title, three
# boards with their reveals, farewell), the same with the sound written, a key held for
# an hour of virtual time, and the peak memory of holds of a minute and of ten hours.
# Prints the figures, each the mean of RUNS runs (perf stat).
#   tools/measure-sim-cpu.sh [MENDRIX-SIM] [RUNS]
set -euo pipefail
sim=$(realpath "${1:-build/mendrix-sim}")
runs=${2:-20}
cd "$(dirname "$sim")"  # the pictures are beside the program
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

measure() {
  local what=$1
  shift
  perf stat -x, -r "$runs" -e instructions,task-clock -o "$tmp/stat" "$sim" "$@" >/dev/null 2>&1 || true
  local instructions msec
  instructions=$(awk -F, '$3 ~ /^instructions/ {print $1}' "$tmp/stat")
  msec=$(awk -F, '$3 ~ /^task-clock/ {print $1}' "$tmp/stat")
  printf '%-44s %12s instructions %8.2f ms CPU\n' "$what" "$instructions" "$msec"
}

peak() {
  local what=$1
  shift
  /usr/bin/time -f '%M' -o "$tmp/time" "$sim" "$@" >/dev/null 2>&1 || true
  printf '%-44s %12s KB peak memory\n' "$what" "$(tail -n 1 "$tmp/time")"
}

show=(--keys 6:space,20:space,34:space,48:Escape)
measure "whole show, three reveals" "${show[@]}"
measure "whole show, three reveals, sound written" "${show[@]}" --wav "$tmp/show.wav"
measure "a key held for 10 min of virtual time" --keys 1-600:space --until 601
measure "a key held for 60 min of virtual time" --keys 1-3600:space --until 3601
peak "a key held for a minute" --keys 1-60:space --until 61
peak "a key held for ten hours" --keys 1-36000:space --until 36001
