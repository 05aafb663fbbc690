#!/usr/bin/env python3
"""Counts the instructions of every path of each shipped gauge module against the least gauge, in
one run, and writes the table with where and how it was measured.

    measure_shipped.py HARNESS OUT_DIR MODULE.gau...

For each module and path, callgrind counts the path run REPEATS times twice: the module's own code
and the least gauge's. The gauge columns hold only the gauge's own instructions per run; what the
stand-ins of the host, Windows and DirectSound spent is counted apart. A measurement that fails
(the harness finds the path did not do its job, valgrind fails, the output is unreadable) stops the
run with the tool's own message and a non-zero exit.
"""
import datetime
import fractions
import math
import os
import platform
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import callgrind_costs  # noqa: E402

REPEATS = 100
GOAL = fractions.Fraction(11, 10)


def goal_of(least):
    """The most instructions a path of this least may take: 1.1x the least, rounded up to a whole
    instruction (a per-run figure is a whole count over REPEATS runs, read exactly)."""
    return math.ceil(fractions.Fraction(least).limit_denominator(REPEATS) * GOAL)

DESCRIPTIONS = {
    "update_23_bound": "update, all 23 flags bound",
    "update_none_bound": "update, no flag bound",
    "update_row_1": "update, decision row 1 (on-event owed and sent)",
    "update_row_2": "update, decision row 2 (on, nothing owed)",
    "update_row_2_lit": "update, decision row 2, lights lit (1.0) and synced",
    "update_row_3": "update, decision row 3 (unpowered: off-event)",
    "update_row_4": "update, decision row 4 (switch off: off-event)",
    "update_row_5": "update, decision row 5 (nav_on 2, off: off-event)",
    "update_row_6": "update, decision row 6 (nav_on 2, on: nothing)",
    "draw": "draw",
    "generate": "generate",
    "click_free_buffer": "click, one free buffer (sound starts)",
    "click_ring_full": "click, ring full (no sound)",
    "click_lost_buffer": "click, lost buffer (restored, rewritten, played)",
    "install_kill": "install + kill, DirectSound apart",
}


class MeasurementFailed(Exception):
    pass


def run(command, what):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise MeasurementFailed(f"{what} failed (exit {result.returncode}):\n{result.stderr.strip()}\n{result.stdout.strip()}")
    return result.stdout


def measure(harness, module, path, version, out_dir):
    out_file = os.path.join(out_dir, f"callgrind.{os.path.basename(module)}.{path}.{version}")
    command = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}", "--toggle-collect=measured_call",
               "--compress-strings=no", "--compress-pos=no", harness, module, path, version, str(REPEATS)]
    output = run(command, " ".join(command))
    allocations = re.search(r"allocations per run: ([0-9.e+-]+) heap blocks, ([0-9.e+-]+) sound buffers", output)
    if allocations is None:
        raise MeasurementFailed(f"{' '.join(command)} did not report its allocations:\n{output}")
    try:
        costs, _ = callgrind_costs.self_costs(out_file)
    except (OSError, ValueError) as error:
        raise MeasurementFailed(str(error)) from error
    own = costs.get("gauge" if version == "shipped" else "least", 0)
    if own == 0:
        raise MeasurementFailed(f"{out_file}: no instructions of the {version} gauge were counted")
    per_run = {group: value / REPEATS for group, value in costs.items()}
    per_run["own"] = own / REPEATS
    per_run["blocks"] = float(allocations.group(1))
    per_run["buffers"] = float(allocations.group(2))
    return per_run


def first_line(command):
    try:
        return subprocess.run(command, capture_output=True, text=True).stdout.splitlines()[0]
    except (OSError, IndexError):
        return "(not found)"


def machine():
    model = "unknown processor"
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{platform.machine()}, {model}, {os.cpu_count()} cores, Linux {platform.release()}"


def commit():
    head = first_line(["git", "rev-parse", "--short=12", "HEAD"])
    dirty = subprocess.run(["git", "status", "--porcelain", "--untracked-files=no"], capture_output=True, text=True).stdout
    return head + (" with uncommitted changes" if dirty.strip() else "")


def fmt(value):
    return f"{value:,.1f}" if value != int(value) else f"{int(value):,}"


def allocation_text(figures):
    if figures["blocks"] == 0 and figures["buffers"] == 0:
        return "0"
    return f"{fmt(figures['blocks'])} blocks, {fmt(figures['buffers'])} buffers"


def above_goal_text(over_goal, paths):
    if not over_goal:
        return "none"
    return f"{len(over_goal)} of {paths} paths: " + ", ".join(over_goal)


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    harness, out_dir, modules = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(out_dir, exist_ok=True)
    plan = []
    for module in modules:
        kind = run([harness, module, "kind"], f"{harness} {module} kind").strip()
        for path in run([harness, module, "paths"], f"{harness} {module} paths").split():
            plan.append((module, kind, path))
    rows = []
    over_goal = []
    step = 0
    for module, kind, path in plan:
        figures = {}
        for version in ("shipped", "least"):
            step += 1
            print(f"[{step}/{2 * len(plan)}] {os.path.basename(module)} {path} {version}", file=sys.stderr, flush=True)
            figures[version] = measure(harness, module, path, version, out_dir)
        shipped, least = figures["shipped"], figures["least"]
        ratio = shipped["own"] / least["own"]
        if shipped["own"] > goal_of(least["own"]):
            over_goal.append(f"{os.path.basename(module)} {path} ({ratio:.2f}x)")
        rows.append(f"| {os.path.basename(module)} | {DESCRIPTIONS.get(path, path)} | {fmt(shipped['own'])} | "
                    f"{fmt(least['own'])} | {ratio:.2f} | {fmt(shipped.get('directsound', 0))} | "
                    f"{fmt(shipped.get('host', 0) + shipped.get('windows', 0))} | "
                    f"{allocation_text(shipped)} |")
    now = datetime.datetime.now(datetime.timezone.utc)
    sizes = ", ".join(f"{m} {os.path.getsize(m):,} bytes" for m in modules)
    lines = [
        f"# Instructions of the shipped gauge code, {now:%Y-%m-%d %H:%M} UTC",
        "",
        f"- commit of the benchmark: {commit()}",
        f"- machine: {machine()}",
        f"- gauges built by: {first_line(['i686-w64-mingw32-g++', '--version'])}",
        "- least gauge: written by hand for the product's instruction set (i586), benchmarks/shipped/least_paths.S",
        f"- harness built by: {first_line(['g++', '--version'])} (-m32)",
        f"- counted by: {first_line(['valgrind', '--version'])} callgrind, x86 (32-bit), {REPEATS} runs a path",
        f"- modules: {sizes}",
        "",
        "Per run of the path: the gauge's own instructions (the shipped module's bytes mapped as the",
        "Windows loader maps them), the least gauge's for the same job on the same stand-ins, their",
        "ratio, and, counted apart, what the shipped path spent inside DirectSound and inside the host's",
        "panel services and Windows calls, and the allocations of the shipped path (local-heap blocks and",
        "sound buffers per run, counted by the stand-ins).",
        "",
        "| module | path | shipped | least | ratio | DirectSound | host + Windows | allocations |",
        "|---|---|---|---|---|---|---|---|",
    ] + rows + [
        "",
        f"Goal: every path within 1.1x its least, rounded up. Above it: {above_goal_text(over_goal, len(plan))}.",
    ]
    text = "\n".join(lines) + "\n"
    print(text)
    stamped = os.path.join(out_dir, f"shipped-{now:%Y%m%d-%H%M%S}.md")
    for target in (stamped, os.path.join(out_dir, "shipped.md")):
        with open(target, "w", encoding="utf-8") as f:
            f.write(text)
    print(f"measure_shipped: table in {stamped} and {os.path.join(out_dir, 'shipped.md')}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except MeasurementFailed as error:
        print(f"measure_shipped: {error}", file=sys.stderr)
        sys.exit(1)
