#!/usr/bin/python3
"""The live window on the largest panel (4096 x 4096) at twice its size: 8192 pixels a side shown,
of which the window holds a corner. Only that corner is painted, so the bench's memory stays that
of the panel itself, not of its scaled picture (which would be 8192 x 8192 pixels, twice over: some
450 MB more in a 32-bit process, painted again every cycle).

    check_live_large.py --work DIR --bench panel_host.exe -- WINE_COMMAND...

Checked: the window opens and shows the panel's colour; after several cycles the bench's peak
resident memory (VmHWM of its process) is below LIMIT_MB; Q closes it with the closing line.
"""

import pathlib
import re
import sys
import time

import live_screen as live

LIMIT_MB = 300
PANEL_COLOUR = (0x46, 0x50, 0x5A)


def bench_process(marker):
    """The pid of the bench's own process: the one whose command line names `marker`, the scenario
    of this test alone."""
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            command = (entry / "cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if "panel_host.exe" in command and marker in command and "explorer" not in command:
            return entry
    return None


def peak_mb(process):
    try:
        status = (process / "status").read_text()
    except OSError:
        return None
    found = re.search(r"VmHWM:\s+(\d+) kB", status)
    return int(found.group(1)) // 1024 if found else None


def main():
    args = live.check_arguments()
    wine = args.wine
    args.work.mkdir(parents=True, exist_ok=True)
    scenario = args.work / "largest_panel.scenario"
    scenario.write_text("panel 4096 4096 46505A\n")
    with live.WineDesktop(wine, "large", args.work) as desktop:
        desktop.start([str(args.bench), "--window", "--scale", "2", "--out", str(args.work), str(scenario)],
                      args.work / "bench_output.txt", env={"WINE_MORE_OVERRIDES": "winealsa.drv="})
        window = desktop.bench_window()
        if live.expect(window is not None, "no window opened on the largest panel"):
            time.sleep(3)  # some cycles, each painted
            width, height, rgb, png = desktop.screen.shot(window, "largest_panel")
            live.expect(live.colour_count(rgb, PANEL_COLOUR) > 300 * 300, f"{png.name} does not show the panel")
            process = bench_process(str(scenario))
            peak = peak_mb(process) if process else None
            live.expect(peak is not None and peak < LIMIT_MB,
                        f"the bench's peak memory on the largest panel at x2 is {peak} MB, not below {LIMIT_MB} MB")
            print(f"check_live_large: peak resident memory {peak} MB")
            code, said = desktop.close_by_key("q", timeout=60)
            live.expect(code == 0 and "live panel closed after" in said, f"the bench exited {code}: {said[-300:]}")
    return live.report("check_live_large")


if __name__ == "__main__":
    sys.exit(main())
