#!/usr/bin/env bash
# Installs the build into a scratch prefix and builds the Debian package, installs it into
# a scratch root, and checks that each installed program starts from an unrelated folder
# and finds its pictures.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

check_installed() {  # ROOT_BIN_DIR WHAT
  local bin=$1 what=$2
  mkdir -p "$scratch/elsewhere"
  (cd "$scratch/elsewhere" &&
   "$bin/mendrix-sim" --keys 6:Escape --until 60 --tones tones.txt >out.txt 2>&1) || {
    echo "FAIL: $what: mendrix-sim exited with $?"; cat "$scratch/elsewhere/out.txt"; exit 1; }
  # The farewell's three tones are the last lines: the show ran to its end.
  tail -n 3 "$scratch/elsewhere/tones.txt" | awk '{print $2}' | tr '\n' ' ' | grep -q '^700 600 500 $' || {
    echo "FAIL: $what: the show did not reach its farewell"; cat "$scratch/elsewhere/tones.txt"; exit 1; }
  echo "ok: $what"
}

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/mendrix-sim share/mendrix/Mendrix.bsv share/mendrix/quackbye.bsv \
         share/applications/mendrix.desktop share/icons/hicolor/scalable/apps/mendrix.svg \
         share/man/man6/mendrix.6; do
  [[ -e "$prefix/$f" ]] || { echo "FAIL: cmake --install left out $f"; exit 1; }
done
check_installed "$prefix/bin" "cmake --install"

(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/*.deb)
dpkg-deb -f "$deb" Depends | grep -q libsdl2 || { echo "FAIL: the package does not depend on SDL2"; exit 1; }
# Installed with dpkg into a scratch root of its own (its database empty, so the
# dependencies are checked separately, against this machine's package lists).
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
dpkg --instdir="$root" --admindir="$root/var/lib/dpkg" --force-depends --force-not-root \
     --force-script-chrootless -i "$deb" >/dev/null 2>&1 || { echo "FAIL: dpkg -i"; exit 1; }
apt-get install -s "$deb" >"$scratch/apt.txt" 2>&1 || {
  echo "FAIL: the package's dependencies do not resolve"; cat "$scratch/apt.txt"; exit 1; }
check_installed "$root/usr/bin" "Debian package $(basename "$deb")"
