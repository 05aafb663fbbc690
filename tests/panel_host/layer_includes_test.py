#!/usr/bin/python3
"""cmake/tools/check_layer_includes.py on trees written here: each wrong include is found at its file
and line, every one of them in one run, and a tree whose includes follow the layers is clean (exit 0
and the stamp written). Random trees of downward includes are clean, and one include added upward
in them is found where it was added."""
import os
import random
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "tools",
                     "check_layer_includes.py")
ORDER = "text;input;os;host;output,check;panel_config"


def write_tree(top, files):
    """files: path under the clone -> the lines of the file."""
    for path, lines in files.items():
        full = os.path.join(top, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write("".join(line + "\n" for line in lines))


def check(files, order=ORDER):
    """The exit code, the findings (one per line) and whether the stamp was written."""
    with tempfile.TemporaryDirectory() as top:
        write_tree(top, files)
        stamp = os.path.join(top, "layer_includes.ok")
        result = subprocess.run([sys.executable, CHECK, os.path.join(top, "panel_host"), order,
                                 "--gauges", "lumatog;ombrix", "--stamp", stamp],
                                capture_output=True, text=True)
        findings = [line for line in result.stderr.splitlines() if not line.startswith("panel_host's layers")]
        return result.returncode, findings, os.path.exists(stamp)


def include(path):
    return '#include "%s"' % path


# A tree that follows the layers: includes down, within a layer (by a full and by a bare name), of
# gauge_frame/ and of system headers.
CLEAN = {
    "panel_host/text/error_text.h": ["#pragma once", "#include <string>"],
    "panel_host/input/input_file.h": ["#pragma once", include("panel_host/text/error_text.h")],
    "panel_host/host/panel.h": ["#pragma once", include("gauge_frame/host_records.h"),
                                include("panel_host/input/input_file.h")],
    "panel_host/host/panel.cpp": [include("panel.h"), "#include <vector>"],
    "panel_host/output/png.h": ["#pragma once", include("panel_host/host/panel.h")],
    "panel_host/check/pe.h": ["#pragma once", "#  include <panel_host/host/panel.h>"],
    "panel_host/main.cpp": [include("panel_host/output/png.h"), include("panel_host/check/pe.h")],
    "gauge_frame/host_records.h": ["#pragma once"],
    "lumatog/nav_switch.h": ["#pragma once"],
}


class Cases(unittest.TestCase):
    def test_a_tree_that_follows_the_layers_is_clean(self):
        code, findings, stamped = check(CLEAN)
        self.assertEqual((code, findings, stamped), (0, [], True))

    def test_each_wrong_include_is_found_at_its_line(self):
        cases = [
            ("upward", {"panel_host/text/error_text.h": ["#pragma once", include("panel_host/host/panel.h")]},
             ["panel_host/text/error_text.h:2: the layer text includes host/panel.h from the layer host, above it"]),
            ("upward in angle brackets",
             {"panel_host/text/error_text.h": ["#pragma once", "#include <panel_host/output/png.h>"]},
             ["panel_host/text/error_text.h:2: the layer text includes output/png.h from the layer output, above it"]),
            ("sideways", {"panel_host/check/pe.h": ["#pragma once", include("panel_host/output/png.h")]},
             ["panel_host/check/pe.h:2: the layer check includes output/png.h from the layer output, beside it"]),
            ("a mutual pair",
             {"panel_host/host/lamps.h": ["#pragma once", include("panel_host/host/panel.h")],
              "panel_host/host/panel.h": ["#pragma once", include("panel_host/host/lamps.h")]},
             ["panel_host/host/lamps.h and panel_host/host/panel.h include each other"]),
            ("a mutual pair by bare names",
             {"panel_host/host/lamps.h": ["#pragma once", include("panel.h")],
              "panel_host/host/panel.h": ["#pragma once", include("lamps.h")]},
             ["panel_host/host/lamps.h and panel_host/host/panel.h include each other"]),
            ("a gauge's header", {"panel_host/host/panel.cpp": [include("panel.h"), include("lumatog/nav_switch.h")]},
             ["panel_host/host/panel.cpp:2: includes the gauge lumatog's own header lumatog/nav_switch.h"]),
            ("a gauge's header by a relative name",
             {"panel_host/host/panel.cpp": [include("panel.h"), include("../../lumatog/nav_switch.h")]},
             ["panel_host/host/panel.cpp:2: includes the gauge lumatog's own header ../../lumatog/nav_switch.h"]),
            ("upward by a relative name",
             {"panel_host/text/error_text.h": ["#pragma once", include("../host/panel.h")]},
             ['panel_host/text/error_text.h:2: includes panel_host/host/panel.h by a relative name, from the layer '
              'text into the layer host (write "panel_host/host/panel.h")',
              "panel_host/text/error_text.h:2: the layer text includes host/panel.h from the layer host, above it"]),
            ("downward by a relative name",
             {"panel_host/output/png.h": ["#pragma once", include("../host/panel.h")]},
             ['panel_host/output/png.h:2: includes panel_host/host/panel.h by a relative name, from the layer '
              'output into the layer host (write "panel_host/host/panel.h")']),
            ("a layer's folder named from the program without panel_host/",
             {"panel_host/main.cpp": [include("host/panel.h")]},
             ['panel_host/main.cpp:1: includes panel_host/host/panel.h by a relative name, from the layer '
              'program into the layer host (write "panel_host/host/panel.h")']),
            ("a folder in no layer", {"panel_host/extra/tool.h": ["#pragma once", include("panel_host/text/error_text.h")]},
             ["panel_host/extra/tool.h:2: the folder extra is in no layer of the order"]),
        ]
        for what, changes, wanted in cases:
            with self.subTest(what):
                files = dict(CLEAN)
                files.update(changes)
                code, findings, stamped = check(files)
                self.assertEqual(sorted(findings), sorted(wanted))
                self.assertEqual((code, stamped), (1, False))

    def test_every_finding_of_a_tree_is_told_in_one_run(self):
        files = dict(CLEAN)
        files["panel_host/text/error_text.h"] = ["#pragma once", include("panel_host/host/panel.h")]
        files["panel_host/check/pe.h"] = ["#pragma once", include("panel_host/output/png.h"),
                                          include("ombrix/master_switch.h")]
        files["ombrix/master_switch.h"] = ["#pragma once"]
        code, findings, _ = check(files)
        self.assertEqual(code, 1)
        self.assertEqual(sorted(f.split(":")[0] + ":" + f.split(":")[1] for f in findings),
                         ["panel_host/check/pe.h:2", "panel_host/check/pe.h:3", "panel_host/text/error_text.h:2"])


class RandomTrees(unittest.TestCase):
    LAYERS = ["text", "input", "os", "host", "output", "panel_config"]  # one rank each

    def tree(self, rng):
        files = {}
        names = [(layer, "f%d.h" % i) for layer in self.LAYERS for i in range(rng.randint(1, 3))]
        for index, (layer, name) in enumerate(names):
            # Only files listed before this one: within a layer that is no cycle.
            below = [n for n in names[:index] if self.LAYERS.index(n[0]) <= self.LAYERS.index(layer)]
            lines = ["#pragma once"] + [include("panel_host/%s/%s" % target)
                                        for target in rng.sample(below, min(len(below), rng.randint(0, 3)))]
            files["panel_host/%s/%s" % (layer, name)] = lines
        return files, names

    def test_downward_trees_are_clean_and_one_upward_include_is_found_where_it_was_added(self):
        for seed in range(40):
            rng = random.Random(seed)
            files, names = self.tree(rng)
            order = ";".join(self.LAYERS)
            with self.subTest(seed=seed, tree="downward"):
                self.assertEqual(check(files, order)[:2], (0, []))
            source = rng.choice([n for n in names if n[0] != self.LAYERS[-1]])
            target = rng.choice([n for n in names if self.LAYERS.index(n[0]) > self.LAYERS.index(source[0])])
            path = "panel_host/%s/%s" % source
            files[path] = files[path] + [include("panel_host/%s/%s" % target)]
            line = len(files[path])
            wanted = ["%s:%d: the layer %s includes %s/%s from the layer %s, above it" %
                      (path, line, source[0], target[0], target[1], target[0])]
            target_path = "panel_host/%s/%s" % target
            if include(path) in files[target_path]:  # the target already took the source's header
                wanted.append("%s and %s include each other" % tuple(sorted([path, target_path])))
            with self.subTest(seed=seed, tree="one upward"):
                code, findings, _ = check(files, order)
                self.assertEqual(code, 1)
                self.assertEqual(sorted(findings), sorted(wanted))


if __name__ == "__main__":
    unittest.main()
