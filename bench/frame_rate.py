#!/usr/bin/env python3
"""Frames per second of the real game at 1024 x 768 with the default options, in one run: the
starting asteroid (the baseline), then a ship of about a million blocks (an asteroid that
`shiptool asteroid` makes at size 400) with Automatic Budget off and on. The frames are counted
through the heartbeat file over the last seconds of each run, after the budget had time to settle.

Usage (under an X server, e.g. scripts/xvfb-run-private):
  bench/frame_rate.py --binary build/bench/quorvaneship --shiptool build/bench/shiptool --source .
"""

import argparse
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402

OPTIONS = "ScreenWidth 1024\nScreenHeight 768\nTutorial 0\nAutomaticBudget %d\n" \
          "SwitchToFloat 1\nSwitchToChar 1\nSwitchToControls 1\nEnd 1\n"


def frames(path):
    try:
        with open(path) as f:
            return int((f.read().split() or [0])[0])
    except (OSError, ValueError):
        return 0


def measure(args, name, automatic, ship):
    game = harness.Game(args, name)
    with open(os.path.join(game.dir, "config", "text", "options"), "w") as f:
        f.write(OPTIONS % automatic)
    if ship:
        shutil.copy(ship, os.path.join(game.dir, "saves", "Default.sts"))
    heartbeat = os.path.join(game.dir, "heartbeat")
    game.launch({"QUORVANE_HEARTBEAT": heartbeat})
    time.sleep(args.settle)
    first, start = frames(heartbeat), time.time()
    time.sleep(args.seconds)
    rate = (frames(heartbeat) - first) / (time.time() - start)
    game.stop()
    return rate


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--shiptool", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--size", type=int, default=400)
    parser.add_argument("--settle", type=float, default=20.0)
    parser.add_argument("--seconds", type=float, default=15.0)
    args = parser.parse_args()
    args.artefacts = tempfile.mkdtemp(prefix="quorvane-fps-")
    ship = os.path.join(args.artefacts, "Big.sts")
    made = harness.subprocess.run([os.path.abspath(args.shiptool), "asteroid", ship, str(args.size)],
                                  cwd=args.source, capture_output=True, text=True)
    if made.returncode != 0:
        sys.exit("shiptool asteroid failed: " + made.stderr)
    blocks = [line for line in made.stdout.splitlines() if line.startswith("blocks:")][0]
    base = measure(args, "asteroid", 1, None)
    print("starting asteroid, Automatic Budget on: %.1f frames per second" % base)
    for automatic in (0, 1):
        rate = measure(args, "big_%d" % automatic, automatic, ship)
        print("ship of %s, Automatic Budget %s: %.1f frames per second, %.0f %% of the starting asteroid's"
              % (blocks, "on" if automatic else "off", rate, 100 * rate / base if base else float("nan")))
    shutil.rmtree(args.artefacts, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
