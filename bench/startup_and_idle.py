#!/usr/bin/env python3
"""Start-up time and idle CPU use of the real game, measured with the end-to-end driver.

Start-up: from launch until a screenshot first shows the lit ship (the first drawn frame), compared
with the time until the window exists (the baseline measured in the same run). Idle CPU: the CPU
seconds each thread uses per wall-clock second while the player does nothing, in both schedules.

Usage (under an X server, e.g. scripts/xvfb-run-private):
  bench/startup_and_idle.py --binary build/bench/quorvaneship --source .
"""

import argparse
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402


def thread_cpu(pid):
    """CPU seconds per thread of a process, by thread name."""
    ticks = os.sysconf("SC_CLK_TCK")
    result = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        result[tid] = (int(fields[11]) + int(fields[12])) / ticks
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    args = parser.parse_args()
    args.shiptool = "/bin/true"
    args.artefacts = tempfile.mkdtemp(prefix="quorvane-bench-")
    for cores in ("2", "4"):
        game = harness.Game(args, "bench_%s" % cores)
        launched = time.time()
        game.start({"QUORVANE_CORES": cores})
        game.find_window()
        window = time.time() - launched
        first_frame = None
        while time.time() - launched < 60:
            if harness.lit_pixels(game.screenshot("frame"), 800, 600) > 2000:
                first_frame = time.time() - launched
                break
        time.sleep(2)
        before, t0 = thread_cpu(game.process.pid), time.time()
        time.sleep(args.idle_seconds)
        after, t1 = thread_cpu(game.process.pid), time.time()
        game.stop()
        per_thread = sorted(((after[t] - before.get(t, 0.0)) / (t1 - t0) for t in after), reverse=True)
        print("%s cores: window after %.2f s, first lit frame after %s s (ratio %.2f)" %
              (cores, window, "%.2f" % first_frame if first_frame else "never",
               (first_frame / window) if first_frame else float("nan")))
        print("  idle CPU per thread (CPU s per s): " + ", ".join("%.3f" % v for v in per_thread))
    return 0


if __name__ == "__main__":
    sys.exit(main())
