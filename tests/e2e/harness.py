#!/usr/bin/env python3
"""End-to-end driver: runs the real quorvaneship binary as a player would.

Each scenario gets a fresh working directory holding the game's config/ (the text files copied, so
the game may write its options there; everything else linked) and an empty saves/. The game runs
on the X server named by DISPLAY (scripts/xvfb-run-private starts a private one per test), its
window is found and focused with xdotool, and screenshots, errors.txt and the console are kept as
artefacts in the scenario's directory under the build tree.

Usage: harness.py SCENARIO --binary PATH --shiptool PATH --source DIR --artefacts DIR
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

WINDOW_NAME = "^QuorvaneShip$"

# Keeps GL frames quick under Mesa's software renderer.
TEST_OPTIONS = """ScreenWidth 800
ScreenHeight 600
MaxVoxels 20000
Tutorial 0
SwitchToFloat 1
SwitchToChar 1
SwitchToControls 1
End 1
"""


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Game:
    """One working directory and, at a time, one running game in it."""

    def __init__(self, args, name):
        self.binary = os.path.abspath(args.binary)
        self.source = os.path.abspath(args.source)
        self.shiptool_path = os.path.abspath(args.shiptool)
        self.dir = os.path.join(os.path.abspath(args.artefacts), name)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(os.path.join(self.dir, "saves"))
        config = os.path.join(self.dir, "config")
        os.makedirs(config)
        for entry in os.listdir(os.path.join(self.source, "config")):
            path = os.path.join(self.source, "config", entry)
            if entry == "text":
                shutil.copytree(path, os.path.join(config, entry),
                                ignore=shutil.ignore_patterns("options"))
            else:
                os.symlink(path, os.path.join(config, entry))
        with open(os.path.join(config, "text", "options"), "w") as f:
            f.write(TEST_OPTIONS)
        self.process = None
        self.runs = 0
        self.window = None

    def start(self, env_extra=None):
        self.runs += 1
        env = dict(os.environ)
        env.setdefault("MESA_SHADER_CACHE_DISABLE", "true")
        env.setdefault("ALSOFT_DRIVERS", "null")
        env.update(env_extra or {})
        self.console_path = os.path.join(self.dir, "console-%d.txt" % self.runs)
        self.console = open(self.console_path, "w")
        self.process = subprocess.Popen([self.binary], cwd=self.dir, env=env,
                                        stdout=self.console, stderr=subprocess.STDOUT)
        self.window = None

    def find_window(self, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            check(self.process.poll() is None,
                  "the game ended before its window appeared:\n" + self.log())
            result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", WINDOW_NAME],
                                    capture_output=True, text=True)
            ids = result.stdout.split()
            if ids:
                self.window = ids[0]
                subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=False)
                return self.window
            time.sleep(0.2)
        raise Failure("no window named QuorvaneShip appeared within %d s" % timeout)

    def wait_for_log(self, text, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if text in self.log():
                return
            check(self.process.poll() is None, "the game ended before logging %r:\n%s" % (text, self.log()))
            time.sleep(0.1)
        raise Failure("%r did not appear in errors.txt within %d s:\n%s" % (text, timeout, self.log()))

    def stop(self, sig=signal.SIGTERM, timeout=20):
        self.process.send_signal(sig)
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure("the game did not end within %d s of signal %d" % (timeout, sig))
        self.console.close()
        return status

    def log(self):
        try:
            with open(os.path.join(self.dir, "errors.txt")) as f:
                return f.read()
        except OSError:
            return ""

    def screenshot(self, name):
        path = os.path.join(self.dir, name + ".png")
        subprocess.run(["import", "-window", "root", "PNG24:" + path], check=True)
        return path

    def shiptool(self, *arguments):
        return subprocess.run([self.shiptool_path] + list(arguments),
                              cwd=self.dir, capture_output=True, text=True)


def lit_pixels(path, width, height, brightness=60):
    """Pixels of the game's window area (top-left width x height) brighter than the star field."""
    result = subprocess.run(["convert", path, "-crop", "%dx%d+0+0" % (width, height), "+repage",
                             "-colorspace", "Gray", "-threshold", "%d" % brightness, "-format",
                             "%[fx:mean*w*h]", "info:"], capture_output=True, text=True)
    check(result.returncode == 0, "could not measure " + path + ": " + result.stderr)
    return int(float(result.stdout.strip() or 0))


def log_order(log, lines):
    """Checks that every line appears in the log, in this order."""
    pos = 0
    for line in lines:
        found = log.find(line, pos)
        check(found >= 0, "%r missing (or out of order) in errors.txt:\n%s" % (line, log))
        pos = found + len(line)


def stats(game, path):
    result = game.shiptool("stats", path)
    check(result.returncode == 0, "shiptool stats failed: " + result.stdout + result.stderr)
    return dict(line.split(": ", 1) for line in result.stdout.splitlines() if ": " in line)


def scenario_first_start(args):
    game = Game(args, "first_start")
    game.start()
    game.find_window()
    game.wait_for_log("Starting ")
    time.sleep(4)
    shot = game.screenshot("asteroid")
    log = game.log()
    check(log.startswith("info: Error System Initialized \ninfo: Version Bleeding Edge \n"),
          "the log does not begin with the system line and the version:\n" + log)
    log_order(log, ["info: Number of Cores:", "info: Generating asteroid for player \n", "Starting "])
    lit = lit_pixels(shot, 800, 600)
    check(lit > 2000, "the first frame shows no lit asteroid (%d bright pixels); see %s" % (lit, shot))
    check(game.stop() == 0, "exit status was not 0")


def scenario_sigterm_saves(args):
    game = Game(args, "sigterm_saves")
    game.start()
    game.find_window()
    game.wait_for_log("Starting ")
    time.sleep(2)
    started = time.time()
    status = game.stop(signal.SIGTERM, timeout=10)
    check(status == 0, "exit status %r after SIGTERM" % status)
    check(time.time() - started < 10, "the game took too long to end")
    log = game.log()
    check("*ERR:" not in log, "an error line was logged:\n" + log)
    save = os.path.join(game.dir, "saves", "Default.sts")
    check(os.path.exists(save), "saves/Default.sts was not written")
    values = stats(game, "saves/Default.sts")
    check(int(values.get("blocks", "0")) > 0, "the saved ship has no blocks: %r" % values)


def scenario_second_start(args):
    game = Game(args, "second_start")
    game.start()
    game.find_window()
    game.wait_for_log("Starting ")
    time.sleep(2)
    check(game.stop() == 0, "first run: exit status was not 0")
    first = stats(game, "saves/Default.sts")
    game.start()
    game.find_window()
    game.wait_for_log("Starting ")
    time.sleep(4)
    shot = game.screenshot("loaded")
    log = game.log()
    check("Generating asteroid" not in log, "the second start generated a new asteroid:\n" + log)
    check(game.stop() == 0, "second run: exit status was not 0")
    second = stats(game, "saves/Default.sts")
    check(first == second, "the ship changed between runs: %r vs %r" % (first, second))
    lit = lit_pixels(shot, 800, 600)
    check(lit > 2000, "the loaded ship is not in view (%d bright pixels); see %s" % (lit, shot))


def scenario_schedules(args):
    for cores, start, exits in (("2", "Starting dual core threading system",
                                 ["Exiting Main Thread", "Exiting Thread 2/2"]),
                                ("4", "Starting quad core threading system",
                                 ["Exiting Main Thread", "Exiting Thread 2/4", "Exiting Thread 3/4",
                                  "Exiting Thread 4/4"])):
        game = Game(args, "schedule_%s" % cores)
        game.start({"QUORVANE_CORES": cores})
        game.find_window()
        game.wait_for_log(start)
        time.sleep(2)
        check(game.stop() == 0, "exit status was not 0 with %s cores" % cores)
        log = game.log()
        for line in exits:
            check("WARN: %s \n" % line in log, "%r missing with %s cores:\n%s" % (line, cores, log))


SCENARIOS = {name[len("scenario_"):]: f for name, f in globals().items() if name.startswith("scenario_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--binary", required=True)
    parser.add_argument("--shiptool", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--artefacts", required=True)
    args = parser.parse_args()
    try:
        SCENARIOS[args.scenario](args)
    except Failure as failure:
        print("FAILED:", failure)
        return 1
    print("passed:", args.scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
