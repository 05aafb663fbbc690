#!/usr/bin/python3
"""The live window's edit mode used as a designer uses it: dist/panel_host.exe --window on a test
aircraft of three windows (a CRLF panel.cfg with comments, odd spacing, keys in any case and a
Windows-1252 byte), under Wine on a private Xvfb display, dragged and keyed with xdotool and looked
at with ImageMagick's import.

    check_live_edit.py --work DIR --bench panel_host.exe --background FILE --native-bench panel_host
                       --native-gauges DIR -- WINE_COMMAND...

The aircraft is written into "DIR/edit aircraft/panel/" with the background picture beside its
panel.cfg. Checked, in order:
- the master clicked on before edit mode; E shows edit mode: every gauge line outlined (00C8FF);
- a drag of the master in edit mode moves it (the window then shows it at its new place), and
  reaches no gauge's mouse function; Ctrl+S writes panel.cfg: a byte comparison shows only the
  numbers of the master's line changed, as the drag placed it (40 x 20 pixels at two pixels a
  unit: 20 and 10 units); panel.cfg.bak holds the old bytes;
- the file written, read again by the bench (a scenario of its windows, the master clicked on, on
  the native bench), gives the picture the window shows once edit mode is left;
- a drag of the nav switch's corner (W alone): only its W changes, and its H stays unwritten;
- Ctrl+Z twice and Ctrl+S: the file is back to its first bytes;
- a file changed from outside (the nav switch's line, in as many bytes, its time put back so that
  the panel's watch of sizes and times does not see it) is not overwritten by Ctrl+S after a move:
  the file keeps the outside bytes, and the window shows the panel as the outside file places it;
- the file changed from outside as an editor saves it is read again by the panel itself (the nav
  switch placed anew); the master then selected by a click, Right three times and Shift+Down:
  Ctrl+S writes 13,20 into the file as read again, and .bak holds that file;
- through all of it the master is the same gauge, running: the trace has no kill, install or
  load of it before the window closes, and the nav lights flag it powers stays lit;
- Q closes the window with the closing line of a live run.
Screenshots stay in DIR. Every mismatch is printed; the exit status is 1 when anything failed.
"""

import argparse
import os
import pathlib
import re
import sys
import time

import live_screen as live

MARGIN = 8
BACKGROUND = (24, 26, 30)  # the window's own colour, around the panel
EDIT_OUTLINE = (0x00, 0xC8, 0xFF)
SELECTED = (0xFF, 0xFF, 0xFF)
LAMP_LIT = (255, 190, 0)
expect = live.expect

PANEL_CFG = (
    b"// ZEL edit test aircraft: three windows, written as designers write them\r\n"
    b"[fltsim]\r\n"
    b"title = Edit Test ; Caf\xe9\r\n"
    b"\r\n"
    b"[Window Titles]\r\n"
    b"Window00 = Main Panel\r\n"
    b"WINDOW01=Overhead   // the second\r\n"
    b"Window02=Radio\r\n"
    b"\r\n"
    b"[Window00]\r\n"
    b"file = background.bmp\r\n"
    b"size_mm=200 ,100  ; two pixels a unit\r\n"
    b"visible=1\r\n"
    b"window_size_ratio=1.000\r\n"
    b"gauge00  =  ombrix!Toggle-type Master Switch ,  10,10 ,  30,   39    // W and H\r\n"
    b"Gauge01=lumatog!ZEL Nav Lights Switch,\t60 , 10 , 30   ; W alone\r\n"
    b"\r\n"
    b"[WINDOW01]\r\n"
    b"size_mm=150,100\r\n"
    b"gauge00=ghost!ZEL Missing Gauge, 20, 20, 40, 40\r\n"
    b"\r\n"
    b"[Window02]\r\n"
    b"size_mm=120,80\r\n"
)
MASTER_LINE = b"  10,10 ,  30,   39    // W and H"
NAV_LINE = b"\t60 , 10 , 30   ; W alone"
# Window00 is 400 x 200 pixels at 0,0 for 200 x 100 units: the master (W 30, H 39) is 60 x 78
# pixels at 20,20, its clickable area the top-left 40 x 60; the nav switch (W 30) at 120,20.
MASTER_AT, NAV_AT, GAUGE_SIZE = (20, 20), (120, 20), (60, 78)


def replaced(data, old, new):
    assert data.count(old) == 1
    return data.replace(old, new)


def differing_bytes(a, b):
    """The byte ranges where two files differ, as (offset, a's bytes, b's bytes), lines apart."""
    la, lb = a.split(b"\n"), b.split(b"\n")
    if len(la) != len(lb):
        return [("line count", len(la), len(lb))]
    return [(i + 1, x, y) for i, (x, y) in enumerate(zip(la, lb)) if x != y]


def reference(native, aircraft, work, name):
    """The bench's own 1:1 snapshot of the panel as panel.cfg on disk places it, the master on: the
    native bench's (the same pixels as the Windows bench's, see tests/panel_host/same_on_both_builds),
    so that no second Wine program starts while the window runs on the prefix."""
    scenario = aircraft / f"{name}.scenario"
    scenario.write_text("\n".join(["panel_config panel/panel.cfg Window00", "panel_config panel/panel.cfg Window01",
                                   "panel_config panel/panel.cfg Window02", "start", "click ombrix", "cycle 3",
                                   f"snapshot {name}.png"]) + "\n")
    bench, gauges = native
    result = live.run([str(bench), "--gauges", str(gauges), "--out", str(work), str(scenario)])
    if not expect(result.returncode == 0, f"the reference {name} exited {result.returncode}: "
                                          f"{(result.stdout + result.stderr).strip()[-600:]}"):
        return None
    return live.read_rgb(work / f"{name}.png")


class Window:
    """The bench's window and its layout: panel points to window pixels by way of the part that
    shows them (the bench's --verbose layout line), as the live window maps paint and click."""

    def __init__(self, desktop, window, work):
        self.screen, self.window, self.work, self.output = desktop.screen, window, work, desktop.output
        self.client = None  # the client area in the window's screenshots
        self.parts = None

    def shot(self, name):
        return self.screen.shot(self.window, name)

    def find_panel(self):
        for _ in range(60):
            width, height, rgb, _ = self.shot("started")
            self.client = live.colour_box(width, rgb, BACKGROUND)
            self.parts = live.layout_of(self.output)
            if self.client and self.parts and len(self.parts) == 3:
                return True
            time.sleep(0.5)
        return False

    def at(self, point):
        part = next(p for p in self.parts if p[2][0] <= point[0] < p[2][0] + p[2][2] and p[2][1] <= point[1] < p[2][1] + p[2][3])
        x, y = live.shown_at(point, part)
        return str(self.client[0] + x), str(self.client[1] + y)

    def click(self, point):
        self.screen.xdotool("mousemove", "--window", self.window, *self.at(point), "click", "1")
        time.sleep(live.SETTLE)

    def drag(self, start, end, steps=6):
        """The left button held from panel point `start` to `end`, moved in steps."""
        self.screen.xdotool("mousemove", "--window", self.window, *self.at(start), "mousedown", "1")
        time.sleep(0.2)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.screen.xdotool("mousemove", "--window", self.window, *self.at((x, y)))
            time.sleep(0.1)
        self.screen.xdotool("mouseup", "1")
        time.sleep(live.SETTLE)

    def key(self, key):
        self.screen.xdotool("key", key)
        time.sleep(live.SETTLE)

    def shown_parts(self, name):
        """Every part's shown pixels in one screenshot, and the PNG."""
        width, height, rgb, png = self.shot(name)
        return [live.crop(width, rgb, (self.client[0] + x0, self.client[1] + y0, self.client[0] + x1, self.client[1] + y1))
                for _, (x0, y0, x1, y1), _ in self.parts], png

    def shows(self, picture, name, tries=20):
        """A screenshot whose every part shows `picture` (the whole panel 1:1) as the layout
        shrinks or enlarges it; the count of differing pixels."""
        wanted = [live.averaged(picture, source, (x1 - x0, y1 - y0)) for _, (x0, y0, x1, y1), source in self.parts]
        wrong = None
        for _ in range(tries):
            shown, png = self.shown_parts(name)
            wrong = sum(live.differing_pixels(a, b) for a, b in zip(shown, wanted))
            if wrong == 0:
                break
            time.sleep(0.4)
        return wrong, png


def wait_for_file(path, unlike, seconds=10):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if path.exists() and path.read_bytes() != unlike:
            return path.read_bytes()
        time.sleep(0.2)
    return path.read_bytes() if path.exists() else None


def expect_saved(w, cfg, before, wanted, after_what):
    """Ctrl+S in the window; panel.cfg, once it is no longer `before`, must hold `wanted` and nothing else."""
    w.key("ctrl+s")
    written = wait_for_file(cfg, before)
    expect(written == wanted, f"after {after_what} and Ctrl+S, panel.cfg differs from the bytes it should hold in "
                              f"{differing_bytes(wanted, written or b'')}")


def drive(desktop, window, native, aircraft, work):
    w = Window(desktop, window, work)
    cfg = aircraft / "panel" / "panel.cfg"
    if not expect(w.find_panel(), "the window's client area was not found"):
        return
    # The master on, in run mode: the nav switch's flag is then powered.
    w.click((MASTER_AT[0] + 20, MASTER_AT[1] + 30))

    w.key("e")
    shown, png = w.shown_parts("edit_mode")
    expect(live.colour_count(b"".join(shown), EDIT_OUTLINE) > 0, f"{png.name}: edit mode outlines no gauge line")

    # The master dragged 40 pixels right and 20 down: 20 and 10 design units.
    grab = (MASTER_AT[0] + 30, MASTER_AT[1] + 30)
    w.drag(grab, (grab[0] + 40, grab[1] + 20))
    w.shot("dragged")
    moved = replaced(PANEL_CFG, MASTER_LINE, b"  30,20 ,  30,   39    // W and H")
    expect_saved(w, cfg, PANEL_CFG, moved, "the master's drag to 30,20")
    bak = cfg.with_name("panel.cfg.bak")
    expect(bak.exists() and bak.read_bytes() == PANEL_CFG, "panel.cfg.bak does not hold the old bytes")

    # Read again by the bench, the file gives the panel the window shows (edit mode left).
    w.key("e")
    after_move = reference(native, aircraft, work, "reference_moved")
    if after_move:
        wrong, png = w.shows(after_move, "moved_run_mode")
        expect(wrong == 0, f"{png.name}: the window differs from the bench's picture of the file written in "
                           f"{wrong} pixels")
    lamps = live.colour_count(w.shot("lamps_after_move")[2], LAMP_LIT)
    expect(lamps == 100, f"the nav switch's flag, powered by the master, is not the one lamp lit after the move "
                         f"({lamps} lit pixels, 100 a lamp)")

    # The nav switch's corner: W alone stays W alone.
    w.key("e")
    corner = (NAV_AT[0] + GAUGE_SIZE[0] - 2, NAV_AT[1] + GAUGE_SIZE[1] - 2)
    w.drag(corner, (corner[0] + 20, corner[1] + 30))
    w.shot("resized_in_edit_mode")
    resized = replaced(moved, NAV_LINE, b"\t60 , 10 , 40   ; W alone")
    expect_saved(w, cfg, moved, resized, "the nav switch's corner drag to W 40")

    # Undone twice and written: the first bytes again.
    w.key("ctrl+z")
    w.key("ctrl+z")
    expect_saved(w, cfg, resized, PANEL_CFG, "Ctrl+Z twice")

    # Changed from outside, in bytes of the same length and with the time of the file kept, so that
    # no look at the file's size and time tells it: a move and Ctrl+S leave it as the outside wrote
    # it, and it is read again.
    theirs = replaced(PANEL_CFG, NAV_LINE, b"\t70 , 12 , 30   ; W alone")
    was = cfg.stat()
    cfg.write_bytes(theirs)
    os.utime(cfg, ns=(was.st_atime_ns, was.st_mtime_ns))
    bak_before = bak.read_bytes()
    w.drag(grab, (grab[0] + 20, grab[1]))
    w.key("ctrl+s")
    time.sleep(1)
    expect(cfg.read_bytes() == theirs, "Ctrl+S overwrote a panel.cfg changed on disk since it was read")
    expect(bak.read_bytes() == bak_before, "Ctrl+S on a panel.cfg changed on disk replaced panel.cfg.bak")
    w.key("e")
    outside = reference(native, aircraft, work, "reference_outside")
    if outside:
        wrong, png = w.shows(outside, "read_again")
        expect(wrong == 0, f"{png.name}: after a refused save the window differs from the file on disk in "
                           f"{wrong} pixels (the file is read again)")

    # Changed from outside as an editor saves it: the panel reads it again by itself (the nav
    # switch placed as it says), and a move then is written into the file as read again.
    theirs_too = replaced(theirs, b"\t70 , 12 , 30   ; W alone", b"\t80 , 12 , 30   ; W alone, moved outside")
    cfg.write_bytes(theirs_too)
    placed = False
    for _ in range(40):  # the bench looks at its files twice a second; a busy machine may run late
        time.sleep(0.3)
        if "place lumatog 160 24 60 78" in w.output.read_text(errors="replace"):
            placed = True
            break
    expect(placed, "panel.cfg changed from outside was not read again: the nav switch not placed at 160,24")
    time.sleep(0.5)
    theirs = theirs_too

    # The arrows: the master selected by a click, three units right, then ten down with Shift.
    w.key("e")
    w.click(grab)
    for key in ["Right", "Right", "Right", "shift+Down"]:
        w.key(key)
    w.shot("arrows")
    expect_saved(w, cfg, theirs, replaced(theirs, MASTER_LINE, b"  13,20 ,  30,   39    // W and H"),
                 "the arrows to 13,20 in the file as read again")
    expect(bak.read_bytes() == theirs, "panel.cfg.bak does not hold the file as it was read again")


def check_trace(work):
    lines = (work / "trace.txt").read_text().splitlines() if (work / "trace.txt").exists() else []
    closing = next((i for i, line in enumerate(lines) if line == "-> ombrix kill_routine"), len(lines))
    first_cycle = next((i for i, line in enumerate(lines) if re.match(r"# \d+: cycle$", line)), 0)
    again = [line for line in lines[first_cycle:closing]
             if re.match(r"-> ombrix (install_routine|initialize_routine|module_init)|-- ombrix unloaded", line)]
    expect(lines and not again, f"the master was started again while edit mode placed it: {again[:4]}")
    mouse = [line for line in lines if "mouse_function" in line]
    expect(len(mouse) == 1, f"only the click before edit mode reaches a mouse function: {mouse}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", type=pathlib.Path, required=True)
    parser.add_argument("--bench", type=pathlib.Path, required=True)
    parser.add_argument("--background", type=pathlib.Path, required=True)
    parser.add_argument("--native-bench", type=pathlib.Path, required=True)
    parser.add_argument("--native-gauges", type=pathlib.Path, required=True)
    parser.add_argument("wine", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    wine = live.wine_command(args.wine)
    work = live.emptied(args.work)
    aircraft = work / "edit aircraft"
    (aircraft / "panel").mkdir(parents=True, exist_ok=True)
    for old in (aircraft / "panel").iterdir():
        old.unlink()
    (aircraft / "panel" / "panel.cfg").write_bytes(PANEL_CFG)
    (aircraft / "panel" / "background.bmp").write_bytes(args.background.read_bytes())

    with live.WineDesktop(wine, "edit", work) as desktop:
        desktop.start([str(args.bench), "--window", "--verbose", "--scale", "1", "--out", str(work), "--trace",
                       str(work / "trace.txt"), str(aircraft / "panel" / "panel.cfg")], work / "bench_output.txt",
                      env={"WINE_MORE_OVERRIDES": "winealsa.drv="})
        window = desktop.bench_window()
        if expect(window is not None, "no window titled \"panel_host: ...\" appeared"):
            drive(desktop, window, (args.native_bench, args.native_gauges), aircraft, work)
            code, said = desktop.close_by_key("q")
            expect(code == 0 and re.search(r"live panel closed after \d+ cycles: 1 click", said) is not None,
                   f"after Q the bench {'is still running' if code is None else f'exited {code}'}: {said[-400:]}")
    check_trace(work)
    return live.report("check_live_edit")


if __name__ == "__main__":
    sys.exit(main())
