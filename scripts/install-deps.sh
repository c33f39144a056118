#!/usr/bin/env bash
# Installs the Debian packages the project needs that are missing.
#   scripts/install-deps.sh build   what building and running the programs takes
#   scripts/install-deps.sh web     what building and serving the web page takes (./run.sh --web)
#   scripts/install-deps.sh windows what cross-building the Windows programs and their zip
#                                   (scripts/build-windows-deps.sh, the windows presets) and
#                                   testing them under Wine take
#   scripts/install-deps.sh test    all of that, plus what the test suite, the benchmarks and
#                                   the package check take
set -euo pipefail

# FFmpeg's libraries write mendrix-sim's videos.
build_packages=(cmake ninja-build g++ make pkg-config libsdl2-dev libpng-dev libimagequant-dev
                libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev)
# Emscripten runs its JavaScript optimiser on node, which finds acorn through NODE_PATH
# (the web preset sets it); terser minifies the site's scripts, zopflipng packs its icons,
# brotli and gzip write its compressed copies; the page is served by Python's http.server.
web_packages=(cmake ninja-build make emscripten node-acorn terser python3 librsvg2-bin pngquant zopfli brotli gzip)
# The posix-threads mingw-w64 compilers (std::thread); dpkg-source unpacks the libraries'
# source packages; Python draws the icon; Wine, Xvfb and xdotool run the tests.
windows_packages=(cmake ninja-build make g++-mingw-w64-x86-64-posix dpkg-dev python3 wine64 xvfb xdotool)
# The page's tests drive Debian's Chromium over its DevTools pipe, and Debian's Firefox ESR
# through puppeteer-core from npm (tests/web/package.json; npm comes with node, or from
# Debian's npm where node lacks it). stress-ng keeps the machine busy beside the suite
# (tools/measure-loaded-suite.sh). ffmpeg and ffprobe decode mendrix-sim's videos in the
# tests and make the README's animation (tools/make-screenshots.sh).
test_packages=(libgtest-dev libbenchmark-dev xvfb xdotool x11-utils imagemagick sox clang
               libclang-rt-14-dev python3 dpkg-dev file lintian appstream
               pulseaudio pulseaudio-utils python3-xlib chromium firefox-esr openbox stress-ng ffmpeg)

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  web) wanted=("${web_packages[@]}") ;;
  windows) wanted=("${windows_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${web_packages[@]}" "${windows_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [build|web|windows|test]" >&2; exit 2 ;;
esac

# The npm packages of the page's tests, as the lockfile pins them, when not yet there.
npm_packages() {
  local dir
  dir="$(dirname "$0")/../tests/web"
  if [[ "$1" == test && ! "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ]]; then
    npm ci --prefix "$dir" --no-audit --no-fund --loglevel=error
  fi
}

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [[ "${1:-build}" == test ]] && ! command -v npm >/dev/null; then
  missing+=(npm)
fi
[[ ${#missing[@]} -eq 0 ]] && { npm_packages "${1:-build}"; exit 0; }

echo "Installing: ${missing[*]}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# Several builds on one machine may install at once: each waits for the others' apt to end
# rather than failing on its lock.
apt_wait=(-o DPkg::Lock::Timeout=900)
"${as_root[@]}" apt-get "${apt_wait[@]}" update -q
"${as_root[@]}" apt-get "${apt_wait[@]}" install -y -q --no-install-recommends "${missing[@]}"
npm_packages "${1:-build}"
