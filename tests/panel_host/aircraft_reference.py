#!/usr/bin/env python3
"""Compares a snapshot of the test aircraft's panel with a reference built here from the bitmaps
alone (the panel's background picture and the gauges' own pictures, read by ImageMagick) and the
scale that tests/panel_host/aircraft/panel/panel.cfg gives, never from the bench's renderer.

    aircraft_reference.py SNAPSHOT.png ART_DIR off|on
    aircraft_reference.py SNAPSHOT.png ART_DIR off|on LAYOUT.json

With LAYOUT.json (written by aircraft_cases from the lines of a panel.cfg of its own making, see
full_aircraft.py) the reference is that panel: its size, each window's place and size filled
with its picture (as ImageMagick reads the file), its colour or the panel colour, our gauges at
their places at their own size, and the outlines of the lines that do not run and of the windows
drawn blank; label pixels are allowed inside an outline and in a virtual cockpit's label band.

The panel.cfg lines and what they come to on the bench's panel (windows side by side, 10 pixels
apart, in the panel colour 0x46505A):
  Window00: background.bmp, 400 x 200 pixels, size_mm=200,100: two pixels a design unit, at 0,0
    gauge00 ombrix, 10,10, 30,39  -> at 20,20, 60 x 78 pixels: its own 60 x 78, one pixel each
    gauge01 ghost (no module), 120,10, 30,39 -> a yellow outline at 240,20, 60 x 78, labelled inside
  Window01: the same picture, no size_mm: one pixel a design unit, at 410,0
    gauge00 lumatog, 20,10, W 120 -> at 430,10, 120 x 156: W alone keeps its 60 x 78 proportions,
            so every gauge pixel is a 2 x 2 block
    gauge01 lumatog under another gauge name -> a yellow outline at 610,10, 60 x 60 (no size given)
A gauge's own picture: its background.bmp, then its OFF icon at 20,20 or its ON icon at 21,20,
pure black see-through in both.
"""
import subprocess
import sys

PANEL_COLOUR = (0x46, 0x50, 0x5A)
OUTLINE = (0xFF, 0xD8, 0x00)
WINDOW_WIDTH, WINDOW_HEIGHT, GAP = 400, 200, 10


def read_picture(path):
    """(width, height, rows of RGB tuples), as ImageMagick reads the file."""
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True).stdout
    width, height = (int(v) for v in size.split())
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    if len(raw) != width * height * 3:
        raise SystemExit(f"{path}: {len(raw)} bytes of pixels for {width}x{height}")
    return width, height, [[tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
                           for y in range(height)]


def gauge_picture(art, gauge, state):
    width, height, pixels = read_picture(f"{art}/{gauge}/background.bmp")
    pixels = [[None if p == (0, 0, 0) else p for p in row] for row in pixels]
    _, icon_height, icon = read_picture(f"{art}/{gauge}/{state}.bmp")
    left = 20 if state == "off" else 21
    for y, row in enumerate(icon):
        for x, p in enumerate(row):
            if p != (0, 0, 0) and 0 <= left + x < width and 0 <= 20 + y < height:
                pixels[20 + y][left + x] = p
    return pixels


def compare(snapshot, shot, reference, label_allowed, state):
    height, width = len(reference), len(reference[0])
    wrong, labelled = [], 0
    for y in range(height):
        for x in range(width):
            got, want = shot[y][x], reference[y][x]
            if got == want:
                continue
            if (x, y) in label_allowed and got == OUTLINE:
                labelled += 1
                continue
            wrong.append(f"{x},{y}: {got} not {want}")
    if labelled == 0:
        wrong.append("no label inside the outlines of the gauge lines that did not run")
    if wrong:
        print(f"{snapshot}: {len(wrong)} pixels differ from the reference; the first:", *wrong[:10], sep="\n  ")
        return 1
    print(f"{snapshot}: every one of {width * height} pixels as the reference ({state}), {labelled} label pixels")
    return 0


def from_layout(snapshot, art, state, layout_file):
    import json
    with open(layout_file) as f:
        layout = json.load(f)
    width, height, shot = read_picture(snapshot)
    if [width, height] != layout["panel"]:
        raise SystemExit(f"{snapshot}: {width}x{height}, not the panel's {layout['panel'][0]}x{layout['panel'][1]}")
    reference = [[PANEL_COLOUR] * width for _ in range(height)]
    label_allowed = set()
    boxes = []
    for w in layout["windows"]:
        (left, top), (w_width, w_height) = w["origin"], w["size"]
        if w.get("picture"):
            p_width, p_height, pixels = read_picture(w["picture"])
            if (p_width, p_height) != (w_width, w_height):
                raise SystemExit(f"{w['picture']}: {p_width}x{p_height}, not the window's {w_width}x{w_height}")
            for y in range(w_height):
                reference[top + y][left:left + w_width] = pixels[y]
        elif w.get("colour"):
            for y in range(w_height):
                reference[top + y][left:left + w_width] = [tuple(w["colour"])] * w_width
        if w.get("label_band"):
            label_allowed |= {(x, y) for x in range(left, left + w_width) for y in range(top, top + w["label_band"])}
        if w.get("blank"):
            boxes.append([left, top, w_width, w_height])
    for g in layout["gauges"]:
        left, top = g["at"]
        for gy, row in enumerate(gauge_picture(art, g["gauge"], state)):
            for gx, p in enumerate(row):
                if p is not None:
                    reference[top + gy][left + gx] = p
    for left, top, w, h in boxes + layout["outlines"]:
        for x in range(left, min(left + w, width)):
            for y in (top, top + h - 1):
                if y < height:
                    reference[y][x] = OUTLINE
        for y in range(top, min(top + h, height)):
            for x in (left, left + w - 1):
                if x < width:
                    reference[y][x] = OUTLINE
        label_allowed |= {(x, y) for x in range(left + 1, left + w - 1) for y in range(top + 1, top + h - 1)}
    return compare(snapshot, shot, reference, label_allowed, state)


def main():
    snapshot, art, state = sys.argv[1:4]
    if len(sys.argv) > 4:
        return from_layout(snapshot, art, state, sys.argv[4])
    width, height, shot = read_picture(snapshot)
    expected_size = (2 * WINDOW_WIDTH + GAP, WINDOW_HEIGHT)
    if (width, height) != expected_size:
        raise SystemExit(f"{snapshot}: {width}x{height}, not the two windows' {expected_size[0]}x{expected_size[1]}")
    _, _, background = read_picture(f"{art}/panel/background.bmp")
    reference = [[PANEL_COLOUR] * width for _ in range(height)]
    for origin in (0, WINDOW_WIDTH + GAP):
        for y in range(WINDOW_HEIGHT):
            reference[y][origin:origin + WINDOW_WIDTH] = background[y]
    for gauge, (left, top), block in (("ombrix", (20, 20), 1), ("lumatog", (430, 10), 2)):
        for gy, row in enumerate(gauge_picture(art, gauge, state)):
            for gx, p in enumerate(row):
                if p is None:
                    continue
                for dy in range(block):
                    for dx in range(block):
                        reference[top + gy * block + dy][left + gx * block + dx] = p
    # Outlines: their border exactly, their inside background or label.
    label_allowed = set()
    for left, top, w, h in ((240, 20, 60, 78), (610, 10, 60, 60)):
        for x in range(left, left + w):
            reference[top][x] = reference[top + h - 1][x] = OUTLINE
        for y in range(top, top + h):
            reference[y][left] = reference[y][left + w - 1] = OUTLINE
        label_allowed |= {(x, y) for x in range(left + 1, left + w - 1) for y in range(top + 1, top + h - 1)}
    return compare(snapshot, shot, reference, label_allowed, state)


if __name__ == "__main__":
    sys.exit(main())
