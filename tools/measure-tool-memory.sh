#!/usr/bin/env bash
# Prints the peak memory (/usr/bin/time -v's maximum resident set) and the time of
# mendrix-picture and mendrix-sim on the largest inputs they meet: PNGs whose header claims
# 30000x30000 and 1,000,000x1,000,000 pixels (a few dozen bytes each), the largest PNGs that
# from-png --fit scales down (100,000,000 pixels: 10000x10000, and 4,000,000x25, the widest),
# a PNG with 60 MB of text, /dev/zero as a picture file, and the sound of
# runs from ten minutes to the longest a WAV file holds (44,739 s, a 4.3 GB file written to
# a scratch folder and removed).
#   tools/measure-tool-memory.sh [BUILD-DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$build"  # the pictures are beside the programs

python3 - "$tmp" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
def png(name, width, height, row=None, extra=b""):
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    if row is None:  # a header's claim only
        data = zlib.compress(b"\0" * 20, 1)
    else:  # the same row over and over, compressed one at a time
        packer = zlib.compressobj(1)
        data = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    with open(f"{sys.argv[1]}/{name}", "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", data)
                  + chunk(b"IEND", b""))
def stripes(width):
    return b"\0" + bytes((x * 7) & 255 for x in range(width * 4))
png("claims-30000.png", 30000, 30000)
png("claims-1000000.png", 1000000, 1000000)
png("square-fit.png", 10000, 10000, stripes(10000))
png("widest-fit.png", 4000000, 25, stripes(4000000))
png("text.png", 100, 100, stripes(100), chunk(b"tEXt", b"Comment\0" + b"x" * 60_000_000))
PY

peak() {
  local what=$1
  shift
  /usr/bin/time -v -o "$tmp/time" "$@" >/dev/null 2>&1 || true
  local kb seconds status
  kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$tmp/time")
  seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$tmp/time")
  status=$(sed -n 's/.*Exit status: //p' "$tmp/time")
  printf '%-48s %8s KB peak memory %10s wall, status %s\n' "$what" "$kb" "$seconds" "$status"
}

peak "from-png, header claims 30000x30000" ./mendrix-picture from-png "$tmp/claims-30000.png" "$tmp/a.bsv"
peak "from-png --fit, header claims 1000000x1000000" ./mendrix-picture from-png "$tmp/claims-1000000.png" \
  "$tmp/a.bsv" --fit title
peak "from-png --fit title, 10000x10000" ./mendrix-picture from-png "$tmp/square-fit.png" "$tmp/a.bsv" --fit title
peak "from-png --fit title, 4000000x25" ./mendrix-picture from-png "$tmp/widest-fit.png" "$tmp/a.bsv" --fit title
peak "from-png --fit title, 60 MB of text" ./mendrix-picture from-png "$tmp/text.png" "$tmp/a.bsv" --fit title
peak "info /dev/zero" ./mendrix-picture info /dev/zero
for seconds in 600 3600 44739; do
  peak "--until $seconds --wav" ./mendrix-sim --until "$seconds" --wav "$tmp/show.wav"
  rm -f "$tmp/show.wav"
done
