#!/usr/bin/python3
"""The live window's cost while nothing changes: the CPU time of the Windows bench's process
(user + system, from /proc) over SECONDS of an idle live panel under Wine on a private Xvfb display,
at the simulator's 18 updates a second (--cycle-ms 55), as a share of one core. The goal: under
1% at any scale. Beside it, the time from the Q key to the end of the bench's process, and the
same on a display without a window manager (no Wine desktop), where closing used to take two
seconds. Cases: the demo panel at --scale 1, 4 and 8 and fitted to the screen; the test
aircraft of five windows fitted. The native bench has no window, so there is no native figure.

    live_idle.py OUT_DIR SECONDS BENCH.exe DIST_DIR ART_BACKGROUND -- WINE_COMMAND...

Writes OUT_DIR/live_idle.md; a case whose window does not appear stops the run with exit 1.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "live"))
import live_screen as live  # noqa: E402

GOAL_PERCENT = 1.0
WARM_UP = 3.0  # seconds after the window appears: the set-up lines run, the first paints are done


def bench_pid(marker, program):
    """The bench's own process (not Wine's explorer that started it): its command line names the
    program and the case's output folder."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            words = pathlib.Path(f"/proc/{entry}/cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        if any(w.endswith(program.encode()) for w in words) and marker.encode() in words and b"explorer" not in words[0]:
            if not any(w.startswith(b"/desktop=") for w in words):
                return int(entry)
    return None


def cpu_seconds(pid):
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def measure(wine, bench, arguments, work, seconds):
    work = live.emptied(work)
    with live.WineDesktop(wine, "idle", work) as desktop:
        desktop.start([str(bench), "--window", "--cycle-ms", "55", "--out", str(work), *arguments], work / "output.txt",
                      env={"WINE_MORE_OVERRIDES": "winealsa.drv="})
        if desktop.bench_window() is None:
            raise RuntimeError(f"no window appeared: {(work / 'output.txt').read_text(errors='replace')[-400:]}")
        time.sleep(WARM_UP)
        pid = bench_pid(str(work), pathlib.Path(bench).name)
        if pid is None:
            raise RuntimeError("the bench's process was not found")
        # The pointer off the window: no readout to follow.
        desktop.screen.xdotool("mousemove", "1270", "990")
        time.sleep(0.5)
        start, wall = cpu_seconds(pid), time.time()
        time.sleep(seconds)
        used, elapsed = cpu_seconds(pid) - start, time.time() - wall
        pressed = time.time()
        desktop.screen.xdotool("key", "q")
        quit_seconds = None
        while time.time() - pressed < 30:
            if ended(pid):
                quit_seconds = time.time() - pressed
                break
            time.sleep(0.005)
        desktop.close_by_key("q")
    return 100.0 * used / elapsed, quit_seconds


def ended(pid):
    """Whether the process has ended: gone, or a zombie its parent (Wine's explorer) has not reaped."""
    try:
        return pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def quit_without_desktop(wine, bench, dist, work):
    """The seconds from Q to the end of the bench's process when its window is a top-level window of
    the display with no window manager (as `./run live` opens it on a bare X server): where Wine's
    DestroyWindow waits for a window manager's answer."""
    work = live.emptied(work)
    server, display = live.start_xvfb()
    screen = live.Screen(display, work)
    try:
        with open(work / "output.txt", "w") as output:
            process = subprocess.Popen(wine + [str(bench), "--window", "--modules", dist, "--out", str(work),
                                               str(ROOT / "demo" / "panel.scenario")],
                                       env=dict(screen.env, WINE_MORE_OVERRIDES="winealsa.drv="), stdout=output,
                                       stderr=subprocess.STDOUT)
        window = screen.find_window(live.BENCH_TITLE, process)
        if window is None:
            raise RuntimeError("no window appeared without a desktop")
        time.sleep(WARM_UP)
        pressed = time.time()
        screen.xdotool("key", "--window", window, "q")
        process.wait(timeout=30)
        return time.time() - pressed
    finally:
        server.kill()
        server.wait()


def main():
    dash = sys.argv.index("--")
    out_dir, seconds, bench, dist, background = sys.argv[1:dash]
    wine = sys.argv[dash + 1:]
    out = pathlib.Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    aircraft = out / "live_idle_aircraft"
    shutil.rmtree(aircraft, ignore_errors=True)
    shutil.copytree(ROOT / "tests" / "live" / "five_windows", aircraft)
    shutil.copy(background, aircraft / "panel" / "background.bmp")
    demo = ["--modules", dist, str(ROOT / "demo" / "panel.scenario")]
    cases = [("demo panel, --scale 1", ["--scale", "1", *demo]), ("demo panel, --scale 4", ["--scale", "4", *demo]),
             ("demo panel, --scale 8", ["--scale", "8", *demo]), ("demo panel, fitted", demo),
             ("five windows, fitted", ["--gauges", dist, str(aircraft / "panel" / "panel.cfg")])]
    # First, while no Wine desktop of an earlier case holds the prefix's server: a program started on
    # a bare display then would be handed to that desktop's display, which is gone.
    bare_quit = quit_without_desktop(wine, bench, dist, out / "live_idle_run")
    print(f"live_idle: Q on a display without a window manager: {bare_quit:.3f} s", file=sys.stderr)
    rows = []
    for name, arguments in cases:
        percent, quit_seconds = measure(wine, bench, arguments, out / "live_idle_run", float(seconds))
        rows.append((name, percent, quit_seconds))
        print(f"live_idle: {name}: {percent:.2f}% of a core, Q to the end {quit_seconds} s", file=sys.stderr)
    commit = subprocess.run(["git", "rev-parse", "--short=12", "HEAD"], capture_output=True, text=True, cwd=ROOT).stdout.strip()
    with open(out / "live_idle.md", "w") as table:
        table.write(f"# The idle live window, CPU time of the bench's process, {time.strftime('%Y-%m-%d %H:%M', time.gmtime())} UTC\n\n")
        table.write(f"- commit: {commit}; bench: {bench}\n- {seconds} s idle per case after {WARM_UP:.0f} s, "
                    f"--cycle-ms 55 (18 updates a second), Wine on Xvfb; goal under {GOAL_PERCENT}% of a core\n\n")
        table.write("| case | CPU, % of one core | within the goal | Q to the process's end, s |\n|---|---|---|---|\n")
        for name, percent, quit_seconds in rows:
            ended_in = "did not end" if quit_seconds is None else f"{quit_seconds:.3f}"
            table.write(f"| {name} | {percent:.2f} | {'yes' if percent < GOAL_PERCENT else 'no'} | {ended_in} |\n")
        table.write(f"\nQ to the process's end with the window on a display without a window manager (no Wine "
                    f"desktop): {bare_quit:.3f} s\n")
    print((out / "live_idle.md").read_text())


if __name__ == "__main__":
    main()
