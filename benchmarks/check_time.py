#!/usr/bin/python3
"""The time `panel_host check` takes on files whose tables ask for endless work, in both builds of
the bench: the native build (sanitized, as the tests run it) and the Windows build under Wine. The
goal: any file of up to 1 MB checked in under a second. Wall-clock of the whole run, best of three;
under Wine the whole run includes Wine's start, and an empty run (`--version`) is shown beside it.

    check_time.py OUT_DIR NATIVE_BENCH -- WINDOWS_BENCH_COMMAND...

Writes OUT_DIR/check_time.md; a check that does not end with 0 or 1 stops the run with exit 1.
"""
import os
import sys
import time

from wall_clock import best_of_three

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "panel_host"))
import crafted_modules  # noqa: E402

GOAL_SECONDS = 1.0
out_dir, native = sys.argv[1], sys.argv[2]
windows = sys.argv[sys.argv.index("--") + 1:]
files_dir = os.path.join(out_dir, "check_files")
os.makedirs(files_dir, exist_ok=True)
files = []
for name, make in crafted_modules.CRAFTED.items():
    path = os.path.join(files_dir, name + ".gau")
    with open(path, "wb") as out:
        out.write(make())
    files.append(path)
files += [os.path.join(ROOT, "dist", name) for name in ("lumatog.gau", "ombrix.gau")]


wine_start, _ = best_of_three(windows + ["--version"])
rows, over = [], []
for path in files:
    size = os.path.getsize(path)
    for build, command in (("native", [native]), ("Windows (Wine)", windows)):
        took, result = best_of_three(command + ["check", path])
        if result.returncode not in (0, 1):
            print(f"check_time: {build} check of {path} gave exit {result.returncode}:\n"
                  f"{result.stdout.decode(errors='replace')[-2000:]}{result.stderr.decode(errors='replace')[-2000:]}",
                  file=sys.stderr)
            sys.exit(1)
        lines = result.stdout.count(b"\n")
        if size <= 1 << 20 and took >= GOAL_SECONDS:
            over.append(f"{os.path.basename(path)} ({build})")
        rows.append(f"| {os.path.basename(path)} | {size} | {build} | {took:.3f} | {result.returncode} | {lines} |")

with open(os.path.join(out_dir, "check_time.md"), "w") as out:
    out.write(f"# `panel_host check` on crafted files, {time.strftime('%Y-%m-%d %H:%M', time.gmtime())} UTC\n\n")
    out.write(f"Best of three, wall-clock of the whole run (under Wine with Wine's start; an empty run, "
              f"`--version`, takes {wine_start:.3f} s). Goal: under {GOAL_SECONDS:.0f} s for any file of up to 1 MB.\n\n")
    out.write("| file | bytes | build | run (s) | exit | lines |\n|---|---|---|---|---|---|\n")
    out.write("\n".join(rows) + "\n")
    out.write("\nOver the goal: " + (", ".join(over) if over else "none") + "\n")
print(open(os.path.join(out_dir, "check_time.md")).read())
