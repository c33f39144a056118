#!/usr/bin/env bash
# Cross-builds the libraries the Windows programs link statically, from Debian's own source
# packages: SDL2 (libsdl2), zlib, libpng (libpng1.6) and libimagequant, for
# x86_64-w64-mingw32 with the posix-threads compilers.
#
#   scripts/build-windows-deps.sh [DEPS-FOLDER]   (default: build-windows/deps)
#
# The source packages come through apt from the same archives the machine installs from:
# the URIs of its deb lines become deb-src lines in a sources file of this script's own,
# with lists and cache of its own under DEPS-FOLDER/apt, so nothing of the system's apt
# configuration or state changes. Each library is installed into DEPS-FOLDER/prefix and
# remembered there by its source version: a second run with the same versions does no
# more than look them up (add --refresh to fetch the archives' source lists anew).
#
# For the zip, DEPS-FOLDER/prefix/versions names each library's source package, the version
# built, the newest version the lists name and the static libraries it installed, and
# prefix/licenses holds each one's Debian copyright file. apt's own words go to
# DEPS-FOLDER/build-windows-deps.log; a version older than the lists name is told in one line.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
source_dir=$(pwd)

refresh=0
deps=""
for arg in "$@"; do
  case "$arg" in
    --refresh) refresh=1 ;;
    -*) echo "usage: scripts/build-windows-deps.sh [--refresh] [DEPS-FOLDER]" >&2; exit 2 ;;
    *) deps="$arg" ;;
  esac
done
deps=$(realpath -m "${deps:-build-windows/deps}")
apt_dir="$deps/apt"
prefix="$deps/prefix"
work="$deps/work"
toolchain="$source_dir/cmake/mingw-w64-x86_64.cmake"
jobs=$(nproc)
log="$deps/build-windows-deps.log"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d" "$prefix" "$work"
: >"$log"

apt_options=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o Debug::NoLocking=1
             -o APT::Sandbox::User="$(id -un)" -o DPkg::Lock::Timeout=900)

# The deb-src lines: every archive, suite and component the machine's deb lines name.
apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' |
  sort -u | awk 'NF == 3 { print "deb-src " $1 " " $2 " " $3 }' >"$apt_dir/sources.list.new"
if [[ ! -s "$apt_dir/sources.list.new" ]]; then
  echo "build-windows-deps: apt names no archive to take source packages from" >&2
  exit 1
fi
if ! cmp -s "$apt_dir/sources.list.new" "$apt_dir/sources.list"; then
  mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
  refresh=1
else
  rm "$apt_dir/sources.list.new"
fi
if [[ $refresh -eq 1 || ! -e "$apt_dir/lists/updated" ]]; then
  echo "=== windows deps: the archives' source lists"
  rm -f "$apt_dir/lists/missing-"*
  apt-get "${apt_options[@]}" update -q
  touch "$apt_dir/lists/updated"
fi

# "VERSION SUITE" for each suite whose list has source package $1, newest first.
source_candidates() {
  local suite
  for suite in $(awk '{ print $3 }' "$apt_dir/sources.list" | sort -u); do
    # A suite without the package fails; the others still count.
    { apt-get "${apt_options[@]}" source --print-uris "$1/$suite" 2>/dev/null || true; } |
      sed -n "s/^Selected version '\([^']*\)' (\(.*\)) for .*/\1 \2/p" | head -n 1
  done | sort_by_version
}

# Sorts "VERSION REST" lines by Debian version, newest first.
sort_by_version() {
  local lines=() line i
  while read -r line; do
    for ((i = ${#lines[@]}; i > 0; i--)); do
      dpkg --compare-versions "${line%% *}" le "${lines[i - 1]%% *}" && break
      lines[i]=${lines[i - 1]}
    done
    lines[i]=$line
  done
  [[ ${#lines[@]} -eq 0 ]] || printf '%s\n' "${lines[@]}"
}

# Fetches and unpacks source package $1 at version $2 from suite $3 as $work/$1-$2; fails
# when the archive does not have it (a mirror may list a version it does not carry), and
# remembers that, with apt's words, until the lists are fetched anew.
unpack_source() {
  local name=$1 version=$2 suite=$3
  local folder="$work/$name-${version#*:}"
  local missing="$apt_dir/lists/missing-$name-${version#*:}-$suite"
  [[ -e "$folder.unpacked" ]] && return 0
  echo "=== $name $version from $suite" >>"$log"
  if [[ -e "$missing" ]]; then
    cat "$missing" >>"$log"  # what apt said when it was tried
    return 1
  fi
  rm -rf "$folder" "$work/fetch"
  mkdir -p "$work/fetch"
  if ! (cd "$work/fetch" && apt-get "${apt_options[@]}" source -q --download-only "$name/$suite") \
      >"$work/fetch.log" 2>&1; then
    cat "$work/fetch.log" >>"$log"
    mv "$work/fetch.log" "$missing"
    return 1
  fi
  cat "$work/fetch.log" >>"$log"
  # apt checked the files against the signed lists; the .dsc signature would need debian-keyring.
  dpkg-source --no-check -x "$work/fetch/${name}_${version#*:}.dsc" "$folder" >/dev/null
  rm -rf "$work/fetch"
  touch "$folder.unpacked"
}

# A CMake project cross-built and installed into the prefix, static only.
cmake_build() {
  local from=$1
  shift
  rm -rf "$from/build-mingw"
  cmake -S "$from" -B "$from/build-mingw" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DMENDRIX_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -Wno-dev -Wno-deprecated "$@" >"$from/build-mingw.log"
  cmake --build "$from/build-mingw" -j "$jobs" >>"$from/build-mingw.log"
  cmake --install "$from/build-mingw" >>"$from/build-mingw.log"
}

build_zlib() {
  # Debian's repack leaves out win32/zlib1.rc, the version resource of zlib's DLL, which
  # zlib's CMake project names for MinGW builds; no DLL is used here, so a bare one does.
  if [[ ! -e "$1/win32/zlib1.rc" ]]; then
    mkdir -p "$1/win32"
    printf '1 VERSIONINFO\nBEGIN\nEND\n' >"$1/win32/zlib1.rc"
  fi
  cmake_build "$1"
  # Static linking only: no import library for the linker to prefer.
  rm -f "$prefix/lib/libzlib.dll.a" "$prefix/bin/libzlib.dll"
  cp "$prefix/lib/libzlibstatic.a" "$prefix/lib/libz.a"
}

build_libpng() {
  cmake_build "$1" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
}

build_libimagequant() {
  # The C library's sources, without OpenMP, as a static library and its pkg-config file.
  local from=$1 objects=()
  mkdir -p "$from/build-mingw"
  for file in "$from"/*.c; do
    [[ $(basename "$file") == example.c ]] && continue
    objects+=("$from/build-mingw/$(basename "${file%.c}").o")
    x86_64-w64-mingw32-gcc-posix -O3 -std=c99 -DNDEBUG -w -c "$file" -o "${objects[-1]}" &
  done
  wait
  rm -f "$prefix/lib/libimagequant.a"
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libimagequant.a" "${objects[@]}"
  install -m 644 "$from/libimagequant.h" "$prefix/include/"
  local version
  version=$(sed -n 's/^#define LIQ_VERSION_STRING "\(.*\)"/\1/p' "$from/libimagequant.h")
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/imagequant.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: imagequant
Description: Small, portable C library for high-quality conversion of RGBA images to 8-bit indexed-color images.
Version: $version
Libs: -L\${libdir} -limagequant
Cflags: -I\${includedir}
EOF
}

build_libsdl2() {
  # Only what the show uses: video, sound, events and timers; no game controllers.
  cmake_build "$1" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF \
    -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF
}

# libpng is built on zlib: zlib built anew builds libpng anew. Each library built is
# remembered by a file named after its version that lists the static libraries it installed.
zlib_rebuilt=0
declare -A newest
packages=(zlib libpng1.6 libimagequant libsdl2)
for package in "${packages[@]}"; do
  chosen=""
  candidates=$(source_candidates "$package")
  newest[$package]=${candidates%% *}
  while read -r version suite; do
    if [[ -e "$prefix/built/$package-$version" && -e "$prefix/licenses/$package.txt" &&
          ! ($package == libpng1.6 && $zlib_rebuilt -eq 1) ]]; then
      echo "=== windows deps: $package $version (built before)"
      chosen=cached
      break
    fi
    echo "=== windows deps: $package $version"
    if unpack_source "$package" "$version" "$suite"; then
      chosen=$version
      break
    fi
    echo "build-windows-deps: $package $version is listed in $suite but could not be fetched" \
      "(apt's words in $log); trying the next" >&2
  done <<<"$candidates"
  [[ "$chosen" == cached ]] && continue
  if [[ -z "$chosen" ]]; then
    echo "build-windows-deps: no version of source package $package could be fetched (try --refresh)" >&2
    exit 1
  fi
  folder="$work/$package-${chosen#*:}"
  touch "$work/build.stamp"
  case "$package" in
    zlib) build_zlib "$folder" ;;
    libpng1.6) build_libpng "$folder" ;;
    libimagequant) build_libimagequant "$folder" ;;
    libsdl2) build_libsdl2 "$folder" ;;
  esac
  rm -f "$prefix/built/$package-"*
  mkdir -p "$prefix/built" "$prefix/licenses"
  # The static libraries it installed, and the links to them (libpng.a to libpng16.a).
  (
    cd "$prefix/lib"
    installed=$(find . -maxdepth 1 -type f -name '*.a' -newer "$work/build.stamp" -printf '%f\n')
    for link in $(find . -maxdepth 1 -type l -name '*.a' -printf '%f\n'); do
      if grep -qxF "$(readlink "$link")" <<<"$installed"; then
        installed+=$'\n'$link
      fi
    done
    sort <<<"$installed"
  ) >"$prefix/built/$package-$chosen"
  cp "$folder/debian/copyright" "$prefix/licenses/$package.txt"
  if [[ $package == zlib ]]; then
    zlib_rebuilt=1
  fi
done

# What the zip tells of its libraries, and the one line for those older than the lists name.
behind=()
for package in "${packages[@]}"; do
  marker=$(ls "$prefix/built/$package-"*)
  version=${marker#"$prefix/built/$package-"}
  echo "$package $version ${newest[$package]:-$version} $(tr '\n' ' ' <"$marker")"
  if [[ -n "${newest[$package]:-}" && "${newest[$package]}" != "$version" ]]; then
    behind+=("$package $version (the lists name ${newest[$package]})")
  fi
done >"$prefix/versions"
if [[ ${#behind[@]} -gt 0 ]]; then
  (IFS=,; echo "build-windows-deps: older than the lists name, as the mirror does not carry the newer:${behind[*]/#/ }" >&2)
fi
