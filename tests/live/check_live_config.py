#!/usr/bin/python3
"""The live window on a panel configuration of two windows, used as a designer uses it:
dist/panel_host.exe --window under Wine on a private Xvfb display, resized with xdotool, clicked
and keyed, looked at with ImageMagick's import.

    check_live_config.py --work DIR --bench panel_host.exe --aircraft DIR --background FILE -- WINE_COMMAND...

The aircraft folder (DIR/panel/panel.cfg) is copied into "DIR/test aircraft/" with the background
picture beside its panel.cfg.

The window is opened on the configuration itself (`--window panel/panel.cfg`), which opens every
window of it. The reference is the bench's own 1:1 snapshot of the same panel from a scenario of
two `panel_config` lines (Window00, then Window01), with and without the click areas; the pictures the window must show are made from it here, scaled to the
shown size nearest pixel (x * width // shown width). Checked, in order:
- at --scale 1 the window shows the reference as it is;
- the window's corner dragged: the panel is shown at the size that fits the new client area (its
  room: the client less 3 x 8 + 330 pixels across and 2 x 8 + 40 down, in its proportions), as the
  reference scaled to that size;
- A outlines the click areas there as the reference's, A again hides them;
- W shows Window00 alone at the size that fits, as the reference's part of it; W twice more shows
  Window01 alone and then the whole panel again;
- a click on the middle of the first click area, at the new size, reaches that gauge's mouse
  function (the trace's next line after the click);
- Q closes the window with the closing line of a live run.
Screenshots stay in DIR. Every mismatch is printed; the exit status is 1 when anything failed.
"""

import argparse
import pathlib
import re
import shutil
import sys
import time

import live_screen as live

SCALE = 1  # the two windows side by side, 810 pixels, and the lamps fit the Wine desktop
BACKGROUND = (24, 26, 30)  # the window's own background colour, around the panel
MARGIN, SIDE_WIDTH, STATUS_HEIGHT = 8, 330, 40
MAGENTA = (0xFF, 0x00, 0xFF)
expect = live.expect
failures = live.failures


def client_box(width, rgb):
    """The window's client area in a screenshot: the box of its background colour."""
    return live.colour_box(width, rgb, BACKGROUND)


def fitted(panel, room):
    """The shown size that fits `room` in the panel's proportions (a quarter to 16 times)."""
    (pw, ph), (rw, rh) = panel, room
    num, den = (rh, ph) if rh * pw < rw * ph else (rw, pw)
    if num * 4 < den:
        num, den = 1, 4
    if num > den * 16:
        num, den = 16, 1
    return max(1, pw * num // den), max(1, ph * num // den)


def part(picture, box):
    width, height, rgb = picture
    x0, y0, x1, y1 = box
    return x1 - x0, y1 - y0, live.crop(width, rgb, box)


def looks(screen, window, name, picture, shown, client_wanted=None, tries=20):
    """A screenshot whose panel (at the client's top left + 8) is `picture` scaled to `shown`."""
    wanted = live.nearest_pixel_scaled(picture, shown)
    for _ in range(tries):
        width, height, rgb, png = screen.shot(window, name)
        client = client_box(width, rgb)
        if client:
            box = (client[0] + MARGIN, client[1] + MARGIN, client[0] + MARGIN + shown[0], client[1] + MARGIN + shown[1])
            wrong = live.differing_pixels(live.crop(width, rgb, box), wanted)
            if wrong == 0:
                return client, box
        time.sleep(0.4)
    expect(False, f"{png.name}: the panel at {shown[0]} x {shown[1]} differs from the reference scaled to that size "
                  f"in {wrong if client else 'all'} pixels (client area {client})")
    return client, None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", type=pathlib.Path, required=True)
    parser.add_argument("--bench", type=pathlib.Path, required=True)
    parser.add_argument("--aircraft", type=pathlib.Path, required=True)
    parser.add_argument("--background", type=pathlib.Path, required=True)
    parser.add_argument("wine", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    wine = live.wine_command(args.wine)
    work = live.emptied(args.work)
    aircraft = work / "test aircraft"
    shutil.rmtree(aircraft, ignore_errors=True)
    shutil.copytree(args.aircraft, aircraft)
    shutil.copy(args.background, aircraft / "panel" / "background.bmp")
    # The reference scenario lies in the aircraft folder and names the configuration from there.
    setup = ["panel_config panel/panel.cfg Window00", "panel_config panel/panel.cfg Window01"]
    scenario = aircraft / "panel" / "panel.cfg"
    reference = aircraft / "reference.scenario"
    reference.write_text("\n".join(setup + ["start", "cycle 3", "snapshot reference.png",
                                            "snapshot reference_areas.png --click-areas"]) + "\n")
    result = live.run(wine + [str(args.bench), "--out", str(work), "--verbose", str(reference)])
    (work / "reference_output.txt").write_text(result.stdout + result.stderr)
    if not expect(result.returncode == 0, f"the reference run exited {result.returncode}: "
                                          f"{(result.stdout + result.stderr).strip()[-600:]}"):
        return live.report("check_live_config")
    one = live.read_rgb(work / "reference.png")
    areas = live.read_rgb(work / "reference_areas.png")
    panel = one[:2]
    # The first outline's middle: from its top-left corner along its top and left edges.
    target = None
    for i in range(0, len(areas[2]), 3):
        if areas[2][i:i + 3] == bytes(MAGENTA):
            x, y = (i // 3) % areas[0], (i // 3) // areas[0]
            right = x
            while right + 1 < areas[0] and areas[2][(y * areas[0] + right + 1) * 3:(y * areas[0] + right + 2) * 3] == bytes(MAGENTA):
                right += 1
            bottom = y
            while bottom + 1 < areas[1] and areas[2][((bottom + 1) * areas[0] + x) * 3:((bottom + 1) * areas[0] + x + 1) * 3] == bytes(MAGENTA):
                bottom += 1
            target = ((x + right) // 2, (y + bottom) // 2)
            break
    if not expect(target is not None, "the reference's click areas show no outline"):
        return live.report("check_live_config")

    with live.WineDesktop(wine, "cfg", work) as desktop:
        desktop.start([str(args.bench), "--window", "--scale", str(SCALE), "--out", str(work),
                       "--trace", str(work / "trace.txt"), str(scenario)], work / "bench_output.txt",
                      env={"WINE_MORE_OVERRIDES": "winealsa.drv="})
        window = desktop.bench_window()
        if expect(window is not None, "no window titled \"panel_host: ...\" appeared"):
            drive(desktop, window, panel, one, areas, target, work)
    return live.report("check_live_config")


def drive(desktop, window, panel, one, areas, target, work):
    screen = desktop.screen
    client, box = looks(screen, window, "at_scale_1", one, (panel[0] * SCALE, panel[1] * SCALE), tries=60)
    if box is None:
        return
    screen.drag_corner(window, 100, 150)
    time.sleep(1)
    width, height, rgb, png = screen.shot(window, "resized_client")
    client = client_box(width, rgb)
    room = (client[2] - client[0] - 3 * MARGIN - SIDE_WIDTH, client[3] - client[1] - 2 * MARGIN - STATUS_HEIGHT)
    shown = fitted(panel, room)
    expect(shown[0] > panel[0] * SCALE, f"after the resize the panel fits {room} at {shown}, no larger than before")
    client, box = looks(screen, window, "resized", one, shown)
    if box is None:
        return

    screen.xdotool("key", "a")
    looks(screen, window, "click_areas", areas, shown)
    screen.xdotool("key", "a")
    looks(screen, window, "click_areas_hidden", one, shown)

    screen.xdotool("key", "w")
    first = window_zero_box(work)
    if expect(first is not None, "the reference run's account does not say where Window00 lies"):
        alone = part(one, first)
        looks(screen, window, "window00_alone", alone, fitted(alone[:2], room))
    screen.xdotool("key", "w")  # Window01 alone
    screen.xdotool("key", "w")  # the whole panel again
    client, box = looks(screen, window, "whole_again", one, shown)
    if box is None:
        return

    screen.click_shown(window, box, target, panel, shown)

    code, said = desktop.close_by_key("q")
    expect(code == 0 and re.search(r"live panel closed after \d+ cycles: 1 click \(1 on a gauge, its sound not played: "
                                   r"no sound device\)", said) is not None,
           f"after Q the bench {'is still running' if code is None else f'exited {code}'}: {said[-400:]}")
    lines = (work / "trace.txt").read_text().splitlines() if (work / "trace.txt").exists() else []
    clicks = [i for i, line in enumerate(lines) if re.match(r"# \d+: click at ", line)]
    expect(len(clicks) == 1 and clicks[0] + 1 < len(lines) and " mouse_function " in lines[clicks[0] + 1],
           f"the click at the new size: {[lines[i:i + 2] for i in clicks]}")


def window_zero_box(work):
    """Window00's box on the panel, as the reference run's account tells it: "opened Window00
    "TITLE" at panel X,Y, WxH pixels"."""
    text = (work / "reference_output.txt").read_text(errors="replace")
    found = re.search(r"opened Window00 .*? at panel (\d+),(\d+), (\d+)x(\d+) pixels", text)
    if not found:
        return None
    x, y, w, h = (int(v) for v in found.groups())
    return x, y, x + w, y + h


if __name__ == "__main__":
    sys.exit(main())
