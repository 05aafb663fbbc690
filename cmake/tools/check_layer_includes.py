#!/usr/bin/env python3
"""The include lines of panel_host/ against its layer order.

Each folder of panel_host/ is a layer; a file may include its own layer's headers and those of the layers
below it, never one above it nor one beside it (two folders of one rank). No two files include each other,
and none includes a gauge's own header (--gauges: what the bench shares with a gauge is in gauge_frame/).
An include is read as the compiler finds it: "panel_host/LAYER/x.h" (or <...>) from the top of the clone,
and a relative one ("../x.h", a bare "x.h") from the including file's folder, where the compiler looks
first. A relative include that reaches another layer's folder, or a gauge's, is itself a finding: a
layer's includes name the layer they take from.
main.cpp is the program, the top layer. Every finding is printed as FILE:LINE with the two layers; the exit
status is 1 with a finding, 0 without. --count prints the includes between folders instead and exits 0.

    check_layer_includes.py PANEL_HOST_DIR "text;input;os;host;output,check;..." [--gauges "lumatog;ombrix"] [--count]
                            [--stamp FILE]
"""
import os
import re
import sys

INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
PROGRAM = "program"


def layer_ranks(order):
    ranks = {}
    for rank, group in enumerate(order.split(";")):
        for folder in group.split(","):
            ranks[folder.strip()] = rank
    ranks[PROGRAM] = len(ranks) + 1
    return ranks


def source_files(root):
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root).replace(os.sep, "/")


def layer_of(relative):
    return relative.split("/")[0] if "/" in relative else PROGRAM


def include_lines(root):
    """(file, line number, the name as written, whether written in quotes) for each include line."""
    for relative in source_files(root):
        with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE_LINE.match(line)
                if match:
                    yield relative, number, match.group(1) or match.group(2), match.group(1) is not None


def resolved(root, relative, name, quoted):
    """Where an include lands, and whether it was written relatively: ("panel_host", "LAYER/x.h", ...),
    ("top", "FOLDER/x.h", ...) for another folder of the clone, or None for a system header. A quoted
    name is looked for beside the including file first, as the compiler does."""
    if quoted:
        beside = os.path.normpath(os.path.join(os.path.dirname(relative), name)).replace(os.sep, "/")
        if os.path.isfile(os.path.join(root, beside)):
            return ("top", beside[3:], True) if beside.startswith("../") else ("panel_host", beside, True)
    if name.startswith("panel_host/"):
        return "panel_host", name[len("panel_host/"):], False
    if "/" in name:
        return "top", name, False
    return None


def includes(root):
    """(file, line number, included file within panel_host/, written relatively) for each include of a
    panel_host/ file that lands in panel_host/."""
    for relative, number, name, quoted in include_lines(root):
        where = resolved(root, relative, name, quoted)
        if where is not None and where[0] == "panel_host":
            yield relative, number, where[1], where[2]


def gauge_includes(root, gauges):
    found = []
    for relative, number, name, quoted in include_lines(root):
        where = resolved(root, relative, name, quoted)
        if where is not None and where[0] == "top" and where[1].split("/")[0] in gauges:
            found.append("panel_host/%s:%d: includes the gauge %s's own header %s" %
                         (relative, number, where[1].split("/")[0], name))
    return found


def findings(root, ranks, gauges):
    found = gauge_includes(root, gauges)
    edges = set()
    for relative, number, target, written_relatively in includes(root):
        edges.add((relative, target))
        source_layer, target_layer = layer_of(relative), layer_of(target)
        place = "panel_host/%s:%d" % (relative, number)
        if written_relatively and source_layer != target_layer:
            found.append("%s: includes panel_host/%s by a relative name, from the layer %s into the layer %s "
                         "(write \"panel_host/%s\")" % (place, target, source_layer, target_layer, target))
        if source_layer not in ranks:
            found.append("%s: the folder %s is in no layer of the order" % (place, source_layer))
        elif target_layer not in ranks:
            found.append("%s: includes %s, whose folder is in no layer of the order" % (place, target))
        elif source_layer != target_layer and ranks[target_layer] >= ranks[source_layer]:
            where = "above" if ranks[target_layer] > ranks[source_layer] else "beside"
            found.append("%s: the layer %s includes %s from the layer %s, %s it" %
                         (place, source_layer, target, target_layer, where))
    for first, second in sorted(edges):
        if first < second and (second, first) in edges:
            found.append("panel_host/%s and panel_host/%s include each other" % (first, second))
    return found


def count(root, ranks):
    lines, pairs, upward_lines, upward_pairs = 0, set(), 0, set()
    for relative, _, target, _ in includes(root):
        source_layer, target_layer = layer_of(relative), layer_of(target)
        if source_layer == target_layer:
            continue
        lines += 1
        pairs.add((source_layer, target_layer))
        if ranks.get(target_layer, 0) >= ranks.get(source_layer, 0):
            upward_lines += 1
            upward_pairs.add((source_layer, target_layer))
    print("include lines between folders: %d, of them up or sideways: %d" % (lines, upward_lines))
    print("folder-to-folder dependencies: %d, of them up or sideways: %d %s" %
          (len(pairs), len(upward_pairs), sorted(upward_pairs)))


def main(argv):
    root, order = argv[1], argv[2]
    ranks = layer_ranks(order)
    if "--count" in argv:
        count(root, ranks)
        return 0
    gauges = argv[argv.index("--gauges") + 1].split(";") if "--gauges" in argv else []
    found = findings(root, ranks, gauges)
    for line in found:
        print(line, file=sys.stderr)
    if found:
        print("panel_host's layers, lowest first: %s" % order.replace(";", ", "), file=sys.stderr)
        return 1
    if "--stamp" in argv:
        with open(argv[argv.index("--stamp") + 1], "w", encoding="utf-8") as stamp:
            stamp.write("panel_host's includes follow its layers\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
