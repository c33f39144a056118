#!/usr/bin/env python3
"""Draws the program's icon, dist/mendrix.svg, as pixels for the window's icon.

Reads the few shapes the icon is made of (rectangles with rounded corners, ellipses, and
paths of straight lines), fills and strokes them with 4x4 samples per pixel, and writes
hosts/sdl/window_icon.inc: the 64x64 picture as 0xAARRGGBB values, row by row.

  tools/make_icon.py [dist/mendrix.svg] [hosts/sdl/window_icon.inc]
  tools/make_icon.py --ico dist/mendrix.svg mendrix.ico

With --ico it writes a Windows icon file instead: the picture at 16, 24, 32, 48, 64 and
256 pixels, each as a PNG image, for the programs' icon resource.
"""

import math
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

SIZE = 64
SAMPLES = 4


def colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def rounded_rect(x, y, w, h, r):
    def inside(px, py):
        if not (x <= px <= x + w and y <= py <= y + h):
            return False
        cx = min(max(px, x + r), x + w - r)
        cy = min(max(py, y + r), y + h - r)
        return (px - cx) ** 2 + (py - cy) ** 2 <= r * r
    return inside


def ellipse(cx, cy, rx, ry):
    return lambda px, py: ((px - cx) / rx) ** 2 + ((py - cy) / ry) ** 2 <= 1


def polygon(points):
    def inside(px, py):
        hit = False
        for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
            if (y1 > py) != (y2 > py) and px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
                hit = not hit
        return hit
    return inside


def path_points(d):
    tokens = re.findall(r"[MmLlZz]|-?[0-9.]+", d)
    points, x, y, command, i = [], 0.0, 0.0, "M", 0
    while i < len(tokens):
        if tokens[i] in "MmLlZz":
            command = tokens[i]
            i += 1
            if command in "Zz":
                continue
        dx, dy = float(tokens[i]), float(tokens[i + 1])
        i += 2
        if command in "ML":
            x, y = dx, dy
        else:
            x, y = x + dx, y + dy
        points.append((x, y))
        if command == "M":
            command = "L"
        elif command == "m":
            command = "l"
    return points


def shapes(svg_path):
    """(inside test, fill colour or None, stroke colour or None, stroke width) in order."""
    out = []
    for element in ET.parse(svg_path).getroot():
        tag = element.tag.split("}")[-1]
        a = {k: v for k, v in element.attrib.items()}
        num = lambda name, default=0.0: float(a.get(name, default))
        if tag == "rect":
            r = num("rx")
            x, y, w, h = num("x"), num("y"), num("width"), num("height")
            outer = lambda half, x=x, y=y, w=w, h=h, r=r: rounded_rect(x - half, y - half, w + 2 * half,
                                                                       h + 2 * half, r + half)
        elif tag == "ellipse":
            cx, cy, rx, ry = num("cx"), num("cy"), num("rx"), num("ry")
            outer = lambda half, cx=cx, cy=cy, rx=rx, ry=ry: ellipse(cx, cy, rx + half, ry + half)
        elif tag == "path":
            pts = path_points(a["d"])
            outer = lambda half, pts=pts: polygon(pts)
        else:
            continue
        stroke = a.get("stroke")
        half = num("stroke-width", 1) / 2 if stroke else 0.0
        out.append((outer, a.get("fill"), stroke, half))
    return out


def render(svg_path, size=SIZE, samples=SAMPLES):
    """size x size pixels of (r, g, b, a); the icon's 64 units span the picture."""
    pixels = [[(0, 0, 0, 0)] * size for _ in range(size)]
    drawn = shapes(svg_path)
    unit = SIZE / size
    for py in range(size):
        for px in range(size):
            total = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * unit
                    y = (py + (sy + 0.5) / samples) * unit
                    rgb = None
                    for outer, fill, stroke, half in drawn:
                        if stroke and outer(half)(x, y) and not outer(-half)(x, y):
                            rgb = colour(stroke)
                        elif fill and fill != "none" and outer(0)(x, y):
                            rgb = colour(fill)
                    if rgb:
                        total[0] += rgb[0]
                        total[1] += rgb[1]
                        total[2] += rgb[2]
                        total[3] += 1
            n = total[3]
            if n:
                pixels[py][px] = (round(total[0] / n), round(total[1] / n), round(total[2] / n),
                                  round(255 * n / samples ** 2))
    return pixels


def png(pixels):
    """An RGBA PNG file of the pixels."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    size = len(pixels)
    rows = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in pixels)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def write_ico(svg, out):
    # Fewer samples where the pixels are small: the large picture is smooth enough.
    sizes = (16, 24, 32, 48, 64, 256)
    images = [png(render(svg, size, 2 if size > SIZE else SAMPLES)) for size in sizes]
    offset = 6 + 16 * len(images)
    header = struct.pack("<HHH", 0, 1, len(images))
    entries = b""
    for size, image in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(out, "wb") as f:
        f.write(header + entries + b"".join(images))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--ico":
        write_ico(sys.argv[2], sys.argv[3])
        return
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    svg = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "dist", "mendrix.svg")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "hosts", "sdl", "window_icon.inc")
    pixels = render(svg)
    with open(out, "w") as f:
        f.write("// Made by tools/make_icon.py from dist/mendrix.svg: 64x64 pixels, 0xAARRGGBB, row by row.\n")
        for row in pixels:
            f.write(" ".join(f"0x{a:02X}{r:02X}{g:02X}{b:02X}U," for r, g, b, a in row) + "\n")


if __name__ == "__main__":
    main()
