#!/usr/bin/env python3
"""Frames per second of the real game at 1024 x 768 with the default options, in one run: the
starting asteroid (the baseline), the same with three mirror planes drawn, then a ship of about a
million blocks (an asteroid that `shiptool asteroid` makes at size 400) with Automatic Budget off
and on. Throughout each run the view sweeps to and fro (the pointer moved by xdotool, as a player
looks around) by 20 degrees about the view the game starts with, which looks at the ship, so every
frame has a new picture to draw and the ship stays in it: a still view draws about one frame a
second, which says nothing about the drawing speed. The frames are counted through the heartbeat
file over the last seconds of each run, after the budget had time to settle.

Usage (under an X server, e.g. scripts/xvfb-run-private):
  bench/frame_rate.py --binary build/bench/quorvaneship --shiptool build/bench/shiptool --source .
"""

import argparse
import os
import shutil
import subprocess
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


# The pointer's step and the pause between steps: 4 pixels at the default mouse sensitivity of
# 0.05 degrees a pixel every 20 ms turn the view 10 degrees a second; the sweep turns back after
# TURN_STEPS steps (20 degrees), starting with half of them to the right.
TURN_PIXELS, TURN_PAUSE, TURN_STEPS = 4, 0.02, 100


def start_turning(seconds):
    """One xdotool process that sweeps the view to and fro for the given seconds (one chained
    command, so no process is started per step)."""
    steps = int(seconds / TURN_PAUSE) + 1
    chain = []
    for step in range(steps):
        right = ((step + TURN_STEPS // 2) // TURN_STEPS) % 2 == 0
        dx = TURN_PIXELS if right else -TURN_PIXELS
        chain += ["mousemove_relative", "--", str(dx), "0", "sleep", str(TURN_PAUSE)]
    return subprocess.Popen(["xdotool"] + chain, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def measure(args, name, automatic, ship, mirror=False):
    game = harness.Game(args, name)
    with open(os.path.join(game.dir, "config", "text", "options"), "w") as f:
        f.write(OPTIONS % automatic)
    if mirror:
        # A plane on each axis through the starting asteroid, drawn in every frame.
        with open(os.path.join(game.dir, "saves", "Default.mirror"), "w") as f:
            f.write("mirror planes 1\nx 5000 odd\ny 5000 even\nz 4999 odd\n")
    if ship:
        shutil.copy(ship, os.path.join(game.dir, "saves", "Default.sts"))
    heartbeat = os.path.join(game.dir, "heartbeat")
    game.launch({"QUORVANE_HEARTBEAT": heartbeat})
    turning = start_turning(args.settle + args.seconds + 5)
    try:
        time.sleep(args.settle)
        first, start = frames(heartbeat), time.time()
        time.sleep(args.seconds)
        rate = (frames(heartbeat) - first) / (time.time() - start)
        if args.keep:
            game.screenshot(name)
    finally:
        turning.kill()
        turning.wait()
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
    parser.add_argument("--keep", action="store_true",
                        help="keep the runs' folders (with a screenshot at the end of each)")
    parser.add_argument("--ship", help="a ship to measure instead of a new asteroid (the generator is seeded "
                        "by the clock, so runs to be compared should share one)")
    parser.add_argument("--only", choices=("asteroid", "big"), help="measure only one of the scenes")
    args = parser.parse_args()
    args.artefacts = tempfile.mkdtemp(prefix="quorvane-fps-")
    ship = os.path.join(args.artefacts, "Big.sts")
    if args.ship:
        shutil.copy(args.ship, ship)
        made = harness.subprocess.run([os.path.abspath(args.shiptool), "stats", ship],
                                      cwd=args.source, capture_output=True, text=True)
    else:
        made = harness.subprocess.run([os.path.abspath(args.shiptool), "asteroid", ship, str(args.size)],
                                      cwd=args.source, capture_output=True, text=True)
    if made.returncode != 0:
        sys.exit("shiptool failed: " + made.stderr)
    blocks = [line for line in made.stdout.splitlines() if line.startswith("blocks:")][0]
    base = float("nan")
    if args.only != "big":
        base = measure(args, "asteroid", 1, None)
        print("starting asteroid, Automatic Budget on: %.1f frames per second" % base, flush=True)
    if args.only is None:
        mirrored = measure(args, "asteroid_mirror", 1, None, mirror=True)
        print("starting asteroid with three mirror planes: %.1f frames per second, %.0f %% of it without"
              % (mirrored, 100 * mirrored / base if base else float("nan")), flush=True)
    for automatic in (0, 1) if args.only != "asteroid" else ():
        rate = measure(args, "big_%d" % automatic, automatic, ship)
        print("ship of %s, Automatic Budget %s: %.1f frames per second, %.0f %% of the starting asteroid's"
              % (blocks, "on" if automatic else "off", rate, 100 * rate / base if base else float("nan")),
              flush=True)
    if args.keep:
        print("runs kept in " + args.artefacts)
    else:
        shutil.rmtree(args.artefacts, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
