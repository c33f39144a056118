#!/usr/bin/env bash
# Regenerates the README's screenshots with mendrix-sim: the title, a board, a revealed
# envelope and the farewell, as a viewer sees them.
#   tools/make-screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=docs/screenshots
mkdir -p "$out"
# The title's pause ends by itself at 5 s; a key at 8 s opens the envelope (the fade
# takes about 7 s); Escape at the next board at about 21 s ends the show.
(cd data && "../$build/mendrix-sim" --start 20:15:00.00 --keys 8:space,21:Escape \
    --shot "3:../$out/title.png" --shot "7:../$out/board.png" \
    --shot "15.8:../$out/reveal.png" --shot "23:../$out/farewell.png")
echo "wrote $out/title.png board.png reveal.png farewell.png"
