#!/usr/bin/python3
"""The live panel used as a person uses it: dist/panel_host.exe --window on a panel, under Wine on a
private Xvfb display, clicked and keyed with xdotool and looked at with ImageMagick's import.

    check_live_window.py --work DIR --bench panel_host.exe --modules DIR --scenario FILE [--silent] -- WINE_COMMAND...

On the scenario's panel (two switch gauges, the master first): a click inside the master but outside
its clickable area, a click on the master's clickable area, one on the nav switch's, the lights key,
the snapshot key, the click-areas key, the window resized by dragging its corner and the nav
switch clicked where the new size shows it, then the window closed with Alt+F4. Checked:
- the window shows the panel exactly as the bench's own snapshot of the same state (both switches
  ON), at the chosen scale, and the lamps: every flag and the nav lights unlit before the clicks,
  all lit after them, the nav lights unlit again after the lights key;
- the snapshot key numbers on from a snapshot an earlier run left, which stays;
- the click-areas key outlines exactly what the bench's `snapshot --click-areas` outlines, and
  pressed again hides them;
- after the resize the panel keeps its proportions at a new size, each shown pixel the colour of
  the panel pixel under it (a reference scaled here from the 1:1 snapshot, nearest pixel), and a
  click there reaches the nav switch's mouse function;
- the trace holds the clicks (the first calling no mouse function), the on-event at the nav click,
  the lights key's line, the snapshot's and the click after the resize, in that order, and ends
  with both gauges killed and unloaded; the summary is written; the bench's closing line tells
  what the live run did;
- Wine's DirectSound played three clicks, each the module's own click wave, into an ALSA file sink.
With --silent the machine has no sound device (ALSA has no default device) and Wine's ALSA driver is
left out as ./run live leaves it out there: the closing line says the sounds were not played, and
the bench's output holds not one line of ALSA's complaints.
The window opens on a Wine desktop of its own (explorer /desktop=...) on the test's display: the
prefix's default desktop was started by the prefix fixture without any display, and a program on it
cannot open a window. The screenshots stay in DIR. Every mismatch is printed with what was found; the exit status is 1
when anything failed.
"""

import argparse
import os
import pathlib
import re
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "wine"))
import check_click_capture as capture  # noqa: E402  (the ALSA file sink and the click's shape)

SCALE = 3
PANEL_COLOUR = (0x46, 0x50, 0x5A)  # the demo panel's colour, nowhere else in the window
# The window's lamps (live_window_win32.cpp): 10 x 10 squares, one for each of the 23 power flags and
# one for the nav lights.
LAMP_LIT, LAMP_UNLIT, LAMP_PIXELS, LAMPS = (255, 190, 0), (90, 64, 0), 100, 24
# Each switch's clickable area: 40 x 60 pixels at the gauge's top-left corner (its mouse rectangle).
CLICKABLE = (40, 60)
KEPT_SNAPSHOT = "live_7_cycle_3.png"  # left by an earlier live run
CLICK_AREA = (0xFF, 0x00, 0xFF)
SETTLE = 0.8  # seconds after a click or the snapshot key: several cycles, and time for Wine to mix the click

failures = []


def expect(holds, message):
    if not holds:
        failures.append(message)
    return holds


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


def lamp_counts(rgb):
    return colour_count(rgb, LAMP_LIT), colour_count(rgb, LAMP_UNLIT)


def shot_with_lamps(screen, window, name, lit, state):
    """A screenshot once `lit` lamps are lit and the rest unlit (a busy machine runs the cycles
    late), checked: after 15 seconds the last one is reported with what it showed."""
    wanted = (lit * LAMP_PIXELS, (LAMPS - lit) * LAMP_PIXELS)
    deadline = time.time() + 15
    while True:
        width, height, rgb, png = screen.shot(window, name)
        seen = lamp_counts(rgb)
        if seen == wanted or time.time() > deadline:
            break
        time.sleep(0.3)
    expect(seen == wanted, f"{state}: {lit} of {LAMPS} lamps should be lit; {png.name} shows {seen[0]} lit and "
                           f"{seen[1]} unlit lamp pixels ({LAMP_PIXELS} a lamp)")
    return width, height, rgb, png


def setup_lines(scenario):
    """The demo's panel as the live panel builds it: its lines before the first cycle."""
    lines = []
    for line in scenario.read_text().splitlines():
        text = line.split("#", 1)[0].strip()
        if text.startswith(("cycle", "update", "click", "expect", "snapshot")):
            break
        if text:
            lines.append(text)
    return lines


def panel_layout(lines):
    """The panel's size and each gauge's place, from its panel and place lines."""
    size, places = None, {}
    for text in lines:
        words = text.split()
        if words[0] == "place":
            places[words[1]] = (int(words[2]), int(words[3]))
        elif words[0] == "panel":
            size = (int(words[1]), int(words[2]))
    return size, places


def reference_snapshot(wine, bench, modules, lines, work):
    """The bench's own snapshot, from a scenario, of the panel with both switches clicked on."""
    scenario = work / "both_switches_on.scenario"
    scenario.write_text("\n".join(lines + ["click ombrix", "click lumatog", "cycle 3", "expect icon ombrix 0x2000",
                                           "expect icon lumatog 0x2000", f"snapshot both_on.png x{SCALE}",
                                           f"snapshot both_on_areas.png x{SCALE} --click-areas"]) + "\n")
    result = run(wine + [str(bench), "--modules", str(modules), "--out", str(work), str(scenario)])
    if not expect(result.returncode == 0, f"the reference scenario exited {result.returncode}: "
                                          f"{(result.stdout + result.stderr).strip()[-300:]}"):
        return None
    return {"both_on": read_rgb(work / f"both_on_x{SCALE}.png")[2],
            "areas": read_rgb(work / f"both_on_areas_x{SCALE}.png")[2], "one": read_rgb(work / "both_on.png")}


def nearest_pixel_scaled(one, shown):
    """The 1:1 picture (width, height, rgb) at `shown` size: each pixel that of the panel pixel
    under it, x * width // shown width (and likewise down)."""
    width, height, rgb = one
    rows = []
    for y in range(shown[1]):
        row = rgb[(y * height // shown[1]) * width * 3:(y * height // shown[1] + 1) * width * 3]
        rows.append(b"".join(row[(x * width // shown[0]) * 3:(x * width // shown[0]) * 3 + 3] for x in range(shown[0])))
    return b"".join(rows)


def check_trace(trace, summary):
    if not expect(trace.exists(), f"no trace at {trace}"):
        return
    lines = trace.read_text().splitlines()
    marks = [(i, line) for i, line in enumerate(lines) if line.startswith("# ") and
             re.match(r"# \d+: (click at|set var 10|snapshot)", line)]
    wanted = ["click at", "click at", "click at", "set var 10 0", "snapshot", "click at"]
    got = [re.sub(r"^# \d+: ", "", line) for _, line in marks]
    if not expect(len(got) == len(wanted) and all(g.startswith(w) for g, w in zip(got, wanted)),
                  f"the trace's live lines: {got}, wanted {wanted} in this order"):
        return

    def after(mark):  # the trace lines of one live line, up to the next line
        start = marks[mark][0] + 1
        end = next((i for i in range(start, len(lines)) if lines[i].startswith("# ")), len(lines))
        return lines[start:end]

    outside, master, nav, resized = after(0), after(1), after(2), after(5)
    expect(resized[:1] == ["-> lumatog mouse_function 20,30 0x20000000"],
           f"the click after the resize reaches the nav switch's mouse function at the same gauge point: {resized[:2]}")
    expect(not any("mouse_function" in line for line in outside),
           f"the click outside every clickable area called a mouse function: {outside}")
    expect(master[:1] == ["-> ombrix mouse_function 20,30 0x20000000"],
           f"the master's click: {master[:2]}")
    expect(nav[:2] == ["-> lumatog mouse_function 20,30 0x20000000", "lumatog trigger_key_event 0x10208 0"],
           f"the nav switch's click, powered, sends the on-event at once: {nav[:3]}")
    before = lines[:marks[1][0]]
    expect(any(line == "lumatog trigger_key_event 0x10209 0" for line in before),
           "before the master's click the nav switch held the lights off: no off-event in the trace")
    tail = lines[-14:]
    closing = [line for line in tail if line.startswith(("-> ombrix", "-> lumatog", "-- "))]
    expect(closing[-6:] == ["-> ombrix kill_routine", "-> lumatog kill_routine", "-> ombrix module_deinit",
                            "-- ombrix unloaded", "-> lumatog module_deinit", "-- lumatog unloaded"],
           f"closing the window kills and unloads the gauges in panel order; the trace ends {tail}")
    if expect(summary.exists(), f"no summary at {summary}"):
        text = summary.read_text()
        expect("host variable 10 (nav lights): 0" in text and "nav_on=1(lumatog)" in text,
               f"the summary does not show the lights switched off and the flags powered:\n{text}")


def bursts(path):
    """The capture's rate, its mono frames and its bursts as (start, end) frames."""
    rate, mono, _ = capture.read_capture(path)
    peak = max((abs(x) for x in mono), default=0.0)
    found = []
    if peak > 0.05:
        for i, x in enumerate(mono):
            if abs(x) > capture.THRESHOLD * peak:
                if found and i - found[-1][1] < rate // 20:
                    found[-1][1] = i
                else:
                    found.append([i, i])
    return rate, mono, found


def check_clicks_heard(path, modules):
    if not expect(path.exists(), f"no ALSA capture at {path}: Wine opened no sound device"):
        return
    rate, mono, found = bursts(path)
    ms = 1000.0 / rate
    if not expect(len(found) == 3, f"the capture ({len(mono)} frames at {rate} Hz) holds {len(found)} bursts, "
                                   f"not the three clicks: {[(round(a * ms), round(b * ms)) for a, b in found]} ms"):
        return
    for (start, end), gauge in zip(found, ["ombrix", "lumatog", "lumatog"]):
        click_rate, click = capture.module_click(modules / f"{gauge}.gau")
        window = int(rate * 0.2)
        print(f"{gauge}'s click at {start * ms:.0f} ms: ", end="")
        capture.check_click_shape(rate, list(mono[max(0, start - window):end + window]), click_rate, click)


def drive_window(screen, bench, scenario, size, places, reference, work, silent):
    """The person's part: find the window, click, press the keys, look, close it."""
    window = screen.find_window("panel_host: ", bench)
    if not expect(window is not None, "no window titled \"panel_host: ...\" appeared"):
        return
    title = screen.xdotool("getwindowname", window)
    expect(str(scenario) in title, f"the window's title does not name the scenario: {title!r}")

    # The panel's place in the window, once the set-up lines have run and the window has its size.
    shown_size = (size[0] * SCALE, size[1] * SCALE)
    box = None
    for _ in range(60):
        width, height, rgb, _ = screen.shot(window, "started")
        box = colour_box(width, rgb, PANEL_COLOUR)
        if box and (box[2] - box[0], box[3] - box[1]) == shown_size:
            break
        time.sleep(0.5)
    if not expect(box is not None and (box[2] - box[0], box[3] - box[1]) == shown_size,
                  f"the panel (colour 46505A, {size[0]} x {size[1]} at x{SCALE}) is not in the window: found {box}"):
        return
    shot_with_lamps(screen, window, "started", 0, "before any click")

    def click(gauge, dx, dy):  # a panel point, pixels from the gauge's top-left corner
        x, y = places[gauge][0] + dx, places[gauge][1] + dy
        screen.xdotool("mousemove", "--window", window, str(box[0] + x * SCALE + 1), str(box[1] + y * SCALE + 1),
                       "click", "1")
        time.sleep(SETTLE)

    click("ombrix", CLICKABLE[0] + 10, CLICKABLE[1] + 10)  # inside the gauge, outside its clickable area
    click("ombrix", CLICKABLE[0] // 2, CLICKABLE[1] // 2)
    click("lumatog", CLICKABLE[0] // 2, CLICKABLE[1] // 2)
    width, height, rgb, png = shot_with_lamps(screen, window, "both_on", LAMPS, "both switches on")
    wrong = differing_pixels(crop(width, rgb, box), reference["both_on"])
    expect(wrong == 0, f"{png.name}: the panel differs from the bench's snapshot of both switches on in "
                       f"{wrong} of {len(reference) // 3} pixels")

    screen.xdotool("key", "l")
    width, height, rgb, png = shot_with_lamps(screen, window, "lights_key", LAMPS - 1,
                                              "after the lights key (the simulator's lights off)")
    wrong = differing_pixels(crop(width, rgb, box), reference["both_on"])
    expect(wrong == 0, f"{png.name}: after the lights key the panel differs from both switches on in {wrong} pixels")
    screen.xdotool("key", "s")
    for _ in range(30):
        snapshots = sorted(work.glob(f"live_*_x{SCALE}.png"))
        if snapshots:
            break
        time.sleep(0.3)
    if expect(len(snapshots) == 1 and snapshots[0].name.startswith("live_8_"),
              f"the snapshot key wrote {[s.name for s in snapshots]}, not live_8_...: numbered on from {KEPT_SNAPSHOT}"):
        expect(read_rgb(snapshots[0])[2] == reference["both_on"], f"{snapshots[0].name} is not the panel with both switches on")
    expect((work / KEPT_SNAPSHOT).read_bytes() == b"kept", f"{KEPT_SNAPSHOT} of an earlier run was not kept")

    check_click_areas_key(screen, window, box, reference["areas"])
    resize_and_click(screen, window, size, places, reference["one"])

    screen.xdotool("key", "alt+F4")
    try:
        code = bench.wait(timeout=30)
    except subprocess.TimeoutExpired:
        code = None
    said = (work / "bench_output.txt").read_text().strip()
    # Wine's explorer ran the bench: its own last line tells how the bench ended.
    sounds = "not played: no sound device" if silent else "played on [^)]+"
    closing = re.compile(rf"panel_host: {re.escape(str(scenario))}: live panel closed after \d+ cycles: 4 clicks "
                         rf"\(3 on a gauge, their sounds {sounds}\), \d+ key events, 1 snapshot \(.*live_8_cycle_\d+\.png\)$")
    expect("ALSA" not in said, f"the bench's output holds ALSA's messages: {said[:400]}")
    expect(code == 0 and closing.search(said) is not None,
           f"after Alt+F4 the bench {'is still running' if code is None else f'exited {code}'}: {said}")


def check_click_areas_key(screen, window, box, areas):
    """A outlines the click areas as `snapshot --click-areas` does; A again hides them."""
    screen.xdotool("key", "a")
    for _ in range(30):
        width, height, rgb, png = screen.shot(window, "click_areas_shown")
        if colour_count(crop(width, rgb, box), CLICK_AREA):
            break
        time.sleep(0.3)
    wrong = differing_pixels(crop(width, rgb, box), areas)
    expect(wrong == 0, f"{png.name}: with the click areas shown the panel differs from the bench's "
                       f"`snapshot --click-areas` in {wrong} pixels")
    screen.xdotool("key", "a")
    time.sleep(SETTLE)
    width, height, rgb, png = screen.shot(window, "click_areas_hidden")
    expect(colour_count(rgb, CLICK_AREA) == 0, f"{png.name}: the click areas are still outlined after A again")


def resize_and_click(screen, window, size, places, one):
    """The window's corner dragged 200 pixels right and 120 down: the panel is shown larger, as the
    1:1 snapshot scaled to that size; then the nav switch clicked where it is shown now."""
    geometry = dict(line.split("=", 1) for line in screen.xdotool("getwindowgeometry", "--shell", window).splitlines())
    right, bottom = int(geometry["X"]) + int(geometry["WIDTH"]) - 2, int(geometry["Y"]) + int(geometry["HEIGHT"]) - 2
    screen.xdotool("mousemove", str(right), str(bottom), "mousedown", "1")
    time.sleep(0.3)
    screen.xdotool("mousemove", str(right + 100), str(bottom + 60))
    time.sleep(0.3)
    screen.xdotool("mousemove", str(right + 200), str(bottom + 120), "mouseup", "1")
    box = None
    for _ in range(30):
        time.sleep(0.5)
        width, height, rgb, png = screen.shot(window, "resized")
        box = colour_box(width, rgb, PANEL_COLOUR)
        if box and box[2] - box[0] > size[0] * SCALE:
            break
    shown = (box[2] - box[0], box[3] - box[1]) if box else None
    if not expect(shown is not None and shown[0] > size[0] * SCALE and
                  abs(shown[0] * size[1] - shown[1] * size[0]) <= max(size),
                  f"{png.name}: after the resize the panel is shown at {shown}, not larger than "
                  f"{size[0] * SCALE} x {size[1] * SCALE} in the proportions of {size}"):
        return
    wrong = differing_pixels(crop(width, rgb, box), nearest_pixel_scaled(one, shown))
    expect(wrong == 0, f"{png.name}: the panel at {shown[0]} x {shown[1]} differs from the 1:1 snapshot scaled to "
                       f"that size in {wrong} pixels")

    def shown_at(point, panel_side, shown_side):  # the middle of the shown pixels of a panel point
        return (point * shown_side + shown_side // 2) // panel_side

    x, y = places["lumatog"][0] + CLICKABLE[0] // 2, places["lumatog"][1] + CLICKABLE[1] // 2
    screen.xdotool("mousemove", "--window", window, str(box[0] + shown_at(x, size[0], shown[0])),
                   str(box[1] + shown_at(y, size[1], shown[1])), "click", "1")
    time.sleep(SETTLE)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", type=pathlib.Path, required=True)
    parser.add_argument("--bench", type=pathlib.Path, required=True)
    parser.add_argument("--modules", type=pathlib.Path, required=True)
    parser.add_argument("--scenario", type=pathlib.Path, required=True)
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("wine", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    wine = args.wine[1:] if args.wine[:1] == ["--"] else args.wine
    work = args.work
    work.mkdir(parents=True, exist_ok=True)
    for old in work.iterdir():
        if old.is_file():
            old.unlink()
    (work / KEPT_SNAPSHOT).write_bytes(b"kept")
    sink = work / "capture.wav"
    lines = setup_lines(args.scenario)
    size, places = panel_layout(lines)
    reference = reference_snapshot(wine, args.bench, args.modules, lines, work)
    if reference is None:
        return report()

    alsa = capture.AlsaDevice(None if args.silent else sink)
    server, display = start_xvfb()
    screen = Screen(display, work)
    bench = None
    try:
        with open(work / "bench_output.txt", "w") as output:
            desktop = f"/desktop=live_{display[1:]},1280x1000"
            bench = subprocess.Popen(wine + ["explorer", desktop, str(args.bench), "--window", "--scale", str(SCALE), "--modules",
                                             str(args.modules), "--out", str(work), "--trace", str(work / "trace.txt"),
                                             "--summary", str(work / "summary.txt"), str(args.scenario)],
                                     env=dict(screen.env, **alsa.env,
                                              WINE_MORE_OVERRIDES="winealsa.drv=" if args.silent else ""),
                                     stdout=output,
                                     stderr=subprocess.STDOUT)
        drive_window(screen, bench, args.scenario, size, places, reference, work, args.silent)
    finally:
        if bench is not None and bench.poll() is None:
            bench.kill()
            bench.wait()
        # The desktop's own explorer leaves once its last window has gone; the display goes after
        # it, so that no Wine process of the shared prefix loses its display.
        for _ in range(20):
            if not screen.xdotool("search", "--name", "^" + re.escape(f"live_{display[1:]} - Wine desktop")):
                break
            time.sleep(0.5)
        server.kill()
        server.wait()
        alsa.close()

    if not failures:
        check_trace(work / "trace.txt", work / "summary.txt")
        if args.silent:
            expect(not sink.exists(), f"{sink} was written without a sound device")
        else:
            check_clicks_heard(sink, args.modules)
    return report()


def report():
    for message in failures:
        print(f"check_live_window: {message}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
