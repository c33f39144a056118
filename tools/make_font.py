#!/usr/bin/env python3
"""Generates the console's 8x16 code page 437 font and its Unicode table.

The glyphs are the VGA's own 8x16 text font: the table `vgafont16` of the free VGA BIOS
in Debian's source package `seabios` (SOURCE_VERSION below), file vgasrc/vgafonts.c,
which that file and Debian's copyright record place in the public domain. The same 4096
bytes are the 8x16 table of the LGPL VGABios ROM in Debian's `vgabios` package. They are
taken byte for byte: code n is rows 16n to 16n+15, top row first, bit 7 the leftmost
pixel.

The Unicode table maps each code to its character by the standard IBM table (Python's
cp437 codec for 128-255, the well-known graphic characters for 0-31 and 127).

  tools/make_font.py [--source vgafonts.c]          writes console/font_cp437.inc and
                                                    console/cp437_unicode.inc
  tools/make_font.py --check [--source vgafonts.c]  compares the tree's table, glyph by
                                                    glyph, with the source file's bytes
  tools/make_font.py --check-tree                   checks, without the network, that the
                                                    tree's table is the recorded one
  (--font FILE makes either check read FILE in place of console/font_cp437.inc)

Without --source the source package is fetched through apt from the archives the
machine installs from (their deb lines as deb-src lines, with apt lists of its own in a
scratch folder: nothing of the system's apt state changes) and unpacked by dpkg-source.
Either way the table's SHA-256 must be TABLE_SHA256.
"""
import argparse
import hashlib
import os
import pathlib
import pwd
import re
import subprocess
import sys
import tempfile

SOURCE_PACKAGE = "seabios"
SOURCE_VERSION = "1.16.2-1"
SOURCE_FILE = "vgasrc/vgafonts.c"
SOURCE_FILE_SHA256 = "a992a54dbc051be8b03067becb88e9f2fde580e8ba6b65797a3a069c96a96d81"
TABLE_NAME = "vgafont16"
TABLE_SHA256 = "c7dd5990fa5401649cf69e9bbb4c8a51f86865939b9318281a27de7f314eda3a"

TREE = pathlib.Path(__file__).resolve().parent.parent
FONT_INC = TREE / "console" / "font_cp437.inc"
UNICODE_INC = TREE / "console" / "cp437_unicode.inc"

LOW = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def cp437_to_unicode(code):
    if code < 32:
        return ord(LOW[code])
    if code == 127:
        return 0x2302  # ⌂
    return ord(bytes([code]).decode("cp437"))


def table_from_source(text):
    """The 4096 bytes of the 8x16 table, as the C file spells them."""
    match = re.search(TABLE_NAME + r"\s*\[\s*256\s*\*\s*16\s*\][^{]*\{([^}]*)\}", text)
    if not match:
        raise SystemExit(f"make_font: no table {TABLE_NAME}[256 * 16] in the source file")
    table = bytes(int(v, 16) for v in re.findall(r"0x([0-9a-fA-F]{1,2})\b", match.group(1)))
    if len(table) != 256 * 16:
        raise SystemExit(f"make_font: {TABLE_NAME} has {len(table)} bytes, not 4096")
    return table


def table_from_tree(font_inc):
    """The 4096 bytes of a generated font file, code 0 first."""
    rows = {}
    for line in font_inc.read_text().splitlines():
        match = re.match(r"\s*\{([^}]*)\},\s*//\s*(\d+)", line)
        if match:
            rows[int(match.group(2))] = bytes(int(v, 16) for v in match.group(1).split(","))
    if sorted(rows) != list(range(256)) or any(len(r) != 16 for r in rows.values()):
        raise SystemExit(f"make_font: {font_inc} does not hold 256 glyphs of 16 rows")
    return b"".join(rows[code] for code in range(256))


def check_table_sha256(table, where):
    digest = hashlib.sha256(table).hexdigest()
    if digest != TABLE_SHA256:
        raise SystemExit(f"make_font: the table in {where} has SHA-256 {digest}, not {TABLE_SHA256}")


def fetch_source(scratch):
    """Fetches and unpacks the source package; returns the path of the source file."""
    apt = scratch / "apt"
    for folder in ("lists/partial", "cache/archives/partial", "sources.list.d"):
        (apt / folder).mkdir(parents=True)
    targets = subprocess.run(
        ["apt-get", "indextargets", "--format", "$(REPO_URI) $(RELEASE) $(COMPONENT)", "Created-By: Packages"],
        check=True, capture_output=True, text=True).stdout
    lines = sorted({f"deb-src {line}" for line in targets.splitlines() if len(line.split()) == 3})
    if not lines:
        raise SystemExit("make_font: apt names no archive to take source packages from")
    (apt / "sources.list").write_text("\n".join(lines) + "\n")
    options = [f"-oDir::Etc::sourcelist={apt}/sources.list", f"-oDir::Etc::sourceparts={apt}/sources.list.d",
               f"-oDir::State::Lists={apt}/lists", f"-oDir::Cache={apt}/cache", "-oDebug::NoLocking=1",
               f"-oAPT::Sandbox::User={pwd.getpwuid(os.getuid()).pw_name}"]
    subprocess.run(["apt-get", *options, "update", "-q"], check=True, stdout=subprocess.DEVNULL)
    fetch = scratch / "fetch"
    fetch.mkdir()
    subprocess.run(["apt-get", *options, "source", "-q", "--download-only", f"{SOURCE_PACKAGE}={SOURCE_VERSION}"],
                   check=True, cwd=fetch, stdout=subprocess.DEVNULL)
    unpacked = scratch / "source"
    # apt checked the files against the signed lists; the .dsc signature would need debian-keyring.
    subprocess.run(["dpkg-source", "--no-check", "-x", str(fetch / f"{SOURCE_PACKAGE}_{SOURCE_VERSION}.dsc"),
                    str(unpacked)], check=True, stdout=subprocess.DEVNULL)
    return unpacked / SOURCE_FILE


def read_source(path):
    data = path.read_bytes()
    digest = hashlib.sha256(data).hexdigest()
    if digest != SOURCE_FILE_SHA256:
        print(f"make_font: note: {path} has SHA-256 {digest}, not that of {SOURCE_PACKAGE} {SOURCE_VERSION}'s "
              f"{SOURCE_FILE}; its table is still checked", file=sys.stderr)
    table = table_from_source(data.decode("utf-8"))
    check_table_sha256(table, path)
    return table


def write_tree(table):
    header = (f"// Generated by tools/make_font.py; do not edit. The VGA BIOS's 8x16 glyphs, byte for byte:\n"
              f"// table {TABLE_NAME} of {SOURCE_FILE} in Debian's source package {SOURCE_PACKAGE} {SOURCE_VERSION}\n"
              f"// (file SHA-256 {SOURCE_FILE_SHA256}), public domain.\n"
              f"// Table SHA-256 {TABLE_SHA256}.\n")
    font_lines = []
    for code in range(256):
        rows = ", ".join(f"0x{b:02X}" for b in table[code * 16:code * 16 + 16])
        font_lines.append(f"    {{{rows}}},  // {code:3d} U+{cp437_to_unicode(code):04X}")
    FONT_INC.write_text(header + "\n".join(font_lines) + "\n")
    table_lines = [f"    0x{cp437_to_unicode(code):04X},  // {code:3d}" for code in range(256)]
    UNICODE_INC.write_text("// Generated by tools/make_font.py from the IBM code page 437 table; do not edit.\n"
                           + "\n".join(table_lines) + "\n")


def compare(source, tree, font_inc):
    differing = [code for code in range(256) if source[code * 16:code * 16 + 16] != tree[code * 16:code * 16 + 16]]
    if differing:
        raise SystemExit(f"make_font: {len(differing)} glyphs differ from the source table: codes {differing}")
    print(f"make_font: all 256 glyphs of {font_inc} equal {TABLE_NAME} of the source, bit for bit")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", type=pathlib.Path, help=f"a local copy of {SOURCE_FILE}")
    parser.add_argument("--font", type=pathlib.Path, default=FONT_INC,
                        help="the generated font file the checks read (default: the tree's)")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--check", action="store_true", help="compare the tree's table with the source file")
    mode.add_argument("--check-tree", action="store_true", help="check the tree's table against its checksum")
    args = parser.parse_args()

    if args.check_tree:
        check_table_sha256(table_from_tree(args.font), args.font)
        print(f"make_font: {args.font} is the recorded table (SHA-256 {TABLE_SHA256})")
        return
    with tempfile.TemporaryDirectory(prefix="make_font.") as scratch:
        table = read_source(args.source or fetch_source(pathlib.Path(scratch)))
    if args.check:
        compare(table, table_from_tree(args.font), args.font)
    else:
        write_tree(table)


if __name__ == "__main__":
    main()
