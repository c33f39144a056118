#!/usr/bin/env bash
# Builds what a preset makes from two copies of the source tree, in folders of different
# names, one after the other (each copy's files of its own time), and checks that the two
# are the same byte for byte: no build folder and no time of building in them.
#   tests/reproducible_build_test.sh web [JOBS]      the site (build-web/site)
#   tests/reproducible_build_test.sh package [JOBS]  the Debian package (cpack --preset package)
#   tests/reproducible_build_test.sh windows [JOBS]  the Windows zip (cpack --preset windows,
#                                                    with this tree's build-windows/deps)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:?usage: tests/reproducible_build_test.sh web|package|windows [JOBS]}
jobs=${2:-8}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# The copies have no git history: the packages' time is the commit's, as a release build
# sets it.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
if [[ $preset == windows ]]; then
  export MENDRIX_WINDOWS_DEPS=${MENDRIX_WINDOWS_DEPS:-$source_dir/build-windows/deps/prefix}
fi

# The working tree's files as git sees them (committed or not), without any build, each
# with the time it is copied; then the preset built there, and packed if it packs.
build_copy() {
  local copy=$1
  mkdir -p "$copy"
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    tar -C "$source_dir" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$copy" -m -xf -
  (cd "$copy" && cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs" &&
     if [[ $preset != web ]]; then cpack --preset "$preset"; fi) >"$scratch/build.txt" 2>&1 || {
    cat "$scratch/build.txt"; fail "building $preset in $copy"; }
}

first="$scratch/a"
second="$scratch/another-folder/of-a-longer-name"
build_copy "$first"
sleep 1  # a second later, to the second that archives record
build_copy "$second"
if [[ $preset == web ]]; then
  made=("$first/build-web/site" "$second/build-web/site")
else
  made=("$first/build-$preset/packages" "$second/build-$preset/packages")
fi
count=$(find "${made[0]}" -type f | wc -l)
[[ $count -ge 1 ]] || fail "nothing made in ${made[0]}"
different=$(diff -rq "${made[0]}" "${made[1]}" || true)
[[ -z "$different" ]] || fail "the two builds differ:
$different"
! grep -rlF -e "$scratch" "${made[@]}" || fail "a build folder in what was made"
echo "ok: the two builds of $preset are the same, $count files:"
(cd "${made[0]}" && find . -type f -printf '%P\n' | sort | xargs sha256sum | sed 's/^/  /')
