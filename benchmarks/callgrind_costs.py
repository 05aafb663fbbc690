"""Self costs (instructions) of a callgrind output file, grouped by who ran them.

Groups: "gauge" (code of the shipped module: callgrind finds no object file for it, "???"),
"least" (functions named least_*), "directsound" (ds_*), "host" (host_*, the panel services),
"windows" (win_*) and "other" (the benchmark's own code, the C library). Needs the output written
with --compress-strings=no and --compress-pos=no.
"""
import re

GROUP_PREFIXES = (("least_", "least"), ("ds_", "directsound"), ("host_", "host"), ("win_", "windows"))


def group_of(obj, fn):
    if obj == "???":
        return "gauge"
    for prefix, group in GROUP_PREFIXES:
        if fn.startswith(prefix):
            return group
    return "other"


def self_costs(path):
    """Returns ({group: instructions}, summary total). Raises ValueError on a file it cannot read."""
    costs = {}
    obj = fn = None
    call_cost_follows = False
    summary = None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("ob="):
                obj = line[3:]
            elif line.startswith("fn="):
                fn = line[3:]
            elif line.startswith("calls="):
                call_cost_follows = True
            elif line.startswith("summary:"):
                summary = int(line.split()[1])
            elif re.match(r"^[0-9+\-*]", line):
                fields = line.split()
                if call_cost_follows:
                    call_cost_follows = False  # inclusive cost of a call: counted in the callee
                    continue
                if fn is None or len(fields) < 2:
                    continue
                group = group_of(obj, fn)
                costs[group] = costs.get(group, 0) + int(fields[1])
    if summary is None:
        raise ValueError(f"{path}: no summary line (callgrind did not finish)")
    if sum(costs.values()) != summary:
        raise ValueError(f"{path}: self costs add up to {sum(costs.values())}, the summary says {summary}")
    return costs, summary
