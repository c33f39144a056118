#!/usr/bin/env bash
# Measures mendrix-sim's videos: for the README's show (--keys 6.0:space,20.5:Escape) in
# each of .mp4, .webm and .mkv, the file's size and how much faster than the show itself
# it is written on one core (pinned with taskset; the encoders run one thread each; the
# CPU time, user and system, that the writing took, so that a busy machine does not count
# against it); then
# the peak memory of a key held for ten minutes and for an hour of show (turn after turn,
# some 70 frames each), which stays the same when the video is streamed.
#   tools/measure-sim-video.sh [MENDRIX-SIM] [KINDS]   (KINDS default: "mp4 webm mkv")
set -euo pipefail
sim=$(realpath "${1:-build/mendrix-sim}")
kinds=${2:-mp4 webm mkv}
cd "$(dirname "$sim")"  # the pictures are beside the program
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
core=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')  # the first core this shell may use

# The show's length, from its sound.
"$sim" --keys 6.0:space,20.5:Escape --wav "$tmp/show.wav"
length=$(awk -v b="$(stat -c %s "$tmp/show.wav")" 'BEGIN { printf "%.3f", (b - 44) / 2 / 48000 }')
echo "the README's show: $length s"

for kind in $kinds; do
  /usr/bin/time -f '%U %S %M' -o "$tmp/time" taskset -c "$core" "$sim" --keys 6.0:space,20.5:Escape \
    --video "$tmp/show.$kind"
  read -r user system peak < <(tail -n 1 "$tmp/time")
  seconds=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
  printf '.%-5s %9d bytes  written in %5.2f s of CPU on one core: %5.1f times the show'"'"'s speed  %7d KB peak\n' \
    "$kind" "$(stat -c %s "$tmp/show.$kind")" "$seconds" "$(awk -v l="$length" -v s="$seconds" 'BEGIN { print l / s }')" \
    "$peak"
done
for kind in $kinds; do
  for minutes in 10 60; do
    end=$((minutes * 60))
    /usr/bin/time -f '%U %S %M' -o "$tmp/time" taskset -c "$core" "$sim" --keys "1-$end:space" --until "$end" \
      --video "$tmp/held.$kind" 2>/dev/null || true
    read -r user system peak < <(tail -n 1 "$tmp/time")
    seconds=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
    printf '.%-5s a key held for %2d min: %10d bytes in %7.1f s of CPU (%5.1f times the show'"'"'s speed), %7d KB peak\n' \
      "$kind" "$minutes" "$(stat -c %s "$tmp/held.$kind")" "$seconds" \
      "$(awk -v l="$end" -v s="$seconds" 'BEGIN { print l / s }')" "$peak"
    rm -f "$tmp/held.$kind"
  done
done
