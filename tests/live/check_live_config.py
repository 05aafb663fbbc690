#!/usr/bin/python3
"""The live window on a panel configuration of two windows, used as a designer uses it:
dist/panel_host.exe --window under Wine on a private Xvfb display, resized with xdotool, clicked
and keyed, looked at with ImageMagick's import.

    check_live_config.py --work DIR --bench panel_host.exe --aircraft DIR --background FILE -- WINE_COMMAND...

The aircraft folder (DIR/panel/panel.cfg) is copied into "DIR/test aircraft/" with the background
picture beside its panel.cfg.

The window is opened on the configuration itself (`--window panel/panel.cfg`), which opens every
window of it, each a labelled part of the window where the bench's --verbose layout line says.
The reference is the bench's own 1:1 snapshot of the same panel from a scenario of two
`panel_config` lines (Window00, then Window01), with and without the click areas; what each part
must show is made from it here: the window's box of it at the part's size, each shown pixel the
mean of the panel pixels it covers (the nearest pixel when enlarged). Checked, in order:
- at --scale 1 each part shows its window of the reference as it is;
- the window's corner dragged: the parts are laid out larger, inside the new client area, each as
  the reference's window at that size;
- A outlines the click areas there as the reference's, A again hides them;
- W shows Window00 alone, larger than before, as the reference's part of it; W twice more shows
  Window01 alone and then every window again;
- a click on the middle of the first click area, at the new size, reaches that gauge's mouse
  function (the trace's next line after the click);
- Q closes the window with the closing line of a live run.
Screenshots stay in DIR. Every mismatch is printed; the exit status is 1 when anything failed.
"""

import re
import sys
import time

import live_screen as live

SCALE = 1  # the two windows side by side, 810 pixels, and the lamps fit the Wine desktop
BACKGROUND = (24, 26, 30)  # the window's own background colour, around the panel
MAGENTA = (0xFF, 0x00, 0xFF)
expect = live.expect
failures = live.failures


def client_box(width, rgb):
    """The window's client area in a screenshot: the box of its background colour."""
    return live.colour_box(width, rgb, BACKGROUND)


def looks(screen, window, output, name, picture, count, tries=20, larger_than=None):
    """A screenshot whose `count` parts (where the last layout line puts them) show their windows
    of `picture` at their sizes; returns the layout, or None."""
    for _ in range(tries):
        parts = live.layout_of(output)
        if parts and len(parts) == count and (larger_than is None or parts[0][1][2] - parts[0][1][0] > larger_than):
            width, height, rgb, png = screen.shot(window, name)
            client = client_box(width, rgb)
            wrong = {}
            for number, (x0, y0, x1, y1), source in parts:
                box = (client[0] + x0, client[1] + y0, client[0] + x1, client[1] + y1)
                wrong[number] = live.differing_pixels(live.crop(width, rgb, box), live.averaged(picture, source, (x1 - x0, y1 - y0)))
                if box[2] > client[2] or box[3] > client[3]:
                    wrong[number] = f"outside the client area {client}"
            if all(w == 0 for w in wrong.values()):
                return parts, client
        time.sleep(0.4)
    expect(False, f"{name}: the parts {parts} do not show the reference's windows (differing pixels: "
                  f"{wrong if parts and len(parts) == count else 'no layout of ' + str(count)})")
    return None, None


def main():
    args = live.check_arguments("--aircraft", "--background")
    wine = args.wine
    work = live.emptied(args.work)
    aircraft = live.copied_aircraft(args.aircraft, args.background, work / "test aircraft")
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
        desktop.start([str(args.bench), "--window", "--verbose", "--scale", str(SCALE), "--out", str(work),
                       "--trace", str(work / "trace.txt"), str(scenario)], work / "bench_output.txt",
                      env={"WINE_MORE_OVERRIDES": "winealsa.drv="})
        window = desktop.bench_window()
        if expect(window is not None, "no window titled \"panel_host: ...\" appeared"):
            drive(desktop, window, panel, one, areas, target, work)
    return live.report("check_live_config")


def drive(desktop, window, panel, one, areas, target, work):
    screen = desktop.screen
    output = desktop.output
    parts, client = looks(screen, window, output, "at_scale_1", one, 2, tries=60)
    if parts is None:
        return
    expect([p[1][2] - p[1][0] for p in parts] == [400, 400], f"at --scale 1 the parts are not 400 wide: {parts}")
    screen.drag_corner(window, 100, 150)
    time.sleep(1)
    resized, client = looks(screen, window, output, "resized", one, 2, larger_than=400)
    if resized is None:
        return

    screen.xdotool("key", "a")
    looks(screen, window, output, "click_areas", areas, 2)
    screen.xdotool("key", "a")
    looks(screen, window, output, "click_areas_hidden", one, 2)

    screen.xdotool("key", "w")
    alone, _ = looks(screen, window, output, "window00_alone", one, 1)
    if alone is not None:
        expect(alone[0][0] == 0 and alone[0][1][2] - alone[0][1][0] > resized[0][1][2] - resized[0][1][0],
               f"W shows {alone}, not Window00 alone larger than in {resized}")
    screen.xdotool("key", "w")  # Window01 alone
    screen.xdotool("key", "w")  # every window again
    time.sleep(0.5)
    whole, client = looks(screen, window, output, "whole_again", one, 2)
    if whole is None:
        return

    holding = [p for p in whole if p[2][0] <= target[0] < p[2][0] + p[2][2] and p[2][1] <= target[1] < p[2][1] + p[2][3]]
    if not expect(holding, f"no part shows the panel point {target}: {whole}"):
        return
    x, y = live.shown_at(target, holding[0])
    screen.xdotool("mousemove", "--window", window, str(client[0] + x), str(client[1] + y), "click", "1")
    time.sleep(live.SETTLE)

    code, said = desktop.close_by_key("q")
    expect(code == 0 and re.search(r"live panel closed after \d+ cycles: 1 click \(1 on a gauge, its sound not played: "
                                   r"no sound device\)", said) is not None,
           f"after Q the bench {'is still running' if code is None else f'exited {code}'}: {said[-400:]}")
    lines = (work / "trace.txt").read_text().splitlines() if (work / "trace.txt").exists() else []
    clicks = [i for i, line in enumerate(lines) if re.match(r"# \d+: click at ", line)]
    expect(len(clicks) == 1 and clicks[0] + 1 < len(lines) and " mouse_function " in lines[clicks[0] + 1],
           f"the click at the new size: {[lines[i:i + 2] for i in clicks]}")


if __name__ == "__main__":
    sys.exit(main())
