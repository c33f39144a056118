#!/usr/bin/env python3
"""Writes the seed corpus of the picture fuzz target into fuzz/corpus/.

Each seed is the target's 12-byte control block followed by one picture file (or two,
when a second load follows). A picture file is a 7-byte header (the marker FDh, a segment
and an offset word, the data length L) and the data block: 48 palette words, the width
and height words, then per image row four planes of ceil(W / 8) bytes, the leftmost pixel
in the top bit.

    fuzz/make-corpus.py [DIR]

Writes only its own files (the names below); inputs kept from findings stay as they are.
The output is the same on every run.
"""

import os
import struct
import sys

BUFFER_BYTES = 51204
# fuzz/run-fuzz.sh fuzzes with -max_len=4096: a longer seed would be cut. A long file is
# made of the target's filler bytes instead.
MAX_SEED_BYTES = 4096
ROWS_START = 100

# The control block (see fuzz/picture_fuzz.cpp).
SECOND_LOAD = 0x01
FIRST_FROM_TABLE = 0x02
SECOND_FROM_TABLE = 0x04
FAIL_SECOND = 0x08
FIRST_FILLED = 0x10
SECOND_FILLED = 0x20
FAIL_OPEN = 0x10
FAIL_HEADER_READ = 0x20
FAIL_DATA_READ = 0x30
# The host errors in the target's order, with the numbers they end with.
HOST_ERRORS = [
    ("not-found", 53),
    ("path-not-found", 76),
    ("locked", 70),
    ("access-refused", 75),
    ("not-ready", 71),
    ("unknown-medium", 72),
    ("no-such-unit", 68),
    ("device-error", 57),
    ("read-failed", 54),
]


def control(flags=0, failure=0, first=(0, 0), second=(0, 0), split=0):
    return struct.pack("<BBhhhhH", flags, failure, first[0], first[1], second[0], second[1], split)


def palette(seed=0, high=0):
    """48 words: components 0 to 63 in the low bytes, `high` in every high byte."""
    words = []
    for i in range(48):
        words.append(((i * 7 + seed * 13) % 64) | (high << 8))
    return struct.pack("<48H", *words)


def rows(width, height, colour, spare=0):
    """The planes of a width x height image of colour(x, y); `spare` fills the unused
    low bits of each plane row's last byte."""
    row_bytes = (width + 7) // 8
    unused = row_bytes * 8 - width
    out = bytearray()
    for y in range(height):
        for plane in range(4):
            bits = bytearray(row_bytes)
            for x in range(width):
                if (colour(x, y) >> plane) & 1:
                    bits[x // 8] |= 0x80 >> (x % 8)
            if unused:
                bits[-1] |= spare & ((1 << unused) - 1)
            out += bits
    return bytes(out)


def data_block(width, height, colour=lambda x, y: (x + 2 * y) % 16, spare=0, seed=0, high=0,
               width_word=None, height_word=None):
    w = width if width_word is None else width_word
    h = height if height_word is None else height_word
    return palette(seed, high) + struct.pack("<HH", w & 0xFFFF, h & 0xFFFF) + rows(width, height, colour, spare)


def picture(data, length=None, marker=0xFD, segment=0x9000, offset=0, trailing=b""):
    size = len(data) if length is None else length
    return struct.pack("<BHHH", marker, segment, offset, size & 0xFFFF) + data + trailing


def two(first_file, second_file, flags=0, failure=0, first=(0, 0), second=(0, 0)):
    return control(flags | SECOND_LOAD, failure, first, second, len(first_file)) + first_file + second_file


def seeds():
    s = {}
    # Pictures that show.
    s["show-1x1"] = control(first=(0, 0)) + picture(data_block(1, 1, lambda x, y: 9))
    s["show-8x1-bottom-right"] = control(first=(632, 479)) + picture(data_block(8, 1))
    s["show-9x2-bottom-right"] = control(first=(631, 478)) + picture(data_block(9, 2))
    s["show-640x1"] = control(first=(0, 479)) + picture(data_block(640, 1))
    s["show-1x480"] = control(first=(639, 0)) + picture(data_block(1, 480))
    s["show-13x5-odd-place"] = control(first=(317, 3)) + picture(data_block(13, 5))
    # The rows come from the target's filler bytes.
    s["show-640x159-largest"] = control(FIRST_FILLED, first=(0, 321)) + picture(
        palette() + struct.pack("<HH", 640, 159), length=ROWS_START + 4 * 159 * 80)
    s["show-palette-high-bytes"] = control(first=(8, 8)) + picture(data_block(16, 4, seed=3, high=0xC7))
    s["show-placement-table"] = control(FIRST_FROM_TABLE, first=(7, 7)) + picture(data_block(8, 1))

    # The edge cases of the file.
    s["edge-marker-not-fd"] = control(first=(40, 40)) + picture(data_block(8, 1), marker=0x00)
    s["edge-trailing-bytes"] = control(first=(40, 40)) + picture(data_block(8, 1), trailing=bytes(range(256)) * 2)
    s["edge-length-zero"] = control(first=(40, 40)) + picture(data_block(8, 1), length=0)
    s["edge-short-header"] = control() + bytes([0xFD, 0x00, 0x90])
    s["edge-empty-file"] = control()
    s["edge-data-shorter-than-length"] = control() + picture(data_block(8, 8), length=400)[:7 + 150]
    s["edge-block-past-buffer"] = control() + picture(palette() + struct.pack("<HH", 640, 160))
    s["edge-block-past-buffer-narrow"] = control() + picture(palette() + struct.pack("<HH", 216, 474))
    # The largest block of that width still fits: the buffer past a small file is zeros.
    s["edge-block-fits-buffer-small-file"] = control() + picture(palette() + struct.pack("<HH", 216, 473))
    s["edge-width-8000h"] = control(first=(0, 0)) + picture(palette() + struct.pack("<HH", 0x8000, 1))
    s["edge-negative-width"] = control(first=(0, 0)) + picture(palette() + struct.pack("<hh", -8, 1))
    s["edge-negative-height"] = control(first=(0, 0)) + picture(palette() + struct.pack("<hh", 8, -1))
    s["edge-width-zero"] = control(first=(0, 0)) + picture(palette() + struct.pack("<hh", 0, 4))
    s["edge-odd-width-spare-bits"] = control(first=(100, 100)) + picture(data_block(13, 3, spare=0xFF))
    s["edge-odd-width-spare-bits-at-edge"] = control(first=(627, 477)) + picture(data_block(13, 3, spare=0x55))
    s["edge-length-past-buffer-short"] = control() + picture(data_block(8, 1), length=0xFFFF)
    # Files long enough for the whole buffer, made long by the target's filler bytes.
    s["edge-length-past-buffer-full"] = control(FIRST_FILLED, first=(16, 16)) + picture(data_block(8, 1),
                                                                                       length=0xFFFF)
    s["edge-length-one-past-buffer"] = control(FIRST_FILLED, first=(16, 16)) + picture(
        data_block(8, 1), length=BUFFER_BYTES + 1)
    s["edge-length-exactly-buffer"] = control(FIRST_FILLED, first=(16, 16)) + picture(data_block(8, 1),
                                                                                     length=BUFFER_BYTES)

    # Placements off the screen.
    s["place-x-negative"] = control(first=(-1, 0)) + picture(data_block(8, 1))
    s["place-y-negative"] = control(first=(0, -1)) + picture(data_block(8, 1))
    s["place-past-right"] = control(first=(633, 0)) + picture(data_block(8, 1))
    s["place-past-bottom"] = control(first=(0, 479)) + picture(data_block(8, 2))
    s["place-x-minimum"] = control(first=(-32768, 0)) + picture(data_block(8, 1))
    s["place-x-maximum"] = control(first=(32767, 32767)) + picture(data_block(8, 1))

    # A second load into the same buffer: a shorter data block leaves the old bytes.
    first = picture(data_block(9, 2))
    s["second-palette-only"] = two(first, picture(palette(seed=5)), first=(10, 10), second=(12, 11))
    s["second-length-zero"] = two(first, picture(b"", length=0), first=(10, 10), second=(10, 10))
    s["second-header-only-short"] = two(first, picture(b"\x00" * 98)[:5], first=(10, 10))
    s["second-after-full-buffer"] = two(picture(data_block(8, 1), length=0xFFFF), picture(data_block(9, 2)),
                                        flags=FIRST_FILLED, first=(0, 0), second=(300, 200))
    s["second-full-buffer"] = two(first, picture(data_block(16, 2), length=BUFFER_BYTES), flags=SECOND_FILLED,
                                  first=(0, 0), second=(624, 478))
    s["second-wider"] = two(first, picture(data_block(24, 3, seed=2)), first=(0, 0), second=(600, 470))
    s["second-refused"] = two(first, picture(palette() + struct.pack("<hh", 9, 2)), first=(0, 0),
                              second=(635, 0), flags=SECOND_FROM_TABLE)

    # The host's file access failing.
    for index, (name, _code) in enumerate(HOST_ERRORS):
        s[f"fail-open-{name}"] = control(failure=FAIL_OPEN | index) + picture(data_block(8, 1))
    s["fail-header-read"] = control(failure=FAIL_HEADER_READ | 7) + picture(data_block(8, 1))
    s["fail-data-read"] = control(failure=FAIL_DATA_READ | 8) + picture(data_block(8, 1))
    s["fail-data-read-length-zero"] = control(failure=FAIL_DATA_READ | 8) + picture(b"", length=0)
    s["fail-second-open"] = two(first, first, flags=FAIL_SECOND, failure=FAIL_OPEN | 1)
    s["fail-second-data-read"] = two(first, first, flags=FAIL_SECOND, failure=FAIL_DATA_READ | 4,
                                     second=(20, 20))
    return s


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus")
    os.makedirs(out, exist_ok=True)
    made = seeds()
    for name, content in sorted(made.items()):
        assert len(content) <= MAX_SEED_BYTES, f"{name} is longer than {MAX_SEED_BYTES} bytes"
        with open(os.path.join(out, name), "wb") as f:
            f.write(content)
    print(f"{len(made)} seeds in {out}")


if __name__ == "__main__":
    main()
