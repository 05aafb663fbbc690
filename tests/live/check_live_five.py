#!/usr/bin/python3
"""The live window on a test aircraft of five windows of different sizes, used as a designer uses
it: dist/panel_host.exe --window under Wine on a private Xvfb display, clicked, keyed and resized
with xdotool, looked at with ImageMagick's import, its panel.cfg edited from outside while it runs.

    check_live_five.py --work DIR --bench panel_host.exe --gauges DIR --aircraft DIR --background FILE -- WINE_COMMAND...

The aircraft folder (DIR/panel/panel.cfg: the master and the nav switch on Window00, four more
windows, two without a picture, one visible=0) is copied into DIR with the background picture
beside its panel.cfg. The reference is the bench's own 1:1 snapshot of the same panel from a
scenario of five `panel_config` lines. Checked, in order:
- the fresh window shows every window: each part where the bench's --verbose layout line puts it,
  with the pixels of the reference's window shrunk by averaging (each shown pixel the mean of the
  panel pixels it covers), every part inside the client area; the 24 lamps of the lamp column
  (22 unbound frames, the nav_on lamp and the nav lights unlit) and the status line's text;
- a click on the master's clickable area, where the layout shows it, turns it on;
- panel.cfg edited from outside (the nav switch's line moved): the bench's snapshot key before and
  after shows the nav switch moved and the master still on, and nothing else changed; the trace
  shows the nav switch placed again and neither gauge killed;
- the window's corner dragged to 700 x 400: the status line and all 24 lamps are still inside;
- H shows the keys over the panel and H again hides them; C folds the lamp column away (no lamp
  left, the parts laid out larger) and C again shows it;
- the right button and the wheel on the master reach the panel as mouse events with their bits,
  and pass the master by (its rectangle takes the left click only): the trace's lines;
- Q ends the bench with the closing line of a live run.
Screenshots stay in DIR. Every mismatch is printed; the exit status is 1 when anything failed.
"""

import re
import sys
import time

import live_screen as live

BACKGROUND = (24, 26, 30)  # the window's own background colour
HELP = (40, 44, 52)        # the box the keys are shown in
TEXT = (220, 220, 220)     # the status line's message
LAMP_LIT, LAMP_UNLIT, LAMP_UNBOUND = (0xFF, 0xBE, 0x00), (0x5A, 0x40, 0x00), (0x80, 0x80, 0x80)
STATUS_HEIGHT = 56
MASTER = (20, 20, 60, 78)   # the master's box on the panel (design 10,10 30x39 at two pixels a unit)
NAV_BEFORE, NAV_AFTER = (120, 20, 60, 78), (240, 80, 60, 78)
MOVED_LINE = ("gauge01=lumatog!ZEL Nav Lights Switch, 60, 10, 30, 39", "gauge01=lumatog!ZEL Nav Lights Switch, 120, 40, 30, 39")
expect = live.expect


def main():
    args = live.check_arguments("--gauges", "--aircraft", "--background")
    wine = args.wine
    work = live.emptied(args.work)
    aircraft = live.copied_aircraft(args.aircraft, args.background, work / "aircraft")
    config = aircraft / "panel" / "panel.cfg"
    reference = aircraft / "reference.scenario"
    reference.write_text("\n".join([f"panel_config panel/panel.cfg Window0{i}" for i in range(5)] +
                                   ["start", "cycle 3", "snapshot reference.png"]) + "\n")
    result = live.run(wine + [str(args.bench), "--gauges", str(args.gauges), "--out", str(work), str(reference)])
    if not expect(result.returncode == 0, f"the reference run exited {result.returncode}: {(result.stdout + result.stderr)[-600:]}"):
        return live.report("check_live_five")
    one = live.read_rgb(work / "reference.png")

    with live.WineDesktop(wine, "five", work) as desktop:
        desktop.start([str(args.bench), "--window", "--verbose", "--gauges", str(args.gauges), "--out", str(work),
                       "--trace", str(work / "trace.txt"), str(config)], work / "bench_output.txt",
                      env={"WINE_MORE_OVERRIDES": "winealsa.drv="})
        window = desktop.bench_window()
        if expect(window is not None, "no window titled \"panel_host: ...\" appeared"):
            drive(desktop, window, one, config, work)
    return live.report("check_live_five")


def client_of(screen, window, name):
    width, height, rgb, png = screen.shot(window, name)
    return width, rgb, png, live.colour_box(width, rgb, BACKGROUND)


def lamps_and_status(width, rgb, client, png, when):
    """All 24 lamps (22 unbound frames; nav_on and the nav lights lit or unlit) and the status
    line's text inside the client."""
    inside = live.crop(width, rgb, client)
    filled = live.colour_count(inside, LAMP_UNLIT) + live.colour_count(inside, LAMP_LIT)
    unbound = live.colour_count(inside, LAMP_UNBOUND)
    expect((filled, unbound) == (2 * 100, 22 * 36),
           f"{png.name} ({when}): {filled} lit or unlit and {unbound} unbound lamp pixels, not 200 and {22 * 36}: "
           f"lamps cut off")
    status = live.crop(width, rgb, (client[0], client[3] - STATUS_HEIGHT, client[2], client[3]))
    expect(live.colour_count(status, TEXT) > 50, f"{png.name} ({when}): no status line text in the bottom {STATUS_HEIGHT} rows")


def parts_look_right(width, rgb, client, png, parts, one):
    for number, (x0, y0, x1, y1), source in parts:
        box = (client[0] + x0, client[1] + y0, client[0] + x1, client[1] + y1)
        if not expect(box[2] <= client[2] and box[3] <= client[3] - STATUS_HEIGHT,
                      f"{png.name}: Window0{number} shown at {box}, outside the client area {client}"):
            continue
        wrong = live.differing_pixels(live.crop(width, rgb, box), live.averaged(one, source, (x1 - x0, y1 - y0)))
        expect(wrong == 0, f"{png.name}: Window0{number} at {box} differs from the reference's window shrunk by "
                           f"averaging in {wrong} pixels")


def wait_for_layout(output, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        parts = live.layout_of(output)
        if parts and len(parts) == 5:
            return parts
        time.sleep(0.3)
    return None


def snapshot(screen, work, before):
    """Presses S and waits for the new whole-panel snapshot; returns its pixels."""
    screen.xdotool("key", "s")
    for _ in range(40):
        time.sleep(0.3)
        new = sorted(set(work.glob("live_*_cycle_*.png")) - before)
        plain = [p for p in new if "_x" not in p.name]
        if plain:
            time.sleep(0.3)
            return plain[0], live.read_rgb(plain[0])
    return None, None


def drive(desktop, window, one, config, work):
    screen = desktop.screen
    parts = wait_for_layout(desktop.output)
    if not expect(parts is not None, f"the bench told no layout of five parts: {desktop.output.read_text()[-400:]}"):
        return
    time.sleep(1.5)
    width, rgb, png, client = client_of(screen, window, "fresh")
    parts = live.layout_of(desktop.output)
    expect(sorted(p[0] for p in parts) == [0, 1, 2, 3, 4], f"the parts shown: {[p[0] for p in parts]}")
    parts_look_right(width, rgb, client, png, parts, one)
    lamps_and_status(width, rgb, client, png, "fresh window")

    # The master on: a click where the layout shows the middle of its clickable area.
    x, y = live.shown_at((MASTER[0] + 20, MASTER[1] + 30), parts[0])
    screen.xdotool("mousemove", "--window", window, str(client[0] + x), str(client[1] + y), "click", "1")
    time.sleep(live.SETTLE)
    first_name, first = snapshot(screen, work, set())
    if not expect(first is not None, "the snapshot key wrote no snapshot before the edit"):
        return
    master_box = (MASTER[0], MASTER[1], MASTER[0] + MASTER[2], MASTER[1] + MASTER[3])
    expect(live.crop(first[0], first[2], master_box) != live.crop(one[0], one[2], master_box),
           f"{first_name.name}: the master did not turn on at the click")
    screen.shot(window, "before_edit")

    text = config.read_text()
    config.write_text(text.replace(MOVED_LINE[0], MOVED_LINE[1]))
    moved = False
    for _ in range(40):  # the bench looks at its files twice a second; a busy machine may run late
        time.sleep(0.3)
        if "place lumatog 240 80 60 78" in desktop.output.read_text(errors="replace"):
            moved = True
            break
    time.sleep(0.5)
    screen.shot(window, "after_edit")
    second_name, second = snapshot(screen, work, {first_name})
    if not expect(moved and second is not None, "after the edit of panel.cfg the nav switch was not placed again"):
        return
    expect(live.crop(second[0], second[2], master_box) == live.crop(first[0], first[2], master_box),
           f"{second_name.name}: the master is not as it was before the edit (on)")
    for label, (bx, by, bw, bh) in (("old", NAV_BEFORE), ("new", NAV_AFTER)):
        box = (bx, by, bx + bw, by + bh)
        expect(live.crop(second[0], second[2], box) != live.crop(first[0], first[2], box),
               f"{second_name.name}: the nav switch's {label} place {box} did not change")
    # Nothing else changed: every differing pixel lies in the nav switch's old or new box.
    outside = 0
    for i in range(0, min(len(first[2]), len(second[2])), 3):
        if first[2][i:i + 3] != second[2][i:i + 3]:
            px, py = (i // 3) % first[0], (i // 3) // first[0]
            if not any(bx <= px < bx + bw and by <= py < by + bh for bx, by, bw, bh in (NAV_BEFORE, NAV_AFTER)):
                outside += 1
    expect(outside == 0, f"{second_name.name}: {outside} pixels changed outside the nav switch's two places")

    geometry = dict(line.split("=", 1) for line in screen.xdotool("getwindowgeometry", "--shell", window).splitlines())
    screen.drag_corner(window, 700 - int(geometry["WIDTH"]), 400 - int(geometry["HEIGHT"]))
    time.sleep(1.5)
    width, rgb, png, client = client_of(screen, window, "at_700x400")
    geometry = dict(line.split("=", 1) for line in screen.xdotool("getwindowgeometry", "--shell", window).splitlines())
    expect(abs(int(geometry["WIDTH"]) - 700) <= 2 and abs(int(geometry["HEIGHT"]) - 400) <= 2,
           f"the window was not resized to 700x400: {geometry['WIDTH']}x{geometry['HEIGHT']}")
    lamps_and_status(width, rgb, client, png, "at 700 x 400")

    keys_and_lamps(screen, window, desktop.output)
    # The right button and the wheel up on the master, where the last layout shows it.
    parts = live.layout_of(desktop.output)
    width, rgb, png, client = client_of(screen, window, "before_right_click")
    x, y = live.shown_at((MASTER[0] + 20, MASTER[1] + 30), parts[0])
    screen.xdotool("mousemove", "--window", window, str(client[0] + x), str(client[1] + y), "click", "3")
    time.sleep(0.3)
    screen.xdotool("click", "4")
    time.sleep(live.SETTLE)

    code, said = desktop.close_by_key("q")
    expect(code == 0 and "live panel closed after" in said,
           f"after Q the bench {'is still running' if code is None else f'exited {code}'}: {said[-400:]}")
    # Both gauges ran on through the edit: neither was killed before the panel closed.
    trace = (work / "trace.txt").read_text(errors="replace") if (work / "trace.txt").exists() else ""
    edit = trace.find("place lumatog 240 80 60 78")
    kills = re.findall(r"-> (\w+) kill", trace[edit:])
    expect(edit >= 0 and sorted(kills) in ([], ["lumatog", "ombrix"]),
           f"the trace does not show the nav switch placed again with both gauges running on: {kills}")
    lines = trace.splitlines()
    for bits, what in ((0x80000000, "right click"), (0x2000, "wheel up")):
        at = [i for i, line in enumerate(lines) if re.match(rf"# \d+: click at \d+ \d+ event {bits}$", line)]
        expect(len(at) == 1 and (at[0] + 1 == len(lines) or "mouse_function" not in lines[at[0] + 1]),
               f"the {what} on the master is not one line of the trace that calls no mouse function: {at}")


def keys_and_lamps(screen, window, output):
    """H shows the keys and hides them; C folds the lamps away and shows them again."""
    screen.xdotool("key", "h")
    time.sleep(live.SETTLE)
    width, rgb, png, client = client_of(screen, window, "keys_shown")
    expect(live.colour_count(rgb, HELP) > 10000, f"{png.name}: H shows no box of keys over the panel")
    screen.xdotool("key", "h")
    time.sleep(live.SETTLE)
    width, rgb, png, client = client_of(screen, window, "keys_hidden")
    expect(live.colour_count(rgb, HELP) == 0, f"{png.name}: the keys are still shown after H again")
    before = live.layout_of(output)
    screen.xdotool("key", "c")
    time.sleep(live.SETTLE)
    width, rgb, png, client = client_of(screen, window, "lamps_folded")
    folded = live.layout_of(output)
    inside = live.crop(width, rgb, client)
    expect(live.colour_count(inside, LAMP_UNBOUND) == 0 and folded[0][1][2] - folded[0][1][0] > before[0][1][2] - before[0][1][0],
           f"{png.name}: after C the lamps are still shown or the parts are no larger: {before[0]} then {folded[0]}")
    screen.xdotool("key", "c")
    time.sleep(live.SETTLE)
    width, rgb, png, client = client_of(screen, window, "lamps_again")
    lamps_and_status(width, rgb, client, png, "after C again")


if __name__ == "__main__":
    sys.exit(main())
