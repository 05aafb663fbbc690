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
The window opens on a Wine desktop of its own on the test's display (live_screen). The screenshots stay in DIR. Every mismatch is printed with what was found; the exit status is 1
when anything failed.
"""

import pathlib
import re
import sys
import time

from live_screen import (SETTLE, WineDesktop, check_arguments, colour_box, colour_count, crop, differing_pixels,
                         emptied, expect, failures, nearest_pixel_scaled, read_rgb, report, run)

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


def drive_window(desktop, scenario, size, places, reference, work, silent):
    """The person's part: find the window, click, press the keys, look, close it."""
    screen = desktop.screen
    window = desktop.bench_window()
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

    code, said = desktop.close_by_key("alt+F4")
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
    screen.drag_corner(window, 200, 120)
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

    nav = (places["lumatog"][0] + CLICKABLE[0] // 2, places["lumatog"][1] + CLICKABLE[1] // 2)
    screen.click_shown(window, box, nav, size, shown)


def main():
    args = check_arguments("--modules", "--scenario", flags=("--silent",))
    wine = args.wine
    work = emptied(args.work)
    (work / KEPT_SNAPSHOT).write_bytes(b"kept")
    sink = work / "capture.wav"
    lines = setup_lines(args.scenario)
    size, places = panel_layout(lines)
    reference = reference_snapshot(wine, args.bench, args.modules, lines, work)
    if reference is None:
        return report("check_live_window")

    with capture.AlsaDevice(None if args.silent else sink) as alsa, WineDesktop(wine, "live", work) as desktop:
        desktop.start([str(args.bench), "--window", "--scale", str(SCALE), "--modules", str(args.modules),
                       "--out", str(work), "--trace", str(work / "trace.txt"), "--summary", str(work / "summary.txt"),
                       str(args.scenario)], work / "bench_output.txt",
                      env=dict(alsa.env, WINE_MORE_OVERRIDES="winealsa.drv=" if args.silent else ""))
        drive_window(desktop, args.scenario, size, places, reference, work, args.silent)

    if not failures:
        check_trace(work / "trace.txt", work / "summary.txt")
        if args.silent:
            expect(not sink.exists(), f"{sink} was written without a sound device")
        else:
            check_clicks_heard(sink, args.modules)
    return report("check_live_window")


if __name__ == "__main__":
    sys.exit(main())
