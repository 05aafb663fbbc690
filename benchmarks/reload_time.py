#!/usr/bin/python3
"""The time from a save of panel.cfg to the live window showing the change: the Windows bench's live
window under Wine on a private Xvfb display, the test aircraft of five windows, and one gauge line
of panel.cfg saved with the nav switch moved, back and forth, ROUNDS times. For each save two
figures:

  - to the bench's line: the seconds until its --verbose output says it placed the gauge again
    (read every 10 ms);
  - to the window: the seconds until a screenshot of the window (ImageMagick's import, taken one
    after the other) differs from the one taken before the save; a screenshot's own time (told in
    the table) bounds how closely this is seen.

The goal: within a second. The bench looks at its files about twice a second.

    reload_time.py OUT_DIR ROUNDS BENCH.exe DIST_DIR ART_BACKGROUND -- WINE_COMMAND...

Writes OUT_DIR/reload_time.md; a window that does not appear, or a save the window never shows
within 10 seconds, stops the run with exit 1.
"""
import pathlib
import shutil
import statistics
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "live"))
import live_screen as live  # noqa: E402

GOAL_SECONDS = 1.0
GIVE_UP = 10.0
LINES = ("gauge01=lumatog!ZEL Nav Lights Switch, 60, 10, 30, 39", "gauge01=lumatog!ZEL Nav Lights Switch, 120, 40, 30, 39")


def window_pixels(screen, window):
    return subprocess.run(["import", "-window", window, "rgb:-"], env=screen.env, capture_output=True,
                          check=True).stdout


def placed_count(output):
    return output.read_text(errors="replace").count("place lumatog ")


def settled_pixels(screen, window):
    """The window's pixels once two screenshots in a row agree (a change before has been drawn)."""
    last = window_pixels(screen, window)
    for _ in range(20):
        time.sleep(0.2)
        now = window_pixels(screen, window)
        if now == last:
            return now
        last = now
    raise RuntimeError("the window does not settle: its pixels change with nothing saved")


def one_save(desktop, window, config, text):
    screen = desktop.screen
    before = settled_pixels(screen, window)
    placed_before = placed_count(desktop.output)
    saved = time.monotonic()
    config.write_text(text)
    to_line = to_window = None
    shots = []
    while time.monotonic() - saved < GIVE_UP and (to_line is None or to_window is None):
        if to_line is None and placed_count(desktop.output) > placed_before:
            to_line = time.monotonic() - saved
        if to_window is None:
            taken = time.monotonic()
            if window_pixels(screen, window) != before:
                to_window = time.monotonic() - saved
            shots.append(time.monotonic() - taken)
        time.sleep(0.01)
    if to_line is None or to_window is None:
        raise RuntimeError(f"a save of panel.cfg was not shown within {GIVE_UP:.0f} s (bench's line: {to_line}, "
                           f"window: {to_window}): {desktop.output.read_text(errors='replace')[-400:]}")
    return to_line, to_window, statistics.median(shots)


def main():
    dash = sys.argv.index("--")
    out_dir, rounds, bench, dist, background = sys.argv[1:dash]
    wine = sys.argv[dash + 1:]
    out = pathlib.Path(out_dir)
    work = live.emptied(out / "reload_time_run")
    aircraft = work / "aircraft"
    shutil.rmtree(aircraft, ignore_errors=True)
    shutil.copytree(ROOT / "tests" / "live" / "five_windows", aircraft)
    shutil.copy(background, aircraft / "panel" / "background.bmp")
    config = aircraft / "panel" / "panel.cfg"
    original = config.read_text()
    if LINES[0] not in original:
        raise RuntimeError(f"{config} holds no line {LINES[0]!r} to move")
    rows = []
    with live.WineDesktop(wine, "reload", work) as desktop:
        desktop.start([str(bench), "--window", "--verbose", "--gauges", dist, "--out", str(work), str(config)],
                      work / "output.txt", env={"WINE_MORE_OVERRIDES": "winealsa.drv="})
        window = desktop.bench_window()
        if window is None:
            raise RuntimeError(f"no window appeared: {(work / 'output.txt').read_text(errors='replace')[-400:]}")
        time.sleep(3)  # the set-up lines run, the first paints are done
        desktop.screen.xdotool("mousemove", "1270", "990")  # the pointer off the window: no readout to follow
        for i in range(int(rounds)):
            text = original.replace(LINES[0], LINES[1]) if i % 2 == 0 else original
            time.sleep(1.2)  # a save in another second than the one before
            rows.append(one_save(desktop, window, config, text))
            print(f"reload_time: save {i + 1}: the bench's line after {rows[-1][0]:.3f} s, the window after "
                  f"{rows[-1][1]:.3f} s", file=sys.stderr)
        desktop.close_by_key("q")
    commit = subprocess.run(["git", "rev-parse", "--short=12", "HEAD"], capture_output=True, text=True, cwd=ROOT).stdout.strip()
    windows = [r[1] for r in rows]
    with open(out / "reload_time.md", "w") as table:
        table.write(f"# From a save of panel.cfg to the live window showing it, {time.strftime('%Y-%m-%d %H:%M', time.gmtime())} UTC\n\n")
        table.write(f"- commit: {commit}; bench: {bench}; Wine on Xvfb, the five-window test aircraft, one gauge line "
                    f"moved and back, {len(rows)} saves; goal within {GOAL_SECONDS:.0f} s\n\n")
        table.write("| save | to the bench's line, s | to the window, s | a screenshot takes, s |\n|---|---|---|---|\n")
        for i, (to_line, to_window, shot) in enumerate(rows, 1):
            table.write(f"| {i} | {to_line:.3f} | {to_window:.3f} | {shot:.3f} |\n")
        table.write(f"\nTo the window: median {statistics.median(windows):.3f} s, longest {max(windows):.3f} s; "
                    f"within the goal: {'yes' if max(windows) <= GOAL_SECONDS else 'no'}\n")
    print((out / "reload_time.md").read_text())


if __name__ == "__main__":
    main()
