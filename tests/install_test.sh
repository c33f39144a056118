#!/usr/bin/env bash
# Installs the build into a scratch prefix with cmake --install and checks that everything
# is where it belongs and that each installed program starts from an unrelated folder and
# finds its pictures. (tests/package_test.sh does the same for the Debian package.)
#   install_test.sh BUILD_DIR
#   install_test.sh --check-installed BIN_DIR WHAT    only the check of installed programs
#   install_test.sh --after-run-sh SOURCE_DIR         the README's way: a fresh clone built
#       by ./run.sh (the show not started: --version), then the README's install line
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

check_installed() {  # BIN_DIR WHAT
  local bin=$1 what=$2
  mkdir -p "$scratch/elsewhere"
  (cd "$scratch/elsewhere" &&
   "$bin/mendrix-sim" --keys 6:Escape --until 60 --tones tones.txt >out.txt 2>&1) || {
    echo "FAIL: $what: mendrix-sim exited with $?"; cat "$scratch/elsewhere/out.txt"; exit 1; }
  # The farewell's three tones are the last lines: the show ran to its end.
  tail -n 3 "$scratch/elsewhere/tones.txt" | awk '{print $2}' | tr '\n' ' ' | grep -q '^700 600 500 $' || {
    echo "FAIL: $what: the show did not reach its farewell"; cat "$scratch/elsewhere/tones.txt"; exit 1; }
  # The video module, found from the installed program.
  (cd "$scratch/elsewhere" && "$bin/mendrix-sim" --keys 6:Escape --video show.mkv >out.txt 2>&1 && [[ -s show.mkv ]]) || {
    echo "FAIL: $what: mendrix-sim --video exited with $?"; cat "$scratch/elsewhere/out.txt"; exit 1; }
  "$bin/mendrix-picture" info "$bin/../share/mendrix/Mendrix.bsv" >/dev/null || {
    echo "FAIL: $what: mendrix-picture finds fault with the installed title picture"; exit 1; }
  echo "ok: $what"
}

if [[ $1 == --check-installed ]]; then
  check_installed "$2" "$3"
  exit 0
fi

# What an install must hold, under its prefix.
installed_files() {  # BINDIR LIBDIR
  echo "$1/mendrix-sim" "$2/mendrix/mendrix-sim-video.so" "$1/mendrix-picture" share/mendrix/Mendrix.bsv share/mendrix/quackbye.bsv \
       share/applications/mendrix.desktop share/icons/hicolor/scalable/apps/mendrix.svg \
       share/metainfo/example.mendrix.Mendrix.metainfo.xml share/doc/mendrix/copyright \
       share/doc/mendrix/changelog.gz share/man/man6/mendrix.6.gz share/man/man6/mendrix-sim.6.gz \
       share/man/man6/mendrix-picture.6.gz
}

if [[ $1 == --after-run-sh ]]; then
  source_dir=$(cd "$2" && pwd)
  git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 || { echo "skipped: $source_dir is no git checkout"; exit 77; }
  git clone -q "$source_dir" "$scratch/clone"
  cd "$scratch/clone"
  export HOME="$scratch/home"
  mkdir -p "$HOME"
  # The show's options pass run.sh's check before the build and reach the show after it.
  ./run.sh --scaling integer --volume=50 --version >"$scratch/run.txt" 2>&1 || { cat "$scratch/run.txt"; echo "FAIL: ./run.sh --scaling integer --volume=50 --version"; exit 1; }
  grep -q "^mendrix " "$scratch/run.txt" || { cat "$scratch/run.txt"; echo "FAIL: ./run.sh did not start the show with its options"; exit 1; }
  line=$(grep -m1 '^cmake --install build' README.md) || { echo "FAIL: the README has no cmake --install line"; exit 1; }
  eval "$line" >"$scratch/install.txt" 2>&1 || { cat "$scratch/install.txt"; echo "FAIL: '$line' after ./run.sh"; exit 1; }
  prefix=${line##* }
  prefix=${prefix/#\~/$HOME}
  for f in bin/mendrix $(installed_files bin "$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' build/CMakeCache.txt)"); do
    [[ -e "$prefix/$f" ]] || { echo "FAIL: '$line' after ./run.sh left out $f"; exit 1; }
  done
  check_installed "$prefix/bin" "'$line' after ./run.sh in a fresh clone"
  exit 0
fi

build=$(cd "$1" && pwd)
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
bindir=$(sed -n 's/^CMAKE_INSTALL_BINDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
for f in $(installed_files "$bindir" "$libdir"); do
  [[ -e "$prefix/$f" ]] || { echo "FAIL: cmake --install left out $f"; exit 1; }
done
check_installed "$prefix/$bindir" "cmake --install"
