"""Wall-clock timing of a whole run of a command, for the benchmarks that time the bench."""
import subprocess
import time


def best_of_three(command):
    """The shortest of three runs of `command`, in seconds, and the last run's result."""
    best, result = None, None
    for _ in range(3):
        start = time.perf_counter()
        result = subprocess.run(command, capture_output=True)
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    return best, result
