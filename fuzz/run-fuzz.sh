#!/usr/bin/env bash
# Fuzzes the picture loader for a bounded time.
#   fuzz/run-fuzz.sh SECONDS
# Builds picture_fuzz with the fuzz preset (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), replays every seed of fuzz/corpus/ once, then fuzzes a
# copy of the corpus for SECONDS and prints the figures: executions, executions per
# second, coverage, corpus size and findings. Exits non-zero when a seed fails or the
# fuzzing finds anything (a crash, a leak, a timeout or running out of memory).
#
# The run's files stay in build-fuzz/fuzz-run/ until the next run: fuzz.log (libFuzzer's
# output, to follow a long run with tail -f), corpus/ (the seeds and what the run added)
# and findings/ (the inputs that failed). To look at a finding:
#   build-fuzz/picture_fuzz build-fuzz/fuzz-run/findings/crash-...
#   build-fuzz/picture_fuzz -minimize_crash=1 -runs=100000 build-fuzz/fuzz-run/findings/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -ne 1 || ! "$1" =~ ^[0-9]+$ || "$1" -lt 1 ]]; then
  echo "usage: fuzz/run-fuzz.sh SECONDS" >&2
  exit 2
fi
seconds=$1

scripts/install-deps.sh test
echo "=== fuzz: configure and build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target picture_fuzz

fuzzer=build-fuzz/picture_fuzz
run=build-fuzz/fuzz-run
rm -rf "$run"
mkdir -p "$run/corpus" "$run/findings"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

echo "=== fuzz: replaying the seed corpus"
seeds=(fuzz/corpus/*)
if ! "$fuzzer" "${seeds[@]}" >"$run/replay.log" 2>&1; then
  tail -n 60 "$run/replay.log"
  echo "fuzz: a seed of fuzz/corpus/ fails (log: $run/replay.log)" >&2
  exit 1
fi
echo "fuzz: ${#seeds[@]} seeds replayed, none failed"

echo "=== fuzz: fuzzing for $seconds s (log: $run/fuzz.log)"
cp fuzz/corpus/* "$run/corpus/"
status=0
"$fuzzer" "$run/corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -dict=fuzz/picture.dict -print_final_stats=1 -artifact_prefix="$run/findings/" >"$run/fuzz.log" 2>&1 || status=$?

final_stat() { sed -n "s/^stat::$1: *//p" "$run/fuzz.log" | tail -n 1; }
last=$(grep -E '^#[0-9]+.*cov: ' "$run/fuzz.log" | tail -n 1 || true)
cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
corp=$(sed -n 's/.* corp: \([0-9]*\/[0-9]*[a-zA-Z]*\).*/\1/p' <<<"$last")
findings=$(find "$run/findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
  -o -name 'oom-*' \) | sort)
finding_count=$(grep -c . <<<"$findings" || true)
corpus_files=$(find "$run/corpus" -type f | wc -l)
corpus_bytes=$(du -sb "$run/corpus" | cut -f1)

echo "fuzz: executions: $(final_stat number_of_executed_units)"
echo "fuzz: exec/s: $(final_stat average_exec_per_sec)"
echo "fuzz: coverage: cov: ${cov:-?} ft: ${ft:-?}"
echo "fuzz: corpus: ${corp:-?} (inputs/size kept by libFuzzer); $corpus_files files, $corpus_bytes bytes" \
  "in $run/corpus (${#seeds[@]} seeds)"
echo "fuzz: peak RSS: $(final_stat peak_rss_mb) MB"
echo "fuzz: findings: $finding_count"
if [[ $finding_count -gt 0 || $status -ne 0 ]]; then
  tail -n 60 "$run/fuzz.log"
  if [[ $finding_count -gt 0 ]]; then
    while read -r finding; do
      echo "fuzz: finding: $finding"
    done <<<"$findings"
  fi
  echo "fuzz: libFuzzer exited with $status" >&2
  exit 1
fi
