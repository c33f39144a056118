#!/usr/bin/env bash
# Builds the show and starts it in a window; with --web [--port N], builds the web page
# into build-web/site and serves it on http://127.0.0.1:N/ (8000 unless told). The options
# come in any order; those that are not run.sh's own go to the show, checked first.
set -euo pipefail
cd "$(dirname "$0")"

usage() {
  cat <<'EOF'
Usage: ./run.sh [--web [--port N]] [the show's options]
Builds the show (build/), with what `cmake --install build` installs, and starts it in a
window; installs the Debian packages the build takes first (with sudo when not root).
  --web       build the web page instead (build-web/site) and serve it on
              http://127.0.0.1:8000/ until Ctrl+C
  --port N    with --web: serve on port N (1 to 65535)
  --help      this text and the show's options; nothing is built
Any other option goes to the show, build/mendrix; a mistake in its name or in a value it
names is told before anything is built:

EOF
  if [[ -x build/mendrix ]]; then
    build/mendrix --help
  elif command -v man >/dev/null; then
    # Not built yet: its options as its manual page gives them.
    MANWIDTH=80 man -l dist/mendrix.6 2>/dev/null | sed -n '/^OPTIONS/,/^[A-Z]/{/^[A-Z]/!p;}'
  else
    echo "  (build/mendrix --help lists them once it is built; see also dist/mendrix.6)"
  fi
}

configure() {  # PRESET; a build folder made with another generator is set up anew
  cmake --preset "$1" >/dev/null 2>&1 || cmake --preset "$1" --fresh >/dev/null
}

refuse() {  # MESSAGE: one line, status 2
  echo "run.sh: $1 (./run.sh --help lists the options)" >&2
  exit 2
}

# The show's options, as its manual page lists them (the option under each .TP of OPTIONS):
# printed as lines "NAME VALUE", VALUE "-" for none, "*" for any, else the one value named.
show_option_forms() {
  awk '/^\.SH OPTIONS/ { on = 1; next }
       /^\.SH/ { on = 0 }
       on && item && /^\.B[IR]? \\-\\-/ {
         name = $2; gsub(/\\/, "", name)
         value = "-"
         if ($1 == ".BI") value = "*"
         else if (match($0, /" [^"]*"/)) value = substr($0, RSTART + 2, RLENGTH - 3)
         print name, value
       }
       { item = ($0 == ".TP") }' dist/mendrix.6
}

# Refuses, before anything is built, an option the show would refuse by its name, a missing
# value, or a value that is not one of those it names; the value's range is the show's to
# check once built.
check_show_options() {
  local -A forms=()
  local name value
  while read -r name value; do
    forms[$name]+=" $value"
  done < <(show_option_forms)
  [[ ${#forms[@]} -gt 0 ]] || return 0  # no manual page to check against: the show checks
  local i=0 argument given
  while ((i < ${#show_options[@]})); do
    argument=${show_options[i]}
    name=${argument%%=*}
    [[ -v "forms[$name]" ]] || {
      [[ $argument == -* ]] || refuse "unexpected argument '$argument' for the show"
      refuse "unknown option '$name' for the show"
    }
    case ${forms[$name]} in
      " -")
        [[ $argument == "$name" ]] || refuse "$name takes no value"
        [[ $name == --version ]] && return 0  # the show answers it at once, whatever follows
        ;;
      *)
        if [[ $argument == *=* ]]; then
          given=${argument#*=}
        else
          ((i + 1 < ${#show_options[@]})) || refuse "$name needs a value"
          i=$((i + 1))
          given=${show_options[i]}
        fi
        if [[ ${forms[$name]} != *" *"* && "${forms[$name]} " != *" $given "* ]]; then
          value=${forms[$name]# }
          refuse "$name takes ${value// / or }, not '$given'"
        fi
        ;;
    esac
    i=$((i + 1))
  done
}

web=0
port=
show_options=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --help | -h) usage; exit 0 ;;
    --web) web=1 ;;
    --port) [[ $# -ge 2 ]] || refuse "--port needs a port number"; port=$2; shift ;;
    --port=*) port=${1#--port=} ;;
    *) show_options+=("$1") ;;
  esac
  shift
done

if [[ $web -eq 1 ]]; then
  [[ ${#show_options[@]} -eq 0 ]] || refuse "unknown option '${show_options[0]}' for the web page"
  port=${port:-8000}
  if ! [[ "$port" =~ ^[0-9]{1,5}$ ]] || ((10#$port < 1 || 10#$port > 65535)); then
    refuse "--port takes a port number from 1 to 65535, not '$port'"
  fi
  port=$((10#$port))
  scripts/serve-site.py build-web/site "$port" --check  # before a build that may take a while
  scripts/install-deps.sh web
  configure web
  cmake --build --preset web
  exec scripts/serve-site.py build-web/site "$port"
fi
[[ -z $port ]] || refuse "--port goes with --web"
check_show_options
scripts/install-deps.sh build
configure default
# The programs, and the manual pages and changelog that `cmake --install build` installs.
cmake --build --preset default --target mendrix mendrix-sim mendrix-picture mendrix_compressed_docs
exec build/mendrix "${show_options[@]}"
