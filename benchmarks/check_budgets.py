#!/usr/bin/env python3
"""Holds the shipped gauge modules to their instruction budgets.

    check_budgets.py check HARNESS BUDGETS MODULE.gau...   measure, then compare
    check_budgets.py measure HARNESS COUNTS MODULE.gau...  the counts alone, as a table
    check_budgets.py compare COUNTS BUDGETS                a table of counts against the budgets

Every path of each module runs in the harness under callgrind, as ./run bench counts it: the
module's own instructions per run, exact and the same on every run. BUDGETS (benchmarks/budgets.tsv)
holds one row a path: module, path, budget. A path above its budget fails, named with its count and
its budget; so does a path that has no row, and a row of a measured module that names no path (the
table follows the paths on purpose only). Exit 0 when every path is within its budget, 1 when one
is not or a table is wrong, 2 for a wrong command line.
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure_shipped  # noqa: E402


class TableError(Exception):
    pass


def read_table(path):
    """{(module, path): figure} from a file of "module<TAB>path<TAB>figure" rows; # starts a comment."""
    rows = {}
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as error:
        raise TableError(f"{path}: {error.strerror}") from error
    for number, line in enumerate(lines, 1):
        text = line.split("#", 1)[0].strip()
        if not text:
            continue
        fields = text.split("\t")
        if len(fields) != 3 or not all(fields):
            raise TableError(f"{path}:{number}: a row is module, path and a figure, tab-separated: {line!r}")
        module, name, figure = fields
        try:
            value = float(figure)
        except ValueError:
            raise TableError(f"{path}:{number}: {figure!r} is not a number") from None
        if value < 0 or value != value:
            raise TableError(f"{path}:{number}: {figure!r} is not a count of instructions")
        if (module, name) in rows:
            raise TableError(f"{path}:{number}: a second row for {module} {name}")
        rows[(module, name)] = value
    return rows


def write_table(path, counts):
    with open(path, "w", encoding="utf-8") as f:
        f.write("# module\tpath\tinstructions per run\n")
        for (module, name), value in counts.items():
            f.write(f"{module}\t{name}\t{measure_shipped.fmt(value)}\n")


def measure(harness, modules):
    """{(module file name, path): the shipped code's own instructions per run} of every path."""
    counts = {}
    with tempfile.TemporaryDirectory() as out_dir:
        for module in modules:
            paths = measure_shipped.run([harness, module, "paths"], f"{harness} {module} paths").split()
            for name in paths:
                figures = measure_shipped.measure(harness, module, name, "shipped", out_dir)
                counts[(os.path.basename(module), name)] = figures["own"]
    return counts


def compare(counts, budgets):
    """The lines that report each path, and the failures (empty when every path is within budget)."""
    report, failures = [], []
    for (module, name), count in counts.items():
        budget = budgets.get((module, name))
        if budget is None:
            failures.append(f"{module} {name}: {measure_shipped.fmt(count)} instructions and no budget row")
        elif count > budget:
            failures.append(f"{module} {name}: {measure_shipped.fmt(count)} instructions, over its budget of "
                            f"{measure_shipped.fmt(budget)}")
        else:
            slack = "" if count == budget else f" ({measure_shipped.fmt(budget - count)} below it: the budget can be lowered)"
            report.append(f"{module} {name}: {measure_shipped.fmt(count)} instructions, budget "
                          f"{measure_shipped.fmt(budget)}{slack}")
    measured_modules = {module for module, _ in counts}
    for module, name in budgets:
        if module in measured_modules and (module, name) not in counts:
            failures.append(f"{module} {name}: a budget row for a path that the module does not have")
    return report, failures


def finish(counts, budgets_path):
    budgets = read_table(budgets_path)
    report, failures = compare(counts, budgets)
    for line in report:
        print(line)
    for line in failures:
        print(f"check_budgets: {line}", file=sys.stderr)
    if failures:
        print(f"check_budgets: {len(failures)} of {len(counts)} paths fail their budgets ({budgets_path})",
              file=sys.stderr)
        return 1
    print(f"check_budgets: all {len(counts)} paths within their budgets")
    return 0


def main(argv):
    if len(argv) >= 4 and argv[0] == "check":
        return finish(measure(argv[1], argv[3:]), argv[2])
    if len(argv) >= 4 and argv[0] == "measure":
        write_table(argv[2], measure(argv[1], argv[3:]))
        return 0
    if len(argv) == 3 and argv[0] == "compare":
        return finish(read_table(argv[1]), argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except (TableError, measure_shipped.MeasurementFailed) as error:
        print(f"check_budgets: {error}", file=sys.stderr)
        sys.exit(1)
