#!/usr/bin/env bash
# Builds the Debian package with the package preset (only what it installs), and checks it
# as a distribution would: lintian reports no error and no warning, the AppStream metadata
# validates, every program has its manual page, and the package installed with dpkg into
# a scratch root runs from an unrelated folder and finds its pictures.
#   tests/package_test.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --preset package >"$scratch/configure.txt" 2>&1 || { cat "$scratch/configure.txt"; fail "configure"; }
cmake --build --preset package -j "$jobs" >"$scratch/build.txt" 2>&1 || { cat "$scratch/build.txt"; fail "build"; }
# Only what is installed was built: no test suite, no benchmarks.
for unwanted in build-package/tests build-package/bench; do
  [[ ! -e $unwanted ]] || fail "the package build made $unwanted"
done
rm -rf build-package/packages
cpack --preset package >"$scratch/cpack.txt" 2>&1 || { cat "$scratch/cpack.txt"; fail "cpack"; }
deb=$(ls build-package/packages/*.deb)
echo "package: $deb"

# lintian: no errors and no warnings (its note about running as root is not a finding).
lintian --fail-on error,warning --display-info "$deb" >"$scratch/lintian.txt" 2>&1 || {
  cat "$scratch/lintian.txt"; fail "lintian"; }
grep -v "^running with root privileges" "$scratch/lintian.txt" | sed 's/^/  lintian: /' || true
echo "ok: lintian reports no error and no warning"

# The AppStream metadata as installed.
dpkg-deb -x "$deb" "$scratch/files"
metainfo=$(ls "$scratch"/files/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $(basename "$metainfo")"
echo "ok: appstreamcli validates $(basename "$metainfo")"

# A manual page for each program, compressed; stripped programs.
for program in "$scratch"/files/usr/games/*; do
  name=$(basename "$program")
  [[ -e "$scratch/files/usr/share/man/man6/$name.6.gz" ]] || fail "no manual page for $name"
  file "$program" | grep -q ", stripped" || fail "$name is not stripped"
done
echo "ok: every program stripped, with its compressed manual page"

# Installed with dpkg into a scratch root of its own (its database empty, so the
# dependencies are checked separately, against this machine's package lists).
dpkg-deb -f "$deb" Depends | grep -q libsdl2 || fail "the package does not depend on SDL2"
dpkg-deb -f "$deb" Depends | grep -q libavformat || fail "the package does not depend on FFmpeg (the video module)"
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
dpkg --instdir="$root" --admindir="$root/var/lib/dpkg" --force-depends --force-not-root \
     --force-script-chrootless -i "$deb" >/dev/null 2>&1 || fail "dpkg -i"
apt-get install -s "$PWD/$deb" >"$scratch/apt.txt" 2>&1 || {
  cat "$scratch/apt.txt"; fail "the package's dependencies do not resolve"; }
tests/install_test.sh --check-installed "$root/usr/games" "Debian package $(basename "$deb")"
