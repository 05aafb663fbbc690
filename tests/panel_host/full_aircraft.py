"""A designer's full aircraft panel, made here: five titled windows (one past a gap), a
high-resolution picture, a virtual cockpit, pictures of the forms paint programs save (RLE8,
top-down), a missing picture, a title in the Windows-1252 code page, and every odd line that real
files hold. Imported by aircraft_cases, which checks what the bench makes of it.

Where everything lies on the bench's panel (windows side by side, WINDOW_GAP = 10 pixels apart;
worked out from the lines below, not from the bench) is LAYOUT, which aircraft_reference.py
draws its reference from.
"""
import os
import struct

# The panel.cfg, line by line (CRLF line ends, a UTF-8 byte-order mark before line 1).
LINES = [
    b"[Window Titles]",                                               # 1
    b"Window00=Main Panel",                                           # 2
    b"Window01=Radio Stack",                                          # 3
    b"Window02=\xdcberkopf Sch\xe4lter      // the code page of the era", # 4
    b"Window03=GPS",                                                  # 5
    b"Window05=Throttle",                                             # 6: Window04 is missing
    b"",                                                              # 7
    b"[fltsim]",                                                      # 8
    b"title=ZEL Full Test Aircraft",                                  # 9
    b"",                                                              # 10
    b"[Window00]",                                                    # 11
    b"file=main.bmp",                                                 # 12: 160 x 80, the design space
    b"file_1024=main_1024.bmp",                                       # 13: 320 x 160, shown
    b"file=other.bmp",                                                # 14: given twice
    b"position=0",                                                    # 15
    b"visible=1",                                                     # 16
    b"gauge00=ombrix!Toggle-type Master Switch, 10, 10, 30, 39",      # 17: at 20,20, 60 x 78
    b"gauge01\t=\tlumatog!ZEL Nav Lights Switch,\t50,\t10, 30, 39",   # 18: tabs; at 100,20
    b"gauge02=",                                                      # 19: empty
    b"gauge03=std_clock, 90, 10, 20, 10",                             # 20: no '!'; no such module
    b"gauge04=gps!GPS 500, 90.5, 30, 20, 10",                         # 21: a fraction; at 182,60
    b"gauge05=ombrix!Toggle-type Master Switch, 130, 10, 10, 10",     # 22: the module again
    b"",                                                              # 23
    b"[Window01]",                                                    # 24
    b"file=radio.bmp",                                                # 25: RLE8, 200 x 100
    b"size_mm=200,100",                                               # 26
    b"this line is prose",                                            # 27
    b"gauge00=radio!COM1, 10, 10, 40, 20",                            # 28
    b"gauge03=radio!NAV1, 10, 40, 40, 20",                            # 29: gauge01, gauge02 missing
    b"",                                                              # 30
    b"[Window02]",                                                    # 31
    b"file=overhead.bmp",                                             # 32: top-down, 200 x 100
    b"size_mm=200,100",                                               # 33
    b"gauge00=fuel!Fuel, 20, 20, 40, 20",                             # 34
    b"gauge01=fuel!Fuel 2, 180, 20, 40, 20",                          # 35: half outside
    b"gauge02=fuel!Fuel 3, 300, 20, 40, 20",                          # 36: wholly outside
    b"",                                                              # 37
    b"[Window03]",                                                    # 38
    b"file=gps_missing.bmp",                                          # 39: no such picture
    b"size_mm=200,150",                                               # 40
    b"gauge00=gps!GPS, 10, 10, 0",                                    # 41: W 0
    b"",                                                              # 42
    b"[Window05]",                                                    # 43
    b"size_mm=100,100",                                               # 44
    b"gauge00=throttle!Throttle, +10, 10, 30, 30",                    # 45: a sign
    b"gauge01=throttle!Mixture, 50, 10, -30, 30",                     # 46: a negative W
    b"gauge0001=throttle!Prop, 1, 1",                                 # 47: not how numbers are written
    b"",                                                              # 48
    b"[Window09]",                                                    # 49: no title
    b"size_mm=10,10",                                                 # 50
    b"",                                                              # 51
    b"[Vcockpit01]",                                                  # 52
    b"pixel_size=128,64",                                             # 53
    b"texture=$VC_Radio",                                             # 54
    b"background_color=30,60,90",                                     # 55
    b"gauge00=vcradio!VC Radio, 10, 20, 40, 20",                      # 56
    b"gauge01=C:x!Y, 60, 20, 20, 20",                                 # 57: a path for a module
]


def panel_cfg():
    return b"\xef\xbb\xbf" + b"".join(line + b"\r\n" for line in LINES)


def bmp(width, height, rows, bits=24, palette=(), compression=0, top_down=False):
    """A BMP file: rows are the pixel bytes as stored, already padded (or the RLE stream)."""
    data = b"".join(rows) if isinstance(rows, list) else rows
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    offset = 14 + 40 + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, compression, len(data),
                       2835, 2835, len(palette), 0)
    return header + info + colours + data


def rgb_rows(width, height, colour_at, top_down=False):
    """24-bit rows as stored: bottom-up unless top_down, each padded to 4 bytes."""
    rows = []
    order = range(height) if top_down else range(height - 1, -1, -1)
    for y in order:
        row = b"".join(struct.pack("<BBB", *reversed(colour_at(x, y))) for x in range(width))
        rows.append(row + b"\0" * (-len(row) % 4))
    return rows


def rle8(width, height, index_at):
    """An RLE8 stream, bottom-up: runs of one index, an end of line after each row, then the end."""
    out = bytearray()
    for y in range(height - 1, -1, -1):
        x = 0
        while x < width:
            run = 1
            while x + run < width and run < 255 and index_at(x + run, y) == index_at(x, y):
                run += 1
            out += bytes([run, index_at(x, y)])
            x += run
        out += b"\0\0"
    out += b"\0\1"
    return bytes(out)


PALETTE = [(40 + 13 * i, 200 - 11 * i, (70 * i) % 256) for i in range(16)]


def write(folder):
    """Writes the panel folder: panel.cfg and its pictures (gps_missing.bmp is not written)."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "panel.cfg"), "wb") as f:
        f.write(panel_cfg())
    pictures = {
        "main.bmp": bmp(160, 80, rgb_rows(160, 80, lambda x, y: (x, y * 3, 90))),
        "main_1024.bmp": bmp(320, 160, rgb_rows(320, 160, lambda x, y: ((x * 7) % 256, y, 200 - y))),
        "other.bmp": bmp(16, 16, rgb_rows(16, 16, lambda x, y: (255, 0, 255))),
        "radio.bmp": bmp(200, 100, rle8(200, 100, lambda x, y: (x // 25 + y // 20 * 3) % 16), bits=8,
                         palette=PALETTE, compression=1),
        "overhead.bmp": bmp(200, 100, rgb_rows(200, 100, lambda x, y: (y * 2, 255 - x, (x + y) % 256), top_down=True),
                            top_down=True),
    }
    for name, data in pictures.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


# The panel as the lines above place it, in panel pixels. Windows: (name, x, y, width, height,
# what fills it: a picture file, an RGB colour, or None for the panel colour, and whether it is
# drawn blank with an outline and a label). Window00 shows main_1024.bmp at 2 pixels a design
# unit (its design space is main.bmp's 160 x 80); the others at one.
PANEL_SIZE = (1198, 160)


def layout(folder):
    p = lambda name: os.path.join(folder, name)
    windows = [
        {"origin": [0, 0], "size": [320, 160], "picture": p("main_1024.bmp")},
        {"origin": [330, 0], "size": [200, 100], "picture": p("radio.bmp")},
        {"origin": [540, 0], "size": [200, 100], "picture": p("overhead.bmp")},
        {"origin": [750, 0], "size": [200, 150], "picture": None, "blank": True},
        {"origin": [960, 0], "size": [100, 100], "picture": None},
        {"origin": [1070, 0], "size": [128, 64], "colour": [30, 60, 90], "label_band": 14},
    ]
    gauges = [  # (gauge, left, top): each at its own 60 x 78
        {"gauge": "ombrix", "at": [20, 20]},
        {"gauge": "lumatog", "at": [100, 20]},
    ]
    outlines = [  # [left, top, width, height]
        [180, 20, 40, 20], [182, 60, 40, 20], [260, 20, 20, 20],           # Window00 gauge03, 04, 05
        [340, 10, 40, 20], [340, 40, 40, 20],                              # Window01
        [560, 20, 40, 20], [720, 20, 40, 20], [840, 20, 40, 20],           # Window02
        [760, 10, 60, 60],                                                 # Window03 gauge00 (W 0: 60 units)
        [970, 10, 30, 30], [1010, 10, 60, 60],                             # Window05
        [1080, 20, 40, 20], [1130, 20, 20, 20],                            # Vcockpit01
    ]
    return {"panel": list(PANEL_SIZE), "windows": windows, "gauges": gauges, "outlines": outlines}
