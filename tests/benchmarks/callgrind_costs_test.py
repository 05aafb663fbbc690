"""The benchmarks' reading of callgrind output: self costs grouped by who ran them, the inclusive cost
of calls left to the callee, and files that cannot be trusted refused."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "benchmarks"))
import callgrind_costs  # noqa: E402

# The shape that callgrind writes with --compress-strings=no --compress-pos=no: the gauge's code has
# no object file ("???"); a call line is followed by the call's inclusive cost.
FIXTURE = """version: 1
creator: callgrind-3.19.0
events: Ir
ob=/tmp/bench_shipped
fl=bench_shipped.cpp
fn=measured_call
10 3
cob=???
cfi=???
cfn=0x67901000
calls=1 0
10 60
ob=???
fl=???
fn=0x67901000
0 40
cob=/tmp/bench_shipped
cfi=stand_ins.cpp
cfn=host_element_list_update
calls=1 0
0 5
cfn=ds_buffer_play
calls=1 0
0 15
ob=/tmp/bench_shipped
fl=stand_ins.cpp
fn=host_element_list_update
1 5
fn=ds_buffer_play
2 15
fn=least_draw
3 4
summary: {summary}
totals: {summary}
"""


def write(text):
    handle, path = tempfile.mkstemp(suffix=".callgrind")
    with os.fdopen(handle, "w") as f:
        f.write(text)
    return path


class SelfCosts(unittest.TestCase):
    def setUp(self):
        self.paths = []

    def tearDown(self):
        for path in self.paths:
            os.remove(path)

    def costs_of(self, text):
        path = write(text)
        self.paths.append(path)
        return callgrind_costs.self_costs(path)

    def test_groups_each_function_by_who_ran_it(self):
        costs, summary = self.costs_of(FIXTURE.format(summary=67))
        self.assertEqual(summary, 67)
        self.assertEqual(costs, {"other": 3, "gauge": 40, "host": 5, "directsound": 15, "least": 4},
                         f"got {costs}")

    def test_refuses_a_file_without_summary(self):
        with self.assertRaisesRegex(ValueError, "no summary"):
            self.costs_of(FIXTURE.replace("summary: {summary}\ntotals: {summary}\n", ""))

    def test_refuses_self_costs_that_do_not_add_up(self):
        # A cost counted twice or lost (here the summary says more than the functions hold).
        with self.assertRaisesRegex(ValueError, "add up to 67, the summary says 70"):
            self.costs_of(FIXTURE.format(summary=70))


if __name__ == "__main__":
    unittest.main()
