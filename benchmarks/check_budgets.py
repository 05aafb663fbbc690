#!/usr/bin/env python3
"""Holds the shipped gauge modules to their instruction budgets: 1.1x the least, rounded up.

    check_budgets.py check HARNESS BUDGETS MODULE.gau...       measure, then compare
    check_budgets.py measure HARNESS OUT_DIR MODULE.gau...     the counts alone: OUT_DIR/shipped.tsv
                                                               and OUT_DIR/least.tsv
    check_budgets.py compare SHIPPED LEAST BUDGETS             tables of counts against the budgets

Every path of each module runs in the harness under callgrind, as ./run bench counts it: the
module's own instructions per run and the least gauge's, exact and the same on every run. BUDGETS
(benchmarks/budgets.tsv) holds one row a path: module, path, budget. A budget is the path's least
times 1.1, rounded up (the goal of every path), and a row with another figure fails, naming the
figure it should hold: the table follows the least, never the shipped count. The one way round that
rule is a row with a fourth field, the reason why the path stays above the goal: its budget may be
higher, and every run prints the path with its least, its goal and that reason. A path above its
budget fails, named with its count and its budget; so does a path that has no row or no least, and
a row of a measured module that names no path. Exit 0 when every path is within its budget, 1 when
one is not or a table is wrong, 2 for a wrong command line.
"""
import fractions
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure_shipped  # noqa: E402


class TableError(Exception):
    pass


COUNT = re.compile(r"[0-9]+(\.[0-9]+)?")


def read_table(path, reasons=None):
    """{(module, path): figure} from a file of "module<TAB>path<TAB>figure" rows; # starts a comment.
    With `reasons` (a dict), a row may carry a fourth field, kept there under its key."""
    rows = {}
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as error:
        raise TableError(f"{path}: {error.strerror}") from error
    widths = (3, 4) if reasons is not None else (3,)
    for number, line in enumerate(lines, 1):
        text = line.split("#", 1)[0].strip()
        if not text:
            continue
        fields = text.split("\t")
        if len(fields) not in widths or not all(fields):
            layout = "module, path, a figure and perhaps a reason" if reasons is not None else "module, path and a figure"
            raise TableError(f"{path}:{number}: a row is {layout}, tab-separated: {line!r}")
        module, name, figure = fields[:3]
        # A count is a whole number or a decimal fraction of one (a path that alternates between two
        # counts), read exactly; float() would take "nan", "inf" or "-1", which no count is.
        if not COUNT.fullmatch(figure):
            raise TableError(f"{path}:{number}: {figure!r} is not a count of instructions")
        value = fractions.Fraction(figure)
        if (module, name) in rows:
            raise TableError(f"{path}:{number}: a second row for {module} {name}")
        rows[(module, name)] = value
        if len(fields) == 4:
            reasons[(module, name)] = fields[3]
    return rows


def fmt(value):
    return measure_shipped.fmt(float(value))


def goal_of(least):
    """The budget that a path of this least gets: 1.1x, rounded up to a whole instruction."""
    return measure_shipped.goal_of(least)


def write_table(path, counts):
    with open(path, "w", encoding="utf-8") as f:
        f.write("# module\tpath\tinstructions per run\n")
        for (module, name), value in counts.items():
            f.write(f"{module}\t{name}\t{measure_shipped.fmt(value)}\n")


def measure(harness, modules):
    """Two tables {(module file name, path): instructions per run}: the shipped code's and the least's."""
    shipped, least = {}, {}
    with tempfile.TemporaryDirectory() as out_dir:
        for module in modules:
            paths = measure_shipped.run([harness, module, "paths"], f"{harness} {module} paths").split()
            for name in paths:
                key = (os.path.basename(module), name)
                shipped[key] = measure_shipped.measure(harness, module, name, "shipped", out_dir)["own"]
                least[key] = measure_shipped.measure(harness, module, name, "least", out_dir)["own"]
    return shipped, least


def compare(counts, leasts, budgets, reasons):
    """The lines that report each path, and the failures (empty when every path is within budget)."""
    report, failures = [], []
    for (module, name), count in counts.items():
        budget = budgets.get((module, name))
        least = leasts.get((module, name))
        if least is None:
            failures.append(f"{module} {name}: {fmt(count)} instructions and no least")
            continue
        goal = goal_of(least)
        reason = reasons.get((module, name))
        if budget is None:
            failures.append(f"{module} {name}: {fmt(count)} instructions and no budget row (its goal: {goal})")
            continue
        if reason is None and budget != goal:
            failures.append(f"{module} {name}: a budget of {fmt(budget)}, where 1.1x its least of {fmt(least)} "
                            f"rounded up is {goal}")
        elif reason is not None and budget <= goal:
            failures.append(f"{module} {name}: a budget of {fmt(budget)} with a reason, within its goal of {goal}: "
                            f"drop the reason and hold it to {goal}")
        if count > budget:
            failures.append(f"{module} {name}: {fmt(count)} instructions, over its budget of {fmt(budget)}")
            continue
        line = f"{module} {name}: {fmt(count)} instructions, budget {fmt(budget)} (least {fmt(least)})"
        if reason is not None:
            line += f"; above the goal of {goal}: {reason}"
        report.append(line)
    measured_modules = {module for module, _ in counts}
    for module, name in budgets:
        if module in measured_modules and (module, name) not in counts:
            failures.append(f"{module} {name}: a budget row for a path that the module does not have")
    return report, failures


def finish(counts, leasts, budgets_path):
    reasons = {}
    budgets = read_table(budgets_path, reasons)
    report, failures = compare(counts, leasts, budgets, reasons)
    for line in report:
        print(line)
    for line in failures:
        print(f"check_budgets: {line}", file=sys.stderr)
    if failures:
        print(f"check_budgets: {len(failures)} findings over {len(counts)} paths ({budgets_path})", file=sys.stderr)
        return 1
    above = sum(1 for key in counts if key in reasons)
    print(f"check_budgets: all {len(counts)} paths within their budgets"
          + (f", {above} of them above the goal of 1.1x the least (named above)" if above else ""))
    return 0


def main(argv):
    if len(argv) >= 4 and argv[0] == "check":
        return finish(*measure(argv[1], argv[3:]), argv[2])
    if len(argv) >= 4 and argv[0] == "measure":
        shipped, least = measure(argv[1], argv[3:])
        os.makedirs(argv[2], exist_ok=True)
        write_table(os.path.join(argv[2], "shipped.tsv"), shipped)
        write_table(os.path.join(argv[2], "least.tsv"), least)
        return 0
    if len(argv) == 4 and argv[0] == "compare":
        return finish(read_table(argv[1]), read_table(argv[2]), argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except (TableError, measure_shipped.MeasurementFailed) as error:
        print(f"check_budgets: {error}", file=sys.stderr)
        sys.exit(1)
