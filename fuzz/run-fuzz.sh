#!/usr/bin/env bash
# Fuzzes the picture loader and the parsers of what a user types for a bounded time.
#   fuzz/run-fuzz.sh SECONDS
# Builds the fuzz targets with the fuzz preset (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), and for each one replays every seed of its corpus once,
# then fuzzes a copy of the corpus and prints the figures: executions, executions per
# second, coverage, corpus size and findings. The picture loader (picture_fuzz, seeds in
# fuzz/corpus/) gets half of SECONDS; the key-script parser and the command lines of
# mendrix, mendrix-sim and mendrix-picture (key_script_fuzz, mendrix_command_line_fuzz,
# sim_command_line_fuzz, picture_command_line_fuzz, seeds in fuzz/corpus-TARGET/) share
# the other half. Exits
# non-zero when a seed fails or the fuzzing finds anything (a crash, a leak, a timeout or
# running out of memory).
#
# The run's files stay in build-fuzz/fuzz-run/TARGET/ until the next run: fuzz.log
# (libFuzzer's output, to follow a long run with tail -f), corpus/ (the seeds and what the
# run added) and findings/ (the inputs that failed). To look at a finding:
#   build-fuzz/picture_fuzz build-fuzz/fuzz-run/picture_fuzz/findings/crash-...
#   build-fuzz/picture_fuzz -minimize_crash=1 -runs=100000 build-fuzz/fuzz-run/picture_fuzz/findings/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -ne 1 || ! "$1" =~ ^[0-9]+$ || "$1" -lt 8 ]]; then
  echo "usage: fuzz/run-fuzz.sh SECONDS (at least 8)" >&2
  exit 2
fi
seconds=$1
picture_seconds=$((seconds / 2))
parser_seconds=$(((seconds - picture_seconds) / 4))

scripts/install-deps.sh test
echo "=== fuzz: configure and build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target picture_fuzz key_script_fuzz mendrix_command_line_fuzz \
  sim_command_line_fuzz picture_command_line_fuzz

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
rm -rf build-fuzz/fuzz-run

# fuzz_target NAME SEEDS SECONDS MAX_LEN [LIBFUZZER OPTION...]
fuzz_target() {
  local name=$1 seeds_dir=$2 time=$3 max_len=$4
  shift 4
  local fuzzer=build-fuzz/$name run=build-fuzz/fuzz-run/$name
  mkdir -p "$run/corpus" "$run/findings"

  echo "=== fuzz [$name]: replaying the seed corpus"
  local seeds=("$seeds_dir"/*)
  if ! "$fuzzer" "${seeds[@]}" >"$run/replay.log" 2>&1; then
    tail -n 60 "$run/replay.log"
    echo "fuzz [$name]: a seed of $seeds_dir/ fails (log: $run/replay.log)" >&2
    exit 1
  fi
  echo "fuzz [$name]: ${#seeds[@]} seeds replayed, none failed"

  echo "=== fuzz [$name]: fuzzing for $time s (log: $run/fuzz.log)"
  cp "$seeds_dir"/* "$run/corpus/"
  local status=0
  "$fuzzer" "$run/corpus" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$run/findings/" "$@" >"$run/fuzz.log" 2>&1 || status=$?

  final_stat() { sed -n "s/^stat::$1: *//p" "$run/fuzz.log" | tail -n 1; }
  local last cov ft corp findings finding_count corpus_files corpus_bytes
  last=$(grep -E '^#[0-9]+.*cov: ' "$run/fuzz.log" | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\/[0-9]*[a-zA-Z]*\).*/\1/p' <<<"$last")
  findings=$(find "$run/findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | sort)
  finding_count=$(grep -c . <<<"$findings" || true)
  corpus_files=$(find "$run/corpus" -type f | wc -l)
  corpus_bytes=$(du -sb "$run/corpus" | cut -f1)

  echo "fuzz [$name]: executions: $(final_stat number_of_executed_units)"
  echo "fuzz [$name]: exec/s: $(final_stat average_exec_per_sec)"
  echo "fuzz [$name]: coverage: cov: ${cov:-?} ft: ${ft:-?}"
  echo "fuzz [$name]: corpus: ${corp:-?} (inputs/size kept by libFuzzer); $corpus_files files," \
    "$corpus_bytes bytes in $run/corpus (${#seeds[@]} seeds)"
  echo "fuzz [$name]: peak RSS: $(final_stat peak_rss_mb) MB"
  echo "fuzz [$name]: findings: $finding_count"
  if [[ $finding_count -gt 0 || $status -ne 0 ]]; then
    tail -n 60 "$run/fuzz.log"
    if [[ $finding_count -gt 0 ]]; then
      while read -r finding; do
        echo "fuzz [$name]: finding: $finding"
      done <<<"$findings"
    fi
    echo "fuzz [$name]: libFuzzer exited with $status" >&2
    exit 1
  fi
}

fuzz_target picture_fuzz fuzz/corpus "$picture_seconds" 4096 -dict=fuzz/picture.dict
fuzz_target key_script_fuzz fuzz/corpus-key_script_fuzz "$parser_seconds" 1024
fuzz_target mendrix_command_line_fuzz fuzz/corpus-mendrix_command_line_fuzz "$parser_seconds" 1024
fuzz_target sim_command_line_fuzz fuzz/corpus-sim_command_line_fuzz "$parser_seconds" 1024
fuzz_target picture_command_line_fuzz fuzz/corpus-picture_command_line_fuzz "$parser_seconds" 1024
