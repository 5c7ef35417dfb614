#!/usr/bin/env python3
"""Start-up time and idle CPU use of the real game, measured with the end-to-end driver.

Start-up: from launch until a screenshot first shows the lit ship (the first drawn frame), compared
with the time until the window exists (the baseline measured in the same run). The frame is judged
with the HUD hidden (F3, pressed once the task loops start): the tool panel, the ship's name and
the crosshair alone are brighter than the threshold, so with them on a frame with a black ship would
pass. Hiding them leaves only the 3D view to judge, over the whole window, wherever the ship lies
(a region the HUD never covers would leave out the middle and the left of the view). A frame is
judged only when the HUD's ship name is absent from it; afterwards F3 shows the HUD again and the
name must appear, which shows that its absence meant the HUD was hidden. The judged screenshot is kept (its path is printed). Idle CPU: the CPU seconds
each thread uses per wall-clock second while the player does nothing (HUD shown), in both
schedules. With --baseline-binary (another build of the game, e.g. one that draws every frame)
the same is measured for it in the same run, and the main thread's idle CPU and the process's are
given as ratios of the two.

Usage (under an X server, e.g. scripts/xvfb-run-private):
  bench/startup_and_idle.py --binary build/bench/quorvaneship --source . \
      [--baseline-binary /path/to/other/quorvaneship]
"""

import argparse
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402


def thread_cpu(pid):
    """CPU seconds per thread of a process, by thread id."""
    ticks = os.sysconf("SC_CLK_TCK")
    result = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        result[tid] = (int(fields[11]) + int(fields[12])) / ticks
    return result


def hud_shown(path):
    """Whether a screenshot shows the HUD: the ship's name, in green terminal text at the top left,
    drawn whenever the HUD is on."""
    return harness.green_pixels(path, (0, 60, 240, 130)) > 40


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--baseline-binary", help="another build measured the same way in this run")
    args = parser.parse_args()
    args.shiptool = "/bin/true"
    args.artefacts = tempfile.mkdtemp(prefix="quorvane-bench-")
    builds = [("this build", args.binary)]
    if args.baseline_binary:
        builds.append(("baseline", args.baseline_binary))
    idle = {}
    for label, binary in builds:
        args.binary = binary
        print("%s: %s" % (label, binary))
        for cores in ("2", "4"):
            idle[(label, cores)] = measure(args, label, cores)
    if args.baseline_binary:
        for cores in ("2", "4"):
            (main_now, total_now), (main_base, total_base) = idle[("this build", cores)], idle[("baseline", cores)]
            print("%s cores idle: main thread %.3f vs %.3f CPU s/s (ratio %.3f), whole process %.3f vs %.3f "
                  "(ratio %.3f)" % (cores, main_now, main_base, main_now / max(main_base, 1e-9), total_now,
                                    total_base, total_now / max(total_base, 1e-9)))
    return 0


def measure(args, label, cores):
    """Start-up figures and idle CPU of one build in one schedule; returns the main thread's and
    the whole process's idle CPU seconds per second."""
    game = harness.Game(args, "bench_%s_%s" % (label.replace(" ", "_"), cores))
    launched = time.time()
    game.start({"QUORVANE_CORES": cores})
    game.find_window()
    window = time.time() - launched
    # F3 counts only once the player and the ship are set up (their set-up resets the HUD
    # state), which is before the task loops start; the loops build the lit scene.
    game.wait_for_log("Starting ")
    loops = time.time() - launched
    harness.xdo("key", "F3")
    pressed = time.time()
    first_frame, shot, lit = None, None, 0
    while time.time() - launched < 60:
        shot = game.screenshot("first_lit_frame")
        if hud_shown(shot):
            # F3 has not reached a drawn frame yet; this frame is not judged.
            if time.time() - pressed > 10:
                print("%s cores: the HUD still showed 10 s after F3" % cores)
                break
            continue
        lit = harness.lit_pixels(shot, 800, 600)
        if lit > 2000:
            first_frame = time.time() - launched
            break
    time.sleep(2)
    hidden = harness.lit_pixels(game.screenshot("hud_hidden"), 800, 600)
    harness.xdo("key", "F3")
    back = harness.wait_for_screen(game, "hud_shown", hud_shown, timeout=10)
    shown = harness.lit_pixels(back, 800, 600) if back else hidden
    if not back:
        print("%s cores: the ship's name did not appear on F3: its absence proves nothing" % cores)
        first_frame = None
    before, t0 = thread_cpu(game.process.pid), time.time()
    time.sleep(args.idle_seconds)
    after, t1 = thread_cpu(game.process.pid), time.time()
    game.stop()
    pid = game.process.pid
    rates = {t: (after[t] - before.get(t, 0.0)) / (t1 - t0) for t in after}
    per_thread = sorted(rates.values(), reverse=True)
    main_thread = rates.get(str(pid), 0.0)
    print("%s cores: window after %.2f s, task loops after %.2f s, first lit frame (HUD hidden) after %s s "
          "(ratio %.2f)" % (cores, window, loops, "%.2f" % first_frame if first_frame else "never",
           (first_frame / window) if first_frame else float("nan")))
    print("  judged %s: %d bright pixels of the 3D view; later %d with the HUD hidden, %d shown" %
          (shot, lit, hidden, shown))
    print("  idle CPU per thread (CPU s per s): " + ", ".join("%.3f" % v for v in per_thread))
    print("  idle CPU: main thread %.3f, whole process %.3f CPU s per s" % (main_thread, sum(per_thread)))
    return main_thread, sum(per_thread)


if __name__ == "__main__":
    sys.exit(main())
