#!/usr/bin/python3
"""Copies the demo's panel pictures into docs/ and draws the clickable areas on one of them.

    docs/make_pictures.py [DEMO_OUT [DOCS]]     (defaults: out/demo and docs, after ./run demo)

From the demo's four-times enlargements: panel_all_off.png, panel_master_on.png,
panel_both_on.png, and panel_click_areas.png, the all-off panel with each gauge's 60 x 78 outline
(grey) and its clickable top-left 40 x 60 (yellow). The gauges' places are read from the demo's
own scenario (its `place` lines), so the outlines sit where the demo put the gauges.
"""

import pathlib
import re
import shutil
import struct
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
SCALE = 4
GAUGE_SIZE = (60, 78)
CLICK_AREA = (40, 60)
GAUGE_OUTLINE = (170, 170, 170)
CLICK_OUTLINE = (255, 214, 0)
COPIES = {"1_all_off_x4.png": "panel_all_off.png", "2_master_on_x4.png": "panel_master_on.png",
          "3_nav_lights_on_x4.png": "panel_both_on.png"}


def png_chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at = 8
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length


def read_rgb_png(path):
    """(width, height, rows of RGB bytes) of an 8-bit RGB, non-interlaced PNG such as the bench writes."""
    chunks = list(png_chunks(path.read_bytes()))
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if (depth, colour, interlace) != (8, 2, 0):
        raise ValueError(f"{path}: want 8-bit RGB without interlace, found depth {depth}, colour type {colour}")
    raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    stride, rows, previous = 3 * width, [], bytearray(3 * width)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(stride):
            left = row[x - 3] if x >= 3 else 0
            up = previous[x]
            corner = previous[x - 3] if x >= 3 else 0
            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + up) & 255
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[x] = (row[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(row)
        previous = row
    return width, height, rows


def write_rgb_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def outline(rows, left, top, width, height, colour, thickness):
    for t in range(thickness):
        for x in range(left, left + width):
            for y in (top + t, top + height - 1 - t):
                rows[y][3 * x:3 * x + 3] = bytes(colour)
        for y in range(top, top + height):
            for x in (left + t, left + width - 1 - t):
                rows[y][3 * x:3 * x + 3] = bytes(colour)


def gauge_places(scenario):
    return [(int(x), int(y)) for x, y in re.findall(r"^place \w+ (\d+) (\d+)\s*$", scenario.read_text(), re.M)]


def main():
    demo_out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "out/demo"
    docs = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else ROOT / "docs"
    for source, target in COPIES.items():
        if not (demo_out / source).is_file():
            print(f"make_pictures: {demo_out / source} is missing; run ./run demo first", file=sys.stderr)
            return 1
        shutil.copyfile(demo_out / source, docs / target)
    width, height, rows = read_rgb_png(demo_out / "1_all_off_x4.png")
    for x, y in gauge_places(ROOT / "demo/panel.scenario"):
        outline(rows, SCALE * x, SCALE * y, SCALE * GAUGE_SIZE[0], SCALE * GAUGE_SIZE[1], GAUGE_OUTLINE, 1)
        outline(rows, SCALE * x, SCALE * y, SCALE * CLICK_AREA[0], SCALE * CLICK_AREA[1], CLICK_OUTLINE, 2)
    write_rgb_png(docs / "panel_click_areas.png", width, height, rows)
    print(f"make_pictures: wrote {', '.join(sorted(COPIES.values()))} and panel_click_areas.png into {docs}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
