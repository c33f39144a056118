#!/usr/bin/env bash
# ./run.sh's own command line, in a fresh clone where nothing is built: --help lists its
# options and the show's and builds nothing; its options come in any order; a mistake is
# one line on standard error and status 2, before anything is built.
#   tests/run_sh_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 || { echo "skipped: $source_dir is no git checkout"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
git clone -q "$source_dir" "$scratch/clone"
cd "$scratch/clone" || exit 1

./run.sh --help >"$scratch/out" 2>"$scratch/err"
status=$?
[[ $status -eq 0 ]] || fail "--help ended with status $status"
for option in --web --port --help --scaling; do
  grep -q -- "$option" "$scratch/out" || fail "--help does not list $option"
done
[[ ! -s $scratch/err ]] || fail "--help said on standard error: $(cat "$scratch/err")"
[[ ! -e build && ! -e build-web ]] || fail "--help built something"

# Each mistake, however the options are ordered: status 2 and one line naming it.
while IFS='|' read -r arguments says; do
  read -ra argv <<<"$arguments"
  ./run.sh "${argv[@]}" >"$scratch/out" 2>"$scratch/err"
  status=$?
  [[ $status -eq 2 ]] || fail "'$arguments' ended with status $status"
  [[ $(wc -l <"$scratch/err") -eq 1 ]] || fail "'$arguments' said more than one line: $(cat "$scratch/err")"
  grep -qF -- "$says" "$scratch/err" || fail "'$arguments' did not say '$says': $(cat "$scratch/err")"
  [[ ! -e build && ! -e build-web ]] || fail "'$arguments' built something"
done <<'CASES'
--port 99999 --web|--port takes a port number from 1 to 65535, not '99999'
--web --port=0|--port takes a port number from 1 to 65535, not '0'
--bogus --web|unknown option '--bogus' for the web page
--web --port|--port needs a port number
--port 8080|--port goes with --web
CASES

if [[ $failures -gt 0 ]]; then
  exit 1
fi
echo "ok: run.sh's --help and its mistakes"
