"""The Windows bench's live window seen and driven from outside, for the checks that use it: a
private Xvfb display with a Wine desktop of its own, xdotool to find, click, key and resize the
window, ImageMagick's import for screenshots, and the pixel sums the checks compare them with.

The window opens on a Wine desktop of its own (explorer /desktop=...) on the check's display: the
prefix's default desktop was started by the prefix fixture without any display, and a program on it
cannot open a window.
"""

import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time

SETTLE = 0.8  # seconds after a click or the snapshot key: several cycles, and time for Wine to mix the click
BENCH_TITLE = "panel_host: "  # how the bench's window title starts

failures = []


def expect(holds, message):
    if not holds:
        failures.append(message)
    return holds


def report(check):
    """Prints every failure after the check's name; the exit status: 1 when anything failed."""
    for message in failures:
        print(f"{check}: {message}", file=sys.stderr)
    return 1 if failures else 0


def check_arguments(*paths, flags=()):
    """A window check's command line: --work, --bench and each of `paths` a path, each of `flags` a
    switch, then the Wine command (as wine_command() takes it, in `wine`)."""
    parser = argparse.ArgumentParser()
    for name in ("--work", "--bench") + paths:
        parser.add_argument(name, type=pathlib.Path, required=True)
    for name in flags:
        parser.add_argument(name, action="store_true")
    parser.add_argument("wine", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    args.wine = wine_command(args.wine)
    return args


def wine_command(rest):
    """The Wine command from the words after the check's own options (a leading "--" dropped)."""
    return rest[1:] if rest[:1] == ["--"] else rest


def copied_aircraft(source, background, folder):
    """A fresh copy of the test aircraft `source` as `folder`, its panel's background.bmp copied from
    `background` (the picture that art/ draws)."""
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(source, folder)
    shutil.copy(background, folder / "panel" / "background.bmp")
    return folder


def emptied(work):
    """`work`, made if missing, without the files an earlier run left in it (its folders stay)."""
    work.mkdir(parents=True, exist_ok=True)
    for old in work.iterdir():
        if old.is_file():
            old.unlink()
    return work


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=60, **kwargs)


def start_xvfb():
    """A private display on a free number (Xvfb picks it and writes it to a pipe)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        server.kill()
        raise RuntimeError("Xvfb did not start")
    return server, ":" + number


class Screen:
    def __init__(self, display, work):
        self.env = dict(os.environ, DISPLAY=display)
        self.work = work

    def xdotool(self, *args):
        result = run(["xdotool", *args], env=self.env)
        return result.stdout.strip()

    def find_window(self, title_start, bench, seconds=90):
        deadline = time.time() + seconds
        while time.time() < deadline and bench.poll() is None:
            found = self.xdotool("search", "--name", "^" + re.escape(title_start))
            if found:
                return found.split()[0]
            time.sleep(0.5)
        return None

    def shot(self, window, name):
        """The window's pixels as (width, height, rgb bytes); the PNG is kept in the work folder."""
        png = self.work / f"{name}.png"
        run(["import", "-window", window, str(png)], env=self.env, check=True)
        return read_rgb(png) + (png,)

    def drag_corner(self, window, dx, dy):
        """Drags the window's bottom-right corner `dx` right and `dy` down, by way of half-way."""
        geometry = dict(line.split("=", 1) for line in self.xdotool("getwindowgeometry", "--shell", window).splitlines())
        right, bottom = int(geometry["X"]) + int(geometry["WIDTH"]) - 2, int(geometry["Y"]) + int(geometry["HEIGHT"]) - 2
        self.xdotool("mousemove", str(right), str(bottom), "mousedown", "1")
        time.sleep(0.3)
        self.xdotool("mousemove", str(right + dx // 2), str(bottom + dy // 2))
        time.sleep(0.3)
        self.xdotool("mousemove", str(right + dx), str(bottom + dy), "mouseup", "1")

    def click_shown(self, window, box, point, panel, shown):
        """A click on the panel point `point` of a panel of size `panel` shown at `shown` in `box`
        of the window: at the middle of the shown pixels of that point; then SETTLE."""
        def shown_at(at, panel_side, shown_side):
            return (at * shown_side + shown_side // 2) // panel_side

        self.xdotool("mousemove", "--window", window, str(box[0] + shown_at(point[0], panel[0], shown[0])),
                     str(box[1] + shown_at(point[1], panel[1], shown[1])), "click", "1")
        time.sleep(SETTLE)


class WineDesktop:
    """A private display and, on it, one program under Wine on a desktop of its own, named
    NAME_DISPLAY (`name` and the display's number). Use it in a with statement: at its end the
    program is killed if it still runs, the desktop's own explorer (which leaves once its last window
    has gone) is waited for, and only then is the display stopped, so that no Wine process of the
    shared prefix loses its display."""

    def __init__(self, wine, name, work):
        self.wine = wine
        self.server, display = start_xvfb()
        self.screen = Screen(display, work)
        self.desktop = f"{name}_{display[1:]}"
        self.process = None
        self.output = None

    def start(self, command, output, env=None, cwd=None):
        """Runs `command` (the program and its arguments) on the desktop, its output and errors into
        the file `output`, with the display's environment and `env`; returns the process."""
        self.output = output
        with open(output, "w") as written:
            self.process = subprocess.Popen(self.wine + ["explorer", f"/desktop={self.desktop},1280x1000", *command],
                                            cwd=cwd, env=dict(self.screen.env, **(env or {})), stdout=written,
                                            stderr=subprocess.STDOUT)
        return self.process

    def bench_window(self):
        """The bench's window once it has appeared, or None."""
        return self.screen.find_window(BENCH_TITLE, self.process)

    def close_by_key(self, key, timeout=30):
        """Presses `key` in the window and waits for the program to end: (its exit code, None while
        it still runs after `timeout` seconds; what it wrote). Wine's explorer ran it: its own last
        line tells how the program ended."""
        self.screen.xdotool("key", key)
        try:
            code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            code = None
        return code, self.output.read_text(errors="replace").strip()

    def close(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for _ in range(20):
            if not self.screen.xdotool("search", "--name", "^" + re.escape(f"{self.desktop} - Wine desktop")):
                break
            time.sleep(0.5)
        self.server.kill()
        self.server.wait()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


def read_rgb(png):
    size = run(["identify", "-format", "%w %h", str(png)], check=True).stdout.split()
    raw = subprocess.run(["convert", str(png), "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return int(size[0]), int(size[1]), raw


def colour_count(rgb, colour):
    wanted = bytes(colour)
    return sum(1 for i in range(0, len(rgb), 3) if rgb[i:i + 3] == wanted)


def colour_box(width, rgb, colour):
    """The bounding box (x0, y0, x1, y1) of every pixel of `colour`, or None."""
    wanted = bytes(colour)
    xs, ys = [], []
    for i in range(0, len(rgb), 3):
        if rgb[i:i + 3] == wanted:
            xs.append((i // 3) % width)
            ys.append((i // 3) // width)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


def crop(width, rgb, box):
    x0, y0, x1, y1 = box
    return b"".join(rgb[(y * width + x0) * 3:(y * width + x1) * 3] for y in range(y0, y1))


def differing_pixels(a, b):
    return sum(1 for i in range(0, min(len(a), len(b)), 3) if a[i:i + 3] != b[i:i + 3]) + abs(len(a) - len(b)) // 3


def nearest_pixel_scaled(one, shown):
    """The 1:1 picture (width, height, rgb) at `shown` size: each pixel that of the panel pixel
    under it, x * width // shown width (and likewise down)."""
    width, height, rgb = one
    rows = []
    for y in range(shown[1]):
        row = rgb[(y * height // shown[1]) * width * 3:(y * height // shown[1] + 1) * width * 3]
        rows.append(b"".join(row[(x * width // shown[0]) * 3:(x * width // shown[0]) * 3 + 3] for x in range(shown[0])))
    return b"".join(rows)


def layout_of(output):
    """The last layout the bench told: [(window, shown box x0 y0 x1 y1, source box x y w h)]."""
    lines = [line for line in output.read_text(errors="replace").splitlines() if line.startswith("live view ")]
    if not lines:
        return None
    parts = re.findall(r"part (\d+) at (-?\d+),(-?\d+) (\d+)x(\d+) from (\d+),(\d+) (\d+)x(\d+)", lines[-1])
    return [(int(p[0]), (int(p[1]), int(p[2]), int(p[1]) + int(p[3]), int(p[2]) + int(p[4])),
             tuple(int(v) for v in p[5:9])) for p in parts]


def span(at, panel, shown):
    first, end = at * panel // shown, (at + 1) * panel // shown
    return first, max(end, first + 1)


def averaged(picture, source, size):
    """The reference's box `source` (x, y, w, h) shown at `size`, each pixel the rounded mean."""
    width, _, rgb = picture
    sx, sy, sw, sh = source
    columns = [span(x, sw, size[0]) for x in range(size[0])]
    out = bytearray()
    for y in range(size[1]):
        r0, r1 = span(y, sh, size[1])
        for c0, c1 in columns:
            total = [0, 0, 0]
            for row in range(sy + r0, sy + r1):
                at = (row * width + sx + c0) * 3
                for i in range(at, at + (c1 - c0) * 3, 3):
                    total[0] += rgb[i]
                    total[1] += rgb[i + 1]
                    total[2] += rgb[i + 2]
            n = (r1 - r0) * (c1 - c0)
            out += bytes((t + n // 2) // n for t in total)
    return bytes(out)


def shown_at(point, part):
    """The view pixel of a part whose click lands on panel point `point` (its span's middle)."""
    _, (x0, y0, x1, y1), (sx, sy, sw, sh) = part

    def along(at, start, source, shown):
        for k in range(shown):
            first, end = span(k, source, shown)
            if first + (end - first - 1) // 2 >= at - start:
                return k
        return shown - 1

    return x0 + along(point[0], sx, sw, x1 - x0), y0 + along(point[1], sy, sh, y1 - y0)
