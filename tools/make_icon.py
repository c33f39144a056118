#!/usr/bin/env python3
"""Draws the program's icon, dist/mendrix.svg, as pixels for the window's icon.

Reads the few shapes the icon is made of (rectangles with rounded corners, ellipses, and
paths of straight lines), fills and strokes them with 4x4 samples per pixel, and writes
hosts/sdl/window_icon.inc: the 64x64 picture as 0xAARRGGBB values, row by row.

  tools/make_icon.py [dist/mendrix.svg] [hosts/sdl/window_icon.inc]
"""

import math
import os
import re
import sys
import xml.etree.ElementTree as ET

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


def render(svg_path):
    pixels = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]
    drawn = shapes(svg_path)
    for py in range(SIZE):
        for px in range(SIZE):
            total = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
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
                                  round(255 * n / SAMPLES ** 2))
    return pixels


def main():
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
