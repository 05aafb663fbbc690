#!/usr/bin/python3
"""The work a large panel configuration costs the bench, in both builds: the native build
(sanitized, as the tests run it) and the Windows build under Wine. Wall-clock of the whole run,
best of three, and the lines printed, on configurations made here:

  - `check` of 1,000 gauge lines (modules that are not there) in a folder of 20,000 files: the
    folder is listed once, not once a line;
  - `check` of 60 KB with gauge999 in 1,000 windows: a gap and a missing module in each window,
    findings of one kind cut after 50 with a count;
  - ten `panel_config` lines of one configuration of 1 MiB (540 windows of 40 gauge lines): the
    file read once a run;
  - a scenario whose twelfth `panel_config` line opens a window that fits nowhere on the panel:
    refused before anything runs.

    config_time.py OUT_DIR NATIVE_BENCH NATIVE_GAUGES -- WINDOWS_BENCH_COMMAND... -- WINDOWS_GAUGES

Writes OUT_DIR/config_time.md; a run that ends with an exit code other than the one expected stops
the script with exit 1.
"""
import os
import sys
import time

from wall_clock import best_of_three

out_dir, native, native_gauges = sys.argv[1:4]
rest = sys.argv[sys.argv.index("--") + 1:]
split = rest.index("--")
windows, windows_gauges = rest[:split], rest[split + 1]
work = os.path.join(out_dir, "config_files")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as f:
        f.write(text)


def make_files():
    folder = os.path.join(work, "many_files")
    os.makedirs(folder, exist_ok=True)
    for i in range(20000):
        open(os.path.join(folder, f"file{i:05d}.txt"), "a").close()
    write(os.path.join(folder, "panel.cfg"), "[Window Titles]\nWindow00=Main\n[Window00]\nsize_mm=1000,1000\n" +
          "".join(f"gauge{i:02d}=missing{i}!Gauge, {i % 900}, {i // 10 * 9}, 10, 9\n" for i in range(1000)))
    write(os.path.join(work, "gaps", "panel.cfg"), "[Window Titles]\n" + "".join(f"Window{i:02d}=W\n" for i in range(1000)) +
          "".join(f"[Window{i:02d}]\nsize_mm=1,1\ngauge999=a!b,0,0\n" for i in range(1000)))
    text = "[Window Titles]\n" + "".join(f"Window{i:02d}=W\n" for i in range(1000))
    i = 0
    while True:
        side = "3000,2000" if i < 3 else "10,10"
        block = f"[Window{i:02d}]\nsize_mm={side}\n" + "".join(
            f"gauge{g:02d}=missing{g}!Some Gauge Name, {g}, {g}, 5, 5\n" for g in range(40))
        if len(text) + len(block) > (1 << 20) - 100:
            break
        text += block
        i += 1
    big = os.path.join(work, "one_mib")
    write(os.path.join(big, "panel.cfg"), text)
    write(os.path.join(big, "ten.scenario"), "".join(f"panel_config panel.cfg Window{w:02d}\n" for w in range(3, 13)))
    write(os.path.join(big, "fits_nowhere.scenario"),
          "".join(f"panel_config panel.cfg Window{w:02d}\n" for w in [3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2]))
    return [
        ("check: 1,000 gauge lines, 20,000 files", ["check", "--gauges", "@G@", os.path.join(folder, "panel.cfg")], 1),
        ("check: gauge999 in 1,000 windows (60 KB)", ["check", "--gauges", "@G@", os.path.join(work, "gaps", "panel.cfg")], 1),
        ("ten panel_config lines of 1 MiB", ["--gauges", "@G@", os.path.join(big, "ten.scenario")], 0),
        ("a window that fits nowhere, line 12", ["--gauges", "@G@", os.path.join(big, "fits_nowhere.scenario")], 2),
    ]


cases = make_files()
rows = []
for name, args, code in cases:
    for build, command, gauges in (("native", [native], native_gauges), ("Windows (Wine)", windows, windows_gauges)):
        took, result = best_of_three(command + [gauges if a == "@G@" else a for a in args])
        if result.returncode != code:
            print(f"config_time: {build}, {name}: exit {result.returncode}, not {code}:\n"
                  f"{result.stdout.decode(errors='replace')[-2000:]}{result.stderr.decode(errors='replace')[-2000:]}",
                  file=sys.stderr)
            sys.exit(1)
        lines = result.stdout.count(b"\n")
        rows.append(f"| {name} | {build} | {took:.3f} | {lines} | {len(result.stdout)} |")
with open(os.path.join(out_dir, "config_time.md"), "w") as out:
    out.write(f"# Large panel configurations, {time.strftime('%Y-%m-%d %H:%M', time.gmtime())} UTC\n\n")
    out.write("Best of three, wall-clock of the whole run (under Wine with Wine's start).\n\n")
    out.write("| configuration | build | run (s) | lines | bytes |\n|---|---|---|---|---|\n")
    out.write("\n".join(rows) + "\n")
print(open(os.path.join(out_dir, "config_time.md")).read())
