#!/usr/bin/env python3
"""Plays the ThreadSanitizer build of the game with scripted input, once per thread schedule.

    tests/sanitizers/tsan_play.py --build build/tsan [--seconds 60]

Build first with `cmake --preset tsan && cmake --build --preset tsan -j12` (that also generates the
game's graphics and sounds into config/). The script runs itself under a private X server
(scripts/xvfb-run-private), then for the two-thread and the four-thread schedule (QUORVANE_CORES=2
and 4) starts the game in a fresh working directory under the build tree, drives it for the given
seconds with keys and the mouse (xdotool), ends it with SIGTERM and reads the reports TSan wrote.
It fails when any report was not suppressed by tests/sanitizers/tsan.supp, when TSan reported an
error of its own, or when the game did not end with status 0. Every run's directory (errors.txt,
the console, the TSan logs) is kept for a look afterwards.
"""

import argparse
import glob
import os
import random
import re
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

from harness import Failure, Game, Player, check, xdo  # noqa: E402

SUPPRESSIONS = os.path.join(HERE, "tsan.supp")
# Set in the environment of the copy of this script that runs under the private X server.
UNDER_XVFB = "QUORVANE_TSAN_PLAY_XVFB"
SCHEDULES = (("2", "Starting dual core threading system"),
             ("4", "Starting quad core threading system"))


class GameArgs:
    """The arguments the end-to-end harness's Game takes from its command line."""

    def __init__(self, build, artefacts):
        self.binary = os.path.join(build, "quorvaneship")
        self.shiptool = os.path.join(build, "shiptool")
        self.source = SOURCE
        self.artefacts = artefacts


def hold(player, key, seconds):
    player.hold(key, seconds)


def look(player, rng):
    for _ in range(rng.randint(2, 5)):
        player.turn(rng.randint(-120, 120), rng.randint(-60, 60))


def place(player, rng):
    for _ in range(rng.randint(1, 3)):
        player.click(1, 0.2)


def place_held(player, rng):
    player.press(1, rng.uniform(0.3, 0.8))


def remove(player, rng):
    player.click(3, 0.3)


def pick(player, rng):
    player.click(2, 0.3)


def wheel(player, rng):
    button = rng.choice((4, 5))
    for _ in range(rng.randint(1, 6)):
        player.click(button, 0.1)


def selection_screen(player, rng):
    """Q opens the selection screen; a look around on it and Q again closes it."""
    player.key("q", 0.8)
    xdo("mousemove", rng.randint(100, 700), rng.randint(100, 500))
    time.sleep(0.3)
    xdo("click", 5)
    time.sleep(0.3)
    player.key("q", 0.8)


def escape_menu(player, rng):
    """ESC opens the escape menu (the ship is saved) and closes it again."""
    player.key("Escape", 1.0)
    player.key("Escape", 0.8)


def function_keys(player, rng):
    # F1 and F3 switch the tutorial and the HUD: each is pressed twice to leave them as they were.
    # F9 dumps the aimed block; F12 relights the ship and empties its caches.
    key = rng.choice(("F1", "F3", "F9", "F12"))
    player.key(key, 0.4)
    if key in ("F1", "F3"):
        player.key(key, 0.4)


def root_window():
    result = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True)
    found = re.search(r"Window id: (0x[0-9a-f]+)", result.stdout)
    return found.group(1) if found else None


def focus_loss(player, rng):
    """The window loses the focus (the focus goes to the root window): the game drops into the
    escape menu by itself; focus back, and ESC closes the menu."""
    root = root_window()
    if not root:
        return
    xdo("windowfocus", root)
    time.sleep(1.0)
    xdo("windowfocus", "--sync", player.game.window)
    time.sleep(0.5)
    player.key("Escape", 0.8)


def chat(player, rng):
    """T opens the chat line; a word, a backspace held down, and enter closes it."""
    player.key("t", 0.3)
    for key in "hello":
        player.key(key, 0.05)
    player.hold("BackSpace", 0.5)
    player.key("Return", 0.3)


def edits(player, rng):
    """Building commands in the chat line (a box around the aimed block, set, then a paste), and
    left Ctrl + Z and Y: the commands change the ship while the parse draws the box."""
    for line in ("/pos1", "/pos2", "/copy", "/set id:1 id:2", "/paste"):
        player.key("t", 0.3)
        xdo("type", "--delay", "20", line)
        player.key("Return", 0.4)
    for key in rng.sample(("z", "z", "y", "c", "v"), 3):
        xdo("keydown", "ctrl", "key", key, "keyup", "ctrl")
        time.sleep(0.3)


def movement(player, rng):
    key = rng.choice(("w", "a", "s", "d", "z", "x"))
    hold(player, key, rng.uniform(0.1, 0.4))
    hold(player, "space", rng.uniform(0.4, 1.0))


ACTIONS = (movement, movement, look, place, place_held, remove, pick, wheel, selection_screen,
           escape_menu, function_keys, chat, edits, focus_loss)


def play(game, seconds, seed):
    """Scripted input for the given seconds; every action leaves the game in play mode."""
    rng = random.Random(seed)
    player = Player(game)
    deadline = time.time() + seconds
    done = 0
    # The first pass runs every action once, in order; then at random.
    for action in ACTIONS:
        if time.time() > deadline:
            break
        action(player, rng)
        done += 1
    while time.time() < deadline:
        check(game.process.poll() is None, "the game ended during play:\n" + game.log())
        rng.choice(ACTIONS)(player, rng)
        done += 1
    return done


def tsan_reports(directory):
    """The text of every TSan log the game wrote into its directory."""
    text = ""
    for path in sorted(glob.glob(os.path.join(directory, "tsan.*"))):
        with open(path, errors="replace") as f:
            text += f.read()
    return text


def summarise(text):
    """One line per distinct report: its kind and the first frames of the game's own code."""
    lines = []
    for report in text.split("==================")[1:]:
        if "WARNING: ThreadSanitizer" not in report and "ERROR: ThreadSanitizer" not in report:
            continue
        kind = re.search(r"(WARNING|ERROR): ThreadSanitizer: ([^\n]*)", report)
        summary = re.search(r"SUMMARY: ThreadSanitizer: ([^\n]*)", report)
        lines.append("%s | %s" % (kind.group(2).strip() if kind else "?",
                                  summary.group(1).strip() if summary else "?"))
    return lines


def run_schedule(args, cores, start_line):
    game = Game(GameArgs(args.build, args.artefacts), "tsan_%s_cores" % cores)
    options = ("suppressions=%s:halt_on_error=0:exitcode=66:log_path=%s:history_size=7:"
               "print_suppressions=1") % (
        args.suppressions, os.path.join(game.dir, "tsan"))
    started = time.time()
    game.start({"QUORVANE_CORES": cores, "ALSOFT_DRIVERS": "null", "TSAN_OPTIONS": options})
    game.find_window(timeout=180)
    game.wait_for_log(start_line, timeout=180)
    time.sleep(2)
    actions = play(game, args.seconds, int(cores))
    status = game.stop(signal.SIGTERM, timeout=120)
    played = time.time() - started
    text = tsan_reports(game.dir)
    warnings = text.count("WARNING: ThreadSanitizer")
    errors = text.count("ERROR: ThreadSanitizer")
    print("%s cores: %.0f s, %d input actions, exit status %d, %d TSan warnings, %d TSan errors"
          % (cores, played, actions, status, warnings, errors))
    for line in sorted(set(summarise(text))):
        print("  " + line)
    # With print_suppressions TSan lists how often each suppression matched.
    for match in re.findall(r"^\s*(\d+) (race:\S+)", text, re.M):
        print("  suppressed %s x%s" % (match[1], match[0]))
    # Error lines are reported, not failed on: F9 on an empty cell logs one by design.
    errors_logged = game.log().count("*ERR:")
    if errors_logged:
        print("  %d error lines in errors.txt" % errors_logged)
    print("  logs in " + game.dir)
    problems = []
    if warnings or errors:
        problems.append("%s cores: %d unsuppressed TSan reports" % (cores, warnings + errors))
    if status != 0:
        problems.append("%s cores: exit status %d%s" % (cores, status,
                                                       " (TSan found races)" if status == 66 else ""))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the tsan build directory")
    parser.add_argument("--seconds", type=float, default=60.0, help="play time per schedule")
    parser.add_argument("--artefacts", help="where the runs' directories go (default BUILD/tsan_play)")
    parser.add_argument("--suppressions", default=SUPPRESSIONS,
                        help="the suppressions file (default tests/sanitizers/tsan.supp)")
    parser.add_argument("--cores", choices=[c for c, _ in SCHEDULES], action="append",
                        help="run only this schedule (may be repeated; default both)")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.suppressions = os.path.abspath(args.suppressions)
    args.artefacts = os.path.abspath(args.artefacts or os.path.join(args.build, "tsan_play"))
    if os.environ.get(UNDER_XVFB) != "1":
        env = dict(os.environ, **{UNDER_XVFB: "1"})
        command = [os.path.join(SOURCE, "scripts", "xvfb-run-private"), sys.executable,
                   os.path.abspath(__file__)] + sys.argv[1:]
        return subprocess.call(command, env=env)
    for path in (os.path.join(args.build, "quorvaneship"), os.path.join(SOURCE, "config", "graphics"),
                 os.path.join(SOURCE, "config", "audio"), os.path.join(SOURCE, "config", "fonts")):
        if not os.path.exists(path):
            print("missing %s: build the tsan preset first (the fonts come from scripts/setup)" % path)
            return 2
    problems = []
    for cores, start_line in SCHEDULES:
        if args.cores and cores not in args.cores:
            continue
        try:
            problems += run_schedule(args, cores, start_line)
        except Failure as failure:
            problems.append("%s cores: %s" % (cores, failure))
    for problem in problems:
        print("FAILED:", problem)
    if not problems:
        print("passed: no unsuppressed ThreadSanitizer reports in either schedule")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
