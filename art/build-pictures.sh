#!/bin/sh
# Renders the picture sources and turns them into the show's picture files:
#   art/mendrix.svg  -> data/Mendrix.bsv   (title, 320x300, put at 160,100)
#   art/quackbye.svg -> data/quackbye.bsv  (farewell, 400x255, put at 235,100)
#
# usage: art/build-pictures.sh [PATH/TO/mendrix-picture]
# The tool defaults to build/mendrix-picture; rsvg-convert (librsvg2-bin) renders the SVGs.
#
# Each drawing uses exactly the 16 colours pinned for it, so every palette entry is chosen
# here and the quantiser only settles the anti-aliased edges (without dithering, which keeps
# the flat areas clean). The entries the show depends on:
#   title     0 = 040420  the background of the whole title screen
#            13 = FFD320  gold: the title line above the picture is printed in colour 13
#   farewell  0 = 040420  the background of the whole farewell screen
#             4 = FFFF80  light yellow: the credit lines are printed in colour 4 before the
#                         picture comes; the drawing keeps colour 0 under all of them
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
tool=${1:-$root/build/mendrix-picture}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ ! -x "$tool" ]; then
    echo "build-pictures.sh: no tool at $tool (build the mendrix-picture target first)" >&2
    exit 1
fi

mkdir -p "$root/data"
rsvg-convert -w 320 -h 300 "$here/mendrix.svg" -o "$work/mendrix.png"
"$tool" from-png "$work/mendrix.png" "$root/data/Mendrix.bsv" --no-dither \
    --pin 0=040420 \
    --pin 1=100C18 --pin 2=2C2848 --pin 3=141C4C --pin 4=70101C --pin 5=C81C2C \
    --pin 6=FF5050 --pin 7=A8ACC0 --pin 8=FFFFFF --pin 9=F4B890 --pin 10=B87050 \
    --pin 11=301808 --pin 12=4A4478 \
    --pin 13=FFD320 \
    --pin 14=FFF4A8 --pin 15=D040E0

rsvg-convert -w 400 -h 255 "$here/quackbye.svg" -o "$work/quackbye.png"
"$tool" from-png "$work/quackbye.png" "$root/data/quackbye.bsv" --no-dither \
    --pin 0=040420 \
    --pin 1=141028 --pin 2=FFFFFF --pin 3=C0C8E0 \
    --pin 4=FFFF80 \
    --pin 5=7880A8 --pin 6=FF9818 --pin 7=C05808 --pin 8=FF8098 --pin 9=801808 \
    --pin 10=603818 --pin 11=1C4818 --pin 12=3C8028 --pin 13=FFD320 --pin 14=102460 \
    --pin 15=70A0E0
