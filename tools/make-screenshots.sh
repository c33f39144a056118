#!/usr/bin/env bash
# Regenerates the README's pictures with mendrix-sim: the envelope opening as an animated
# WebP, made from the show's lossless video, and the stills of the title, a board, a
# revealed envelope and the farewell, as a viewer sees them.
#   tools/make-screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=docs/screenshots
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The title's pause ends by itself at 5 s; a key at 8 s opens the envelope (the fade
# takes about 7 s); Escape at the next board at about 21 s ends the show.
(cd data && "../$build/mendrix-sim" --start 20:15:00.00 --keys 8:space,21:Escape \
    --shot "3:../$out/title.png" --shot "7:../$out/board.png" \
    --shot "15.8:../$out/reveal.png" --shot "23:../$out/farewell.png")
# The animation: the board from about 5 s, a key at 6.5 s, the answer fading in until
# about 13.4 s and held for two seconds, ten and a half seconds that loop. The video has a
# frame at each change, at its moment; taken at 50 frames a second, each change falls on
# the 20 ms grid, and the WebP encoder merges the frames that do not change and keeps of
# each the part that does, so the file stays small (some 20 KB).
(cd data && "../$build/mendrix-sim" --start 20:15:00.00 --keys 6.5:space,30:Escape --video "$tmp/envelope.mkv")
ffmpeg -v error -y -ss 4.9 -t 10.6 -i "$tmp/envelope.mkv" -an -vf fps=50 -c:v libwebp_anim -lossless 1 \
    -loop 0 "$out/envelope.webp"
echo "wrote $out/envelope.webp title.png board.png reveal.png farewell.png"
