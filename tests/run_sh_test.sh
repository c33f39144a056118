#!/usr/bin/env bash
# ./run.sh's own command line, in a fresh clone where nothing is built: --help lists its
# options and the show's and builds nothing; its options come in any order; a mistake is
# one line on standard error and status 2, before anything is built, the show's options'
# mistakes too, which the show itself refuses as well; the manual page that run.sh checks
# them against names the options and values the show's --help names.
#   tests/run_sh_test.sh SOURCE_DIR MENDRIX
set -uo pipefail
source_dir=$(cd "$1" && pwd)
mendrix=$(realpath "$2")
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
--scalng|unknown option '--scalng' for the show
--volume 50 -x|unknown option '-x' for the show
--scaling=integer fullscreen|unexpected argument 'fullscreen' for the show
--volume 50 --scaling sharpe|--scaling takes sharp or integer, not 'sharpe'
--volume=40 --scaling|--scaling needs a value
--version=1|--version takes no value
CASES

# Each show's mistake above is one the show refuses too.
while IFS= read -r arguments; do
  read -ra argv <<<"$arguments"
  "$mendrix" "${argv[@]}" >/dev/null 2>&1
  status=$?
  [[ $status -eq 2 ]] || fail "mendrix '$arguments' ended with status $status, not 2 as run.sh does"
done <<'CASES'
--scalng
--volume 50 -x
--scaling=integer fullscreen
--volume 50 --scaling sharpe
--volume=40 --scaling
--version=1
CASES

# The options and values in the manual page's OPTIONS are those of the show's usage line.
forms_of_manual() {
  awk '/^\.SH OPTIONS/ { on = 1; next } /^\.SH/ { on = 0 }
       on && item && /^\.B[IR]? \\-\\-/ { line = $0; gsub(/\\|"/, "", line); sub(/^\.B[IR]? /, "", line); gsub(/ +/, " ", line); print line }
       { item = ($0 == ".TP") }' dist/mendrix.6 | sort
}
forms_of_usage() {  # [--scaling sharp|integer] [--volume PERCENT] -> one form a line
  "$mendrix" --help | head -1 | grep -o '\[[^]]*\]' | tr -d '[]' |
    awk '{ n = split($2, values, "|"); if (n == 0) print $1; for (i = 1; i <= n; i++) print $1, values[i] }' | sort
}
manual=$(forms_of_manual)
usage=$(forms_of_usage)
[[ -n $manual && $manual == "$usage" ]] ||
  fail "the manual page's options ($(echo $manual)) are not the show's ($(echo $usage))"

if [[ $failures -gt 0 ]]; then
  exit 1
fi
echo "ok: run.sh's --help and its mistakes"
