#!/usr/bin/env python3
"""End-to-end driver: runs the real quorvaneship binary as a player would.

Each scenario gets a fresh working directory holding the game's config/ (the text files copied, so
the game may write its options there; everything else linked) and an empty saves/. The game runs
on the X server named by DISPLAY (scripts/xvfb-run-private starts a private one per test), its
window is found and focused with xdotool, and screenshots, errors.txt and the console are kept as
artefacts in the scenario's directory under the build tree.

Usage: harness.py SCENARIO --binary PATH --shiptool PATH --source DIR --artefacts DIR
                  [--count N] [--seconds S] [--seed N]
--count sets the rounds of the kills scenario (20 by default; 100 for the full run), --seconds the
length of the soak scenario (120 by default; 600 for the full run), --seed the random input (by
default one drawn from the clock and printed, so a failing run can be repeated).
Full-length runs, from a configured build tree (build/test):
  scripts/xvfb-run-private tests/e2e/harness.py soak --seconds 600 --binary build/test/quorvaneship \
      --shiptool build/test/shiptool --source . --artefacts build/test/tests/e2e-artefacts
  scripts/xvfb-run-private tests/e2e/harness.py kills --count 100 ... (the same paths)
"""

import argparse
import math
import os
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import threading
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

    # Every game started, so that a failed scenario leaves none running.
    started = []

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

    def start(self, env_extra=None, prefix=(), arguments=()):
        self.runs += 1
        env = dict(os.environ)
        env.setdefault("MESA_SHADER_CACHE_DISABLE", "true")
        env.setdefault("ALSOFT_DRIVERS", "null")
        env.update(env_extra or {})
        self.console_path = os.path.join(self.dir, "console-%d.txt" % self.runs)
        self.console = open(self.console_path, "w")
        self.process = subprocess.Popen(list(prefix) + [self.binary] + list(arguments), cwd=self.dir, env=env,
                                        stdout=self.console, stderr=subprocess.STDOUT)
        Game.started.append(self.process)
        self.window = None

    def launch(self, env_extra=None, prefix=(), arguments=(), other_windows=()):
        """Starts the game (its command line after prefix, with arguments) and returns once its
        window (none of other_windows, which other games hold) is focused and its task loops run."""
        self.start(env_extra, prefix, arguments)
        self.find_window(other_windows=other_windows)
        self.wait_for_log("Starting ")

    def find_window(self, timeout=60, other_windows=()):
        deadline = time.time() + timeout
        while time.time() < deadline:
            check(self.process.poll() is None,
                  "the game ended before its window appeared:\n" + self.log())
            result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", WINDOW_NAME],
                                    capture_output=True, text=True)
            ids = [i for i in result.stdout.split() if i not in other_windows]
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


def lit_pixels(path, width, height):
    """Pixels of the game's window area (top-left width x height) that show the lit ship rather
    than the star sky: after a 5 x 5 median (which removes the stars) warmer than the sky's blue
    dust (red above blue) and not dark."""
    result = subprocess.run(["convert", path, "-crop", "%dx%d+0+0" % (width, height), "+repage",
                             "-statistic", "Median", "5x5", "-fx", "r > b + 0.06 && r > 0.15", "-format",
                             "%[fx:mean*w*h]", "info:"], capture_output=True, text=True)
    check(result.returncode == 0, "could not measure " + path + ": " + result.stderr)
    return int(float(result.stdout.strip() or 0))


def wait_for_lit_frame(game, name, timeout=60, needed=2000):
    """Takes screenshots until one shows the lit ship (a loaded machine draws the first frames
    slowly); returns the last screenshot's path and its bright-pixel count."""
    deadline = time.time() + timeout
    while True:
        shot = game.screenshot(name)
        lit = lit_pixels(shot, 800, 600)
        if lit > needed or time.time() > deadline:
            return shot, lit
        time.sleep(1)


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
    game.launch()
    shot, lit = wait_for_lit_frame(game, "asteroid")
    log = game.log()
    check(log.startswith("info: Error System Initialized \ninfo: Version Bleeding Edge \n"),
          "the log does not begin with the system line and the version:\n" + log)
    log_order(log, ["info: Number of Cores:", "info: Generating asteroid for player \n", "Starting "])
    check(lit > 2000, "the first frame shows no lit asteroid (%d bright pixels); see %s" % (lit, shot))
    check(game.stop() == 0, "exit status was not 0")


def scenario_sigterm_saves(args):
    game = Game(args, "sigterm_saves")
    game.launch()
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
    game.launch()
    time.sleep(2)
    check(game.stop() == 0, "first run: exit status was not 0")
    first = stats(game, "saves/Default.sts")
    game.launch()
    shot, lit = wait_for_lit_frame(game, "loaded")
    log = game.log()
    check("Generating asteroid" not in log, "the second start generated a new asteroid:\n" + log)
    check(game.stop() == 0, "second run: exit status was not 0")
    second = stats(game, "saves/Default.sts")
    check(first == second, "the ship changed between runs: %r vs %r" % (first, second))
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


def xdo(*arguments):
    subprocess.run(["xdotool"] + [str(a) for a in arguments], check=True)


def alt_f4(game, timeout=20):
    """Quits with Alt+F4 and returns the exit status."""
    xdo("keydown", "alt", "key", "F4", "keyup", "alt")
    try:
        status = game.process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        game.process.kill()
        game.process.wait()
        raise Failure("Alt+F4 did not end the game within %d s" % timeout)
    game.console.close()
    return status


def console_text(game):
    with open(game.console_path) as f:
        return f.read()


def block_dumps(text):
    """The cells of the block dumps (F9, shiptool dump) in a console text, in order: a dict with
    the cell and its material, component, kind and rotation."""
    dumps, lines = [], text.splitlines()
    for i, line in enumerate(lines):
        parts = line.split(":")[0].replace(",", " ").split()
        if len(parts) == 3 and all(p[:-1].isdigit() and p[-1] in "xyz" for p in parts):
            values = None
            for following in lines[i + 1:i + 4]:
                fields = following.split()
                if len(fields) == 4 and all(f.isdigit() for f in fields):
                    values = [int(f) for f in fields]
                    break
            if values:
                dumps.append({"cell": tuple(int(p[:-1]) for p in parts), "material": values[0],
                              "component": values[1], "kind": values[2], "rotation": values[3]})
    return dumps


def component_ids(source):
    """Component table index -> id, from the catalogue (the first component line is index 1)."""
    ids, index = {}, 0
    with open(os.path.join(source, "config", "text", "components")) as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            index += 1
            ids[index] = int(line.split()[0])
    return ids


def dump_cell(game, cell):
    result = game.shiptool("dump", "saves/Default.sts", *[str(c) for c in cell])
    dumps = block_dumps(result.stdout)
    check(result.returncode == 0 and dumps, "shiptool dump %r failed: %s%s" % (cell, result.stdout, result.stderr))
    return dumps[0]


def distance(a, b):
    """Cell steps between two cells."""
    return sum(abs(x - y) for x, y in zip(a, b))


def adjacent(a, b):
    return distance(a, b) == 1


class Player:
    """Keys and the mouse of the focused game window (800 x 600 at the screen's corner)."""

    def __init__(self, game):
        self.game = game
        self.dumps = 0

    def hold(self, key, seconds):
        xdo("keydown", key)
        time.sleep(seconds)
        xdo("keyup", key)
        time.sleep(0.2)

    def click(self, button=1, pause=0.4):
        xdo("click", button)
        time.sleep(pause)

    def press(self, button, seconds):
        xdo("mousedown", button)
        time.sleep(seconds)
        xdo("mouseup", button)
        time.sleep(0.3)

    def key(self, key, pause=0.5):
        xdo("key", key)
        time.sleep(pause)

    def turn(self, dx, dy=0):
        xdo("mousemove_relative", "--", dx, dy)
        time.sleep(0.3)

    def gui_click(self, x, y):
        xdo("mousemove", x, y)
        time.sleep(0.2)
        xdo("click", 1)
        time.sleep(0.5)

    def inspect(self):
        """F9: the aimed block's dump on the console; returns it."""
        self.dumps += 1
        self.key("F9", 0.3)
        deadline = time.time() + 10
        while time.time() < deadline:
            self.game.console.flush()
            dumps = block_dumps(console_text(self.game))
            if len(dumps) >= self.dumps:
                return dumps[self.dumps - 1]
            time.sleep(0.2)
        raise Failure("F9 printed no block dump:\n" + console_text(self.game))


# Where the component selection screen puts its controls in the 800 x 600 window, with the Common
# group open: the group header, two of its members, and the rotation-style toggle.
COMMON_GROUP = (135, 183)
PIPE_BUTTON = (283, 236)
WIRE_BUTTON = (404, 253)
ROTATION_TOGGLE = (650, 459)
# The escape menu's quit button.
QUIT_BUTTON = (400, 469)
# The escape menu's options button, and on the graphics tab the right arrow of the field of view
# and the save button.
OPTIONS_BUTTON = (400, 218)
FOV_UP_ARROW = (527, 362)
SAVE_OPTIONS_BUTTON = (400, 488)
# The options screen's Controls tab, and on it the Invert Mouse toggle.
CONTROLS_TAB = (400, 115)
INVERT_MOUSE_TOGGLE = (190, 155)
# The options screen's Gameplay tab, and on it the left arrow of Inertial Dampening.
GAMEPLAY_TAB = (254, 115)
DAMPENING_DOWN_ARROW = (272, 195)
# The component selection screen's scroll bar: the column its knob moves in.
SCROLL_COLUMN = (77, 190, 90, 415)


def scenario_build(args):
    """A player builds on the asteroid: a row of blocks placed by clicks and by the held main
    button, one removed, rock picked and placed turned by the wheel, wires and pipes side by side;
    flies, relights with F12 and quits with Alt+F4. The save holds exactly those blocks."""
    game = Game(args, "build")
    ids = component_ids(game.source)
    game.launch()
    time.sleep(2)
    check(alt_f4(game) == 0, "first run: Alt+F4 did not end the game with status 0")
    start = int(stats(game, "saves/Default.sts")["blocks"])

    game.launch()
    time.sleep(3)
    before = game.screenshot("before")
    p = Player(game)
    p.hold("space", 1.0)
    # Back away from the ship to make room for the row, then brake with the Stop key.
    p.hold("s", 0.7)
    p.hold("space", 2.0)
    surface = p.inspect()

    # Each block goes into the cell in front of the aimed one, so the row grows towards the player
    # and its length is the number of cell steps its tip has moved. One block per click:
    for _ in range(3):
        p.click()
    clicked = p.inspect()
    check(distance(surface["cell"], clicked["cell"]) == 3,
          "three clicks did not make a row of three: %r -> %r" % (surface, clicked))
    # The button held for half a second: a block at once, then one every 0.2 s.
    p.press(1, 0.5)
    held = p.inspect()
    repeats = distance(clicked["cell"], held["cell"])
    check(2 <= repeats <= 5, "holding the button for 0.5 s placed %d blocks" % repeats)
    # The secondary button removes the tip.
    p.click(3)
    removed = p.inspect()
    check(distance(removed["cell"], held["cell"]) == 1, "the secondary button did not remove the tip")

    # Aim at the rock beside the row. A relative move that lands just as the game puts the
    # pointer back in the middle of the window can be lost, so turn again while the aim stays.
    for _ in range(3):
        p.turn(-100)
        p.turn(-100)
        rock = p.inspect()
        if rock["cell"] != removed["cell"]:
            break
    check(rock["cell"] != removed["cell"], "turning the view did not move the aim")
    # Manual orientation on the selection screen, then four wheel steps up: rotation 1 -> 2.
    p.key("q")
    p.gui_click(*COMMON_GROUP)
    p.gui_click(*ROTATION_TOGGLE)
    p.key("q")
    for _ in range(4):
        p.click(4, 0.15)
    # The middle button picks the rock into the hand (the hand keeps its orientation) and the main
    # button places it in front. Where the rock's front cell is taken or too near the player the
    # reticle is crossed out and nothing is placed: then aim a little further along.
    for _ in range(4):
        p.click(2)
        p.click(1)
        picked = p.inspect()
        if picked["cell"] != rock["cell"]:
            break
        # A lost relative move leaves the aim where it was: turn again until it moves.
        for _ in range(3):
            p.turn(-60)
            turned = p.inspect()
            if turned["cell"] != rock["cell"]:
                break
        rock = turned
    check(adjacent(picked["cell"], rock["cell"]),
          "no picked block could be placed in front of the aimed one: %r, %r" % (rock, picked))
    check(picked["material"] == rock["material"], "the picked rock was not placed: %r vs %r" % (picked, rock))
    check(picked["rotation"] == 2, "the wheel did not turn the held block to rotation 2: %r" % picked)

    # Two wires, then two pipes, each in front of the last.
    p.key("q")
    p.gui_click(*WIRE_BUTTON)
    p.key("q")
    p.click()
    wire1 = p.inspect()
    p.click()
    wire2 = p.inspect()
    p.key("q")
    p.gui_click(*PIPE_BUTTON)
    p.key("q")
    p.click()
    pipe1 = p.inspect()
    p.click()
    pipe2 = p.inspect()
    after = game.screenshot("after")

    # Thrust forward, then brake.
    p.hold("w", 0.3)
    p.hold("space", 1.5)
    game.screenshot("moved")
    p.key("F12")
    game.wait_for_log("info: Emptying Lighting and Graphics Cache \n")
    time.sleep(1)
    check(alt_f4(game) == 0, "Alt+F4 did not end the game with status 0")

    log = game.log()
    check("*ERR:" not in log, "an error line was logged:\n" + log)
    check("Unable to place block" not in log, "a placement failed:\n" + log)
    blocks = int(stats(game, "saves/Default.sts")["blocks"])
    expected = start + 3 + repeats - 1 + 1 + 2 + 2
    check(blocks == expected, "the save holds %d blocks, expected %d" % (blocks, expected))
    chain = [picked, wire1, wire2, pipe1, pipe2]
    for a, b in zip(chain, chain[1:]):
        check(adjacent(a["cell"], b["cell"]), "%r and %r are not side by side" % (a, b))
    saved = [dump_cell(game, block["cell"]) for block in chain]
    check(all(20 <= ids.get(b["component"], 0) <= 24 for b in saved[1:3]), "the wires were not saved: %r" % saved)
    check(all(40 <= ids.get(b["component"], 0) <= 46 for b in saved[3:5]), "the pipes were not saved: %r" % saved)
    changed = changed_pixels(before, after, 800, 600)
    check(changed > 5000, "the screenshots before and after building hardly differ (%d pixels)" % changed)


def next_log_line(game, before, prefix, timeout, what):
    """The newest line starting with prefix among those the game logged after its first `before`
    lines, once there is one; fails naming `what` after timeout seconds."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        new = [l for l in game.log().splitlines()[before:] if l.startswith(prefix)]
        if new:
            return new[-1].rstrip()
        time.sleep(0.2)
    raise Failure("%s was not answered within %d s:\n%s" % (what, timeout, game.log()))


def chat_command(game, p, line, answer_start, timeout=15):
    """Types a command in the chat line and presses enter; returns the answer the game logged."""
    before = len(game.log().splitlines())
    p.key("t", 0.3)
    xdo("type", "--delay", "40", line)
    time.sleep(0.2)
    p.key("Return", 0.3)
    prefix = "info: " + line + ": "
    answer = next_log_line(game, before, prefix, timeout, repr(line))[len(prefix):]
    check(answer.startswith(answer_start), "%s answered %r, expected %r..." % (line, answer, answer_start))
    return answer


def control_key(game, keys, answer_start, timeout=10):
    """Presses a key with left Ctrl (and left Shift when asked) held; returns the logged answer."""
    before = len(game.log().splitlines())
    shift = "shift" in keys
    xdo(*(["keydown", "ctrl"] + (["keydown", "shift"] if shift else []) + ["key", keys[-1]] +
          (["keyup", "shift"] if shift else []) + ["keyup", "ctrl"]))
    name = "Ctrl+" + "+".join(keys)
    answer = next_log_line(game, before, "info: /", timeout, name).split(": ", 2)[2]
    check(answer.startswith(answer_start), "%s answered %r, expected %r..." % (name, answer, answer_start))
    return answer


def scenario_commands(args):
    """Building commands typed in the chat line: a corner at the aimed block, then both by
    coordinates, a box set to steel plating; left Ctrl + Z undoes it, left Ctrl + Y redoes it,
    left Ctrl + left Shift + Z has nothing more to redo. The answers show above the chat line, the
    box is drawn while both corners are set, and the save holds the set box."""
    game = Game(args, "commands")
    game.launch()
    time.sleep(2)
    check(alt_f4(game) == 0, "first run: Alt+F4 did not end the game with status 0")
    start = int(stats(game, "saves/Default.sts")["blocks"])

    game.launch()
    time.sleep(3)
    p = Player(game)
    p.hold("space", 1.0)
    aimed = p.inspect()["cell"]
    quiet = game.screenshot("before")
    # The answer's row, just above the hotbar.
    message_row = (200, 433, 600, 463)
    before = green_pixels(quiet, message_row)
    corner = chat_command(game, p, "/pos1", "pos1 ")
    check(corner == "pos1 %d %d %d" % aimed, "/pos1 did not take the aimed block %r: %r" % (aimed, corner))
    answered = wait_for_screen(game, "answer", lambda shot: green_pixels(shot, message_row) > before + 30)
    check(answered is not None, "the answer is not shown above the chat line")
    # A 3 x 3 x 3 box beside the aimed block (the asteroid's lamp stays), away from the player.
    near = (aimed[0] + 1, aimed[1] + 1, aimed[2] - 1)
    far = (aimed[0] + 3, aimed[1] + 3, aimed[2] - 3)
    chat_command(game, p, "/pos1 %d %d %d" % near, "pos1 ")
    chat_command(game, p, "/pos2 %d %d %d" % far, "pos2 %d %d %d; box 3 x 3 x 3, 27 cells" % far)
    p.hold("space", 1.0)
    framed = wait_for_screen(game, "selection", lambda shot: changed_pixels(answered, shot, 800, 600) > 500)
    check(framed is not None, "the selection box is not drawn")
    placed = chat_command(game, p, "/set Steel HullPlating", "Placed ")
    p.hold("space", 1.5)
    built = wait_for_screen(game, "set", lambda shot: changed_pixels(framed, shot, 800, 600) > 2000)
    check(built is not None, "the set blocks are not drawn")
    chat_command(game, p, "/frob", "Unknown command")
    chat_command(game, p, "/set Steel", "Missing COMPONENT; usage: /set MATERIAL COMPONENT")

    check(control_key(game, ["z"], "Undone: ") == "Undone: " + placed[0].lower() + placed[1:],
          "Ctrl+Z did not undo the set")
    undone = wait_for_screen(game, "undone", lambda shot: changed_pixels(built, shot, 800, 600) > 2000)
    check(undone is not None, "the undone blocks are still drawn")
    control_key(game, ["z"], "Nothing to undo")
    control_key(game, ["y"], "Redone: ")
    control_key(game, ["shift", "z"], "Nothing to redo")
    time.sleep(1.5)
    game.screenshot("redone")
    check(alt_f4(game) == 0, "Alt+F4 did not end the game with status 0")

    log = game.log()
    check("*ERR:" not in log, "an error line was logged:\n" + log)
    ids = component_ids(game.source)
    low = [min(a, b) for a, b in zip(near, far)]
    for x in range(low[0], low[0] + 3):
        for y in range(low[1], low[1] + 3):
            for z in range(low[2], low[2] + 3):
                cell = dump_cell(game, (x, y, z))
                check(ids.get(cell["component"]) == 2 and cell["material"] == 1 and cell["rotation"] == 2,
                      "cell %r is not unturned steel plating after the redo: %r" % ((x, y, z), cell))
    blocks = int(stats(game, "saves/Default.sts")["blocks"])
    newly = int(placed.split()[1]) if placed.startswith("Placed ") else 0
    check(blocks == start + newly, "the save holds %d blocks, expected %d + %d" % (blocks, start, newly))


def scenario_mirror(args):
    """Symmetry with the keys: left Ctrl + 1 puts the x plane through the aimed block (the HUD lists
    it and the grid is drawn); after a step to the side a click places a block and its mirror copy,
    which the save holds; one left Ctrl + Z takes both back; left Ctrl + 0 removes the plane, and
    the planes file beside the save says so."""
    game = Game(args, "mirror")
    game.launch()
    time.sleep(2)
    check(alt_f4(game) == 0, "first run: Alt+F4 did not end the game with status 0")
    start = int(stats(game, "saves/Default.sts")["blocks"])

    game.launch()
    time.sleep(3)
    p = Player(game)
    p.hold("space", 1.0)
    p.hold("s", 0.4)
    p.hold("space", 2.0)
    aimed = p.inspect()["cell"]

    def step_aside(key, done):
        """Steps to the side (thrust, then brake) until the aimed block meets done; that block."""
        cell = aimed
        for _ in range(8):
            if done(cell):
                break
            p.hold(key, 0.25)
            p.hold("space", 1.2)
            cell = p.inspect()["cell"]
        check(done(cell), "stepping aside with %s did not move the aim as wanted: %r" % (key, cell))
        return cell

    # The plane through a block at the asteroid's +x side, so that copies of blocks placed on
    # the -x side land in free cells.
    aimed = step_aside("d", lambda cell: cell[0] > aimed[0])
    quiet = game.screenshot("before")
    hud_corner = (0, 0, 260, 140)
    control_key(game, ["1"], "The x plane is through %d; mirror planes: x %d" % (aimed[0], aimed[0]))
    with open(os.path.join(game.dir, "saves", "Default.mirror")) as f:
        check(f.read() == "mirror planes 1\nx %d odd\n" % aimed[0], "the planes file does not hold the plane")
    listed = wait_for_screen(game, "plane_listed",
                             lambda shot: green_pixels(shot, hud_corner) > green_pixels(quiet, hud_corner) + 40)
    check(listed is not None, "the HUD does not list the plane")
    plane = aimed[0]

    # Steps to the other side, so that the place cell is off the plane and the plane is seen slanted.
    aimed = step_aside("a", lambda cell: cell[0] <= plane - 2)
    aside = game.screenshot("aside")
    p.click()
    placed = p.inspect()["cell"]
    check(adjacent(placed, aimed), "the click placed no block in front of %r: %r" % (aimed, placed))
    image = (2 * plane - placed[0], placed[1], placed[2])
    p.hold("space", 1.0)
    mirrored = wait_for_screen(game, "mirrored", lambda shot: changed_pixels(aside, shot, 800, 600) > 800)
    check(mirrored is not None, "the placed block and its copy are not drawn")
    chat_command(game, p, "/save", "Saved")
    ids = component_ids(game.source)
    original, copy = dump_cell(game, placed), dump_cell(game, image)
    check(copy["component"] == original["component"] and copy["material"] == original["material"],
          "the save does not hold the mirror copy at %r: %r vs %r" % (image, copy, original))

    check(control_key(game, ["z"], "Undone: ") == "Undone: placed 2 blocks", "Ctrl+Z did not take back both blocks")
    undone = wait_for_screen(game, "undone", lambda shot: changed_pixels(mirrored, shot, 800, 600) > 800)
    check(undone is not None, "the undone blocks are still drawn")
    time.sleep(2)
    game.screenshot("undone_later")
    control_key(game, ["0"], "Every mirror plane removed")
    check(not os.path.exists(os.path.join(game.dir, "saves", "Default.mirror")), "the planes file was kept")
    check(alt_f4(game) == 0, "Alt+F4 did not end the game with status 0")

    log = game.log()
    check("*ERR:" not in log, "an error line was logged:\n" + log)
    blocks = int(stats(game, "saves/Default.sts")["blocks"])
    check(blocks == start, "the save holds %d blocks after the undo, expected %d" % (blocks, start))
    check(ids.get(original["component"]) is not None, "the placed block has no catalogue id: %r" % original)


def player_position(game):
    """The player's ship-relative position printed by the last F9 on the console."""
    found = re.findall(r"Player at (\S+) (\S+) (\S+)", console_text(game))
    check(found, "F9 printed no player position:\n" + console_text(game))
    return tuple(float(v) for v in found[-1])


def body_in_cell(position, cell, reach=0.0625):
    """Whether the player's body (the box of its collision probes) overlaps the cell."""
    return all(p + reach > c and p - reach < c + 1 for p, c in zip(position, cell))


def scenario_no_block_in_player(args):
    """Holding the main button builds a column straight at the player; it stops in front of the
    player's body, never inside it, and the reticle is then crossed out."""
    game = Game(args, "no_block_in_player")
    game.launch()
    time.sleep(3)
    p = Player(game)
    p.hold("space", 1.0)
    p.hold("s", 0.4)
    p.hold("space", 2.0)
    surface = p.inspect()
    # Far longer than the column needs to reach the player: one block every 0.2 s.
    p.press(1, 4.0)
    tip = p.inspect()
    position = player_position(game)
    game.screenshot("column_at_player")
    own = tuple(int(v) for v in position)
    check(tip["cell"] != surface["cell"], "holding the button placed nothing: %r" % tip)
    check(not body_in_cell(position, tip["cell"]),
          "a block was placed into the player's body: tip %r, player at %r" % (tip, position))
    check(distance(tip["cell"], own) <= 2,
          "the column stopped short of the player: tip %r, player at %r" % (tip, position))
    built = distance(surface["cell"], tip["cell"])
    # More clicks at the crossed-out reticle place nothing.
    for _ in range(3):
        p.click()
    again = p.inspect()
    check(again["cell"] == tip["cell"], "a click placed a block into the player: %r" % again)
    check(alt_f4(game) == 0, "Alt+F4 did not end the game with status 0")
    log = game.log()
    check("*ERR:" not in log and "Unable to place block" not in log, "the log shows a failure:\n" + log)
    check(built >= 2, "the column is only %d blocks long" % built)


def scenario_fine_jets(args):
    """G switches the fine jets on and off (the HUD shows FINE while on): a press moves the player
    a quarter as fast, and with Inertial Dampening at 100 % the player comes to rest after every
    press. Prints the distances travelled (while held and after, until at rest)."""
    game = Game(args, "fine_jets")
    game.launch()
    time.sleep(3)
    p = Player(game)
    fine_box = (10, 104, 90, 130)

    def position():
        p.inspect()
        return player_position(game)

    def press(seconds):
        """Backs away for the given time; the blocks travelled while held and after it."""
        p.hold("space", 1.5)
        start = position()
        xdo("keydown", "s")
        time.sleep(seconds)
        xdo("keyup", "s")
        released = position()
        time.sleep(3)
        rest = position()
        time.sleep(1.5)
        check(position() == rest, "the player still drifts 4.5 s after a %.1f s press" % seconds)
        return math.dist(start, released), math.dist(released, rest)

    check(green_pixels(game.screenshot("full_jets"), fine_box) < 20, "FINE is shown before G")
    full = {seconds: press(seconds) for seconds in (0.2, 1.0)}
    p.key("g")
    check(green_pixels(game.screenshot("fine_jets"), fine_box) > 20, "G does not show FINE")
    fine = {seconds: press(seconds) for seconds in (0.2, 1.0)}
    p.key("g")
    check(green_pixels(game.screenshot("full_again"), fine_box) < 20, "FINE stays after G again")
    for name, figures in (("full", full), ("fine", fine)):
        for seconds, (held, after) in figures.items():
            print("%s jets, %.1f s press: %.2f blocks while held (and until the release was seen), "
                  "%.2f more to rest" % (name, seconds, held, after))
    check(sum(fine[1.0]) < 0.5 * sum(full[1.0]), "the fine jets are not finer: %r vs %r" % (fine, full))
    check(sum(fine[0.2]) < 1.0, "a fine tap moved the player %.2f blocks" % sum(fine[0.2]))
    check(fine[1.0][1] < 1.0, "the fine jets took %.2f blocks to stop" % fine[1.0][1])
    check(game.stop() == 0, "exit status was not 0")


def box_changed_pixels(first, second, box):
    """Pixels inside box (x0, y0, x1, y1) that differ between two screenshots."""
    x0, y0, x1, y1 = box
    crop = ["-crop", "%dx%d+%d+%d" % (x1 - x0, y1 - y0, x0, y0), "+repage"]
    return measure(["("] + [first] + crop + [")", "("] + [second] + crop + [")", "-compose", "difference",
                                                                         "-composite", "-colorspace", "Gray",
                                                                         "-threshold", "4%"],
                   first + " and " + second)


def scenario_star_sky(args):
    """Empty space shows the star sky: stars and dust in every corner of the view, turning with
    the view and staying put while the player flies."""
    game = Game(args, "star_sky")
    game.launch()
    shot, lit = wait_for_lit_frame(game, "ahead")
    p = Player(game)
    corner = (620, 0, 800, 130)
    x0, y0, x1, y1 = corner
    area = (x1 - x0) * (y1 - y0)
    crop = [shot, "-crop", "%dx%d+%d+%d" % (x1 - x0, y1 - y0, x0, y0), "+repage", "-colorspace", "Gray"]
    dust = measure(crop + ["-threshold", "3%"], shot)
    stars = measure(crop + ["-threshold", "45%"], shot)
    check(dust > area // 2, "the empty corner is black: %d of %d pixels lit; see %s" % (dust, area, shot))
    check(stars > 20, "the empty corner shows no stars (%d bright pixels); see %s" % (stars, shot))
    # Backing away moves the ship in the view, never the sky.
    p.hold("s", 0.6)
    p.hold("space", 1.5)
    time.sleep(1)
    moved = game.screenshot("moved")
    still = box_changed_pixels(shot, moved, corner)
    check(still < area // 100, "the sky moved with the player: %d pixels changed" % still)
    check(changed_pixels(shot, moved, 800, 600) > 2000, "backing away did not change the view")
    for _ in range(3):
        p.turn(120)
        turned = game.screenshot("turned")
        if box_changed_pixels(moved, turned, corner) > area // 5:
            break
    check(box_changed_pixels(moved, turned, corner) > area // 5, "the sky did not turn with the view")
    check(game.stop() == 0, "exit status was not 0")


def mean_brightness(path, box):
    """The mean grey level (0 to 1) inside box (x0, y0, x1, y1) of a screenshot."""
    x0, y0, x1, y1 = box
    result = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (x1 - x0, y1 - y0, x0, y0), "+repage",
                             "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"],
                            capture_output=True, text=True)
    check(result.returncode == 0, "could not measure " + path + ": " + result.stderr)
    return float(result.stdout.strip())


def scenario_starlight(args):
    """The Starlight option lifts the ship's darker voxels and leaves the sky as it is: the same
    ship from the same place at no starlight, the default and the most the slider gives."""
    game = Game(args, "starlight")
    game.launch()
    time.sleep(2)
    check(game.stop() == 0, "first run: exit status was not 0")
    check(option_value(game, "Starlight") == "0.100000", "the default starlight is not 10 %")
    shots = {}
    for value in ("0.000000", "0.100000", "0.300000"):
        text = TEST_OPTIONS.replace("SwitchToFloat 1\n", "SwitchToFloat 1\nStarlight %s\n" % value)
        with open(os.path.join(game.dir, "config", "text", "options"), "w") as f:
            f.write(text)
        game.launch()
        wait_for_lit_frame(game, "starlight_" + value)
        time.sleep(2)
        shots[value] = game.screenshot("starlight_" + value)
        check(game.stop() == 0, "exit status was not 0")
    ship = (200, 100, 600, 460)
    sky = (620, 0, 800, 130)
    dark, default, bright = (mean_brightness(shots[v], ship) for v in ("0.000000", "0.100000", "0.300000"))
    print("ship brightness: no starlight %.3f, default %.3f, 30 %% %.3f" % (dark, default, bright))
    check(dark < default < bright, "the starlight does not lift the ship: %.3f, %.3f, %.3f" % (dark, default, bright))
    check(box_changed_pixels(shots["0.000000"], shots["0.300000"], sky) < 50, "the starlight changed the sky")


def scenario_flashlight(args):
    """F switches the flashlight on and off: off at the start (even when the options file says
    on), on it lights the ship in front of the player, and the sky stays as it was; the same with
    the per-pixel flashlight."""
    game = Game(args, "flashlight")
    for high_quality in ("0", "1"):
        text = TEST_OPTIONS.replace("Tutorial 0\n", "Tutorial 0\nFlashlight 1\nHighQualityFlashlight %s\n"
                                    % high_quality)
        with open(os.path.join(game.dir, "config", "text", "options"), "w") as f:
            f.write(text)
        game.launch()
        wait_for_lit_frame(game, "off_%s" % high_quality)
        time.sleep(2)
        p = Player(game)
        off = game.screenshot("off_%s" % high_quality)
        p.key("f", 1.5)
        on = game.screenshot("on_%s" % high_quality)
        p.key("f", 1.5)
        again = game.screenshot("off_again_%s" % high_quality)
        ship = (300, 200, 500, 400)
        sky = (620, 0, 800, 130)
        dark, lit, back = (mean_brightness(shot, ship) for shot in (off, on, again))
        print("per-pixel %s: ship brightness off %.3f, on %.3f, off again %.3f" % (high_quality, dark, lit, back))
        check(lit > dark + 0.05, "the flashlight does not light the ship: %.3f -> %.3f" % (dark, lit))
        check(abs(back - dark) < 0.01, "the flashlight stays on after F again: %.3f" % back)
        check(box_changed_pixels(off, on, sky) < 50, "the flashlight changed the sky")
        check(game.stop() == 0, "exit status was not 0")


def new_screenshots(game, before, timeout=10):
    """The screenshots the game wrote since the list before, waiting for the first one."""
    folder = os.path.join(game.dir, "screenshots")
    deadline = time.time() + timeout
    while time.time() < deadline:
        names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        fresh = [n for n in names if n not in before]
        if fresh:
            time.sleep(0.5)
            return fresh
        time.sleep(0.2)
    return []


def scenario_screenshots(args):
    """Print Screen saves the frame as screenshots/YYYYMMDD-HHMMSS.png and the log says where; F6
    does the same, and with F3 first the picture has no HUD."""
    game = Game(args, "screenshots")
    game.launch()
    wait_for_lit_frame(game, "start")
    time.sleep(2)
    p = Player(game)
    seen = game.screenshot("seen")
    p.key("Print", 1.0)
    first = new_screenshots(game, [])
    check(len(first) == 1 and re.fullmatch(r"\d{8}-\d{6}\.png", first[0]),
          "Print Screen did not write one dated picture: %r" % first)
    path = os.path.join(game.dir, "screenshots", first[0])
    game.wait_for_log("Screenshot saved as screenshots/" + first[0])
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True).stdout
    check(size == "800 600", "the picture is %r, not the 800 x 600 frame" % size)
    check(changed_pixels(seen, path, 800, 600) < 24000, "the picture is not the frame on the screen")
    hud = (0, 430, 150, 600)
    p.key("F3", 1.0)
    p.key("F6", 1.0)
    second = new_screenshots(game, first)
    check(len(second) == 1, "F6 did not write a picture: %r" % second)
    bare = os.path.join(game.dir, "screenshots", second[0])
    check(box_changed_pixels(path, bare, hud) > 3000, "with F3 the picture still shows the HUD")
    check(game.stop() == 0, "exit status was not 0")
    check("*ERR:" not in game.log(), "an error line was logged:\n" + game.log())


def measure(arguments, what):
    """Runs ImageMagick's convert with arguments ending in a count format; the count."""
    result = subprocess.run(["convert"] + arguments + ["-format", "%[fx:mean*w*h]", "info:"],
                            capture_output=True, text=True)
    check(result.returncode == 0, "could not measure " + what + ": " + result.stderr)
    return int(round(float(result.stdout.strip() or 0)))


def green_pixels(path, box):
    """Pixels of a screenshot inside box (x0, y0, x1, y1) that are clearly green (the HUD's terminal
    text)."""
    x0, y0, x1, y1 = box
    return measure([path, "-crop", "%dx%d+%d+%d" % (x1 - x0, y1 - y0, x0, y0), "+repage", "-fx",
                    "g > 0.47 && g > r + 0.2 && g > b + 0.2"], path)


def red_pixels(path, box):
    """Pixels of a screenshot inside box (x0, y0, x1, y1) that are clearly red (a toggle that is
    off)."""
    x0, y0, x1, y1 = box
    return measure([path, "-crop", "%dx%d+%d+%d" % (x1 - x0, y1 - y0, x0, y0), "+repage", "-fx",
                    "r > 0.47 && r > g + 0.2 && r > b + 0.2"], path)


def toggle_state(path, centre):
    """'on' (green), 'off' (red) or None for the toggle button around centre in a screenshot."""
    box = (centre[0] - 35, centre[1] - 12, centre[0] + 35, centre[1] + 12)
    green, red = green_pixels(path, box), red_pixels(path, box)
    if green > 300 and red < 50:
        return "on"
    if red > 300 and green < 50:
        return "off"
    return None


def knob_centre(path, column=SCROLL_COLUMN):
    """The height of the scroll knob's centre in a screenshot of a selection screen: the mean row
    of the bright pixels in the scroll bar's column."""
    x0, y0, x1, y1 = column
    result = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (x1 - x0, y1 - y0, x0, y0), "+repage",
                             "-colorspace", "Gray", "-threshold", "60%", "txt:-"], capture_output=True, text=True)
    check(result.returncode == 0, "could not read " + path + ": " + result.stderr)
    rows = [int(m.group(1)) for m in re.finditer(r"^\d+,(\d+):.*#FFFFFF", result.stdout, re.M)]
    check(rows, "no scroll knob in " + path)
    return y0 + sum(rows) / len(rows)


def changed_pixels(first, second, width, height):
    """Pixels of the game's window area (top-left width x height) that differ between two
    screenshots."""
    crop = ["-crop", "%dx%d+0+0" % (width, height), "+repage"]
    return measure([first] + crop + [second] + crop + ["-compose", "difference", "-composite", "-colorspace",
                                                     "Gray", "-threshold", "2%"], first + " and " + second)


def wait_for_screen(game, name, condition, timeout=15):
    """Takes screenshots until one meets the condition (the frames may come slowly); its path, or
    None when none did within the timeout."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        shot = game.screenshot(name)
        if condition(shot):
            return shot
        time.sleep(0.3)
    return None


def scenario_keys(args):
    """The chat line opens with T and shows what is typed until enter; ESC opens the escape menu and
    saves the ship at once; the menu's quit button ends the game."""
    game = Game(args, "keys")
    game.launch()
    time.sleep(3)
    p = Player(game)
    chat_box = (200, 450, 600, 600)
    quiet = game.screenshot("no_chat")
    p.key("t")
    for key in "hello":
        p.key(key, 0.1)
    before = green_pixels(quiet, chat_box)
    during = wait_for_screen(game, "chat", lambda shot: green_pixels(shot, chat_box) > before + 30)
    check(during is not None, "the typed line is not shown (%d green pixels before)" % before)
    p.key("Return")
    after = wait_for_screen(game, "chat_closed", lambda shot: green_pixels(shot, chat_box) <= before + 5)
    check(after is not None, "the chat line stayed after enter")

    save = os.path.join(game.dir, "saves", "Default.sts")
    check(not os.path.exists(save), "the ship was saved before anything asked for it")
    p.key("Escape", 1.0)
    game.screenshot("escape_menu")
    check(os.path.exists(save), "opening the escape menu did not save the ship")
    check(int(stats(game, "saves/Default.sts")["blocks"]) > 0, "the escape menu saved an empty ship")
    # The menu's quit button ends the game.
    xdo("mousemove", *QUIT_BUTTON)
    time.sleep(0.3)
    xdo("click", 1)
    try:
        status = game.process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        game.process.kill()
        game.process.wait()
        raise Failure("the quit button did not end the game")
    game.console.close()
    check(status == 0, "exit status %r after the quit button" % status)
    check("*ERR:" not in game.log(), "an error line was logged:\n" + game.log())


def scenario_scroll_bar(args):
    """The selection screen's scroll knob sits at the top while the list is at its top, however far
    the list overflows, and at the bottom at its last row."""
    game = Game(args, "scroll_bar")
    game.launch()
    time.sleep(3)
    p = Player(game)
    p.key("q", 1.0)
    fitting = knob_centre(game.screenshot("list_fits"))
    # Unfold groups from the bottom of the list up, so that the headers above stay in place, until
    # the list overflows: then Page Down moves the knob.
    headers = [(135, y) for y in (359, 341, 324, 306, 289, 271, 254, 236, 219, 201, 183)]
    overflowing = False
    for count, header in enumerate(headers, 1):
        p.gui_click(*header)
        top = knob_centre(game.screenshot("unfolded_%d" % count))
        check(abs(top - fitting) <= 1.5, "with %d groups open the list is at its top but the knob is %.1f px "
              "below the top (%.1f)" % (count, top - fitting, fitting))
        p.key("Next", 0.8)
        bottom = knob_centre(game.screenshot("page_down_%d" % count))
        p.key("Prior", 0.8)
        if bottom - fitting > 100:
            overflowing = True
            break
    check(overflowing, "the list never overflowed")
    back = knob_centre(game.screenshot("page_up"))
    check(abs(back - fitting) <= 1.5, "back at the top, the knob is %.1f px below the top" % (back - fitting))
    check(game.stop() == 0, "exit status was not 0")


# The HUD's orientation icon and its spin in the 800 x 600 window, and the middle of the view.
ROTATION_ICON = (15, 440, 140, 496)
VIEW_MIDDLE = (330, 230, 470, 370)


def scenario_manual_rotation(args):
    """With Automatic Rotation off the aim frame stays, the held block is drawn fully bright where
    it would go, and each plain wheel step turns the HUD's orientation icon."""
    game = Game(args, "manual_rotation")
    game.launch()
    time.sleep(3)
    p = Player(game)
    p.hold("space", 1.0)
    p.hold("s", 0.7)
    p.hold("space", 2.0)
    p.inspect()
    time.sleep(1.0)
    automatic = game.screenshot("automatic")
    p.key("q")
    p.gui_click(*COMMON_GROUP)
    p.gui_click(*ROTATION_TOGGLE)
    # The icon slides out and back in with the new orientation, ten frames each way.
    p.key("q", 5.0)
    manual = game.screenshot("manual")
    def bright(path):
        x0, y0, x1, y1 = VIEW_MIDDLE
        return measure([path, "-crop", "%dx%d+%d+%d" % (x1 - x0, y1 - y0, x0, y0), "+repage", "-colorspace",
                        "Gray", "-threshold", "50%"], path)
    brighter = bright(manual) - bright(automatic)
    check(brighter > 1000, "the held block is not drawn bright in front of the player (%d more bright pixels)"
          % brighter)
    # Its cell is outlined: a cyan frame around it, beyond the aim frame's own face mark.
    outline = cyan_pixels(manual, VIEW_MIDDLE) - cyan_pixels(automatic, VIEW_MIDDLE)
    check(outline > 250, "the held block's preview has no outline (%d more cyan pixels)" % outline)
    shots = [manual]
    for step in range(3):
        p.click(4, 5.0)
        shots.append(game.screenshot("wheel_%d" % (step + 1)))
    for before, after in zip(shots, shots[1:]):
        changed = box_changed_pixels(before, after, ROTATION_ICON)
        check(changed > 25, "a wheel step left the orientation icon as it was (%d pixels changed in %s)"
              % (changed, after))
    check(game.stop() == 0, "exit status was not 0")


# The HUD's hotbar in the 800 x 600 window: slot i's centre, and the box a slot's frame lies in.
HOTBAR_Y = 501
HOTBAR_PITCH = 39.17


def hotbar_slot(i, half=21):
    """The box (x0, y0, x1, y1) around hotbar slot i (0..8): its frame with half = 21, its block
    alone with a smaller half."""
    x = int(round(400 + (i - 4) * HOTBAR_PITCH))
    return (x - half, HOTBAR_Y - half, x + half, HOTBAR_Y + half)


def cyan_pixels(path, box):
    """Pixels inside box that are clearly cyan (a chosen name on a selection screen: 40 or more in
    a name's box, against about 10 of the button's rim for a name not chosen)."""
    x0, y0, x1, y1 = box
    return measure([path, "-crop", "%dx%d+%d+%d" % (x1 - x0, y1 - y0, x0, y0), "+repage", "-fx",
                    "g > 0.5 && b > 0.5 && r < g - 0.3"], path)


def current_slots(path):
    """The slots framed as current (green frame) in a screenshot."""
    return [i for i in range(9) if green_pixels(path, hotbar_slot(i)) > 150]


# The component screen's Hull Plating button (Common open), the block every slot starts with.
HULL_PLATING_BUTTON = (162, 236)
# The selection screens' preview panel: the turning model's box and the material's swatch.
PREVIEW_MODEL = (560, 175, 706, 300)
SWATCH = (573, 333, 693, 346)


def panel_pixels(path, box):
    """Pixels inside box that are not the right-hand panel's plain grey."""
    x0, y0, x1, y1 = box
    return measure([path, "-crop", "%dx%d+%d+%d" % (x1 - x0, y1 - y0, x0, y0), "+repage", "-fx",
                    "abs(r - 0.243) > 0.03 || abs(g - 0.243) > 0.03 || abs(b - 0.243) > 0.03"], path)


def mean_colour(path, box):
    x0, y0, x1, y1 = box
    result = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (x1 - x0, y1 - y0, x0, y0), "+repage",
                             "-scale", "1x1!", "-format", "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]",
                             "info:"], capture_output=True, text=True)
    check(result.returncode == 0, "could not measure " + path + ": " + result.stderr)
    return tuple(int(v) for v in result.stdout.split())


def material_colour(source, index):
    """The colour of material table index (the first material line is index 1)."""
    with open(os.path.join(source, "config", "text", "materials")) as f:
        lines = [line.split() for line in f if line.strip() and not line.startswith("#")]
    return None if index > len(lines) else lines[index - 1]


def hotbar_file(game):
    """The kept hotbar: its current slot (1..9), its slots {n: (material, component, rotation, spin)}
    and its open component groups."""
    with open(os.path.join(game.dir, "config", "text", "hotbar")) as f:
        lines = f.read().splitlines()
    check(lines and lines[0] == "QuorvaneShip hotbar 1", "the hotbar file has no header: %r" % lines[:1])
    current, slots, groups = None, {}, []
    for line in lines[1:]:
        fields = line.split()
        if fields[0] == "current":
            current = int(fields[1])
        elif fields[0] == "slot":
            slots[int(fields[1])] = tuple(int(f) for f in fields[2:])
        elif fields[0] == "component-group":
            groups.append(line.split(" ", 1)[1])
    return current, slots, groups


def scenario_hotbar(args):
    """Keys 1 to 9 choose hotbar slots; choosing on the selection screen and picking with the
    middle button fill the current slot; the HUD shows the nine slots with the current one framed;
    the selection screen shows the held block turning and its material's swatch; after a restart
    the slots, the current slot and the open groups are as they were."""
    game = Game(args, "hotbar")
    game.launch()
    check("Hotbar:" not in game.log(), "a first start without a hotbar file warned:\n" + game.log())
    time.sleep(3)
    p = Player(game)
    first = game.screenshot("hud_slot1")
    check(current_slots(first) == [0], "the HUD does not frame slot 1 alone at the start: %r" % current_slots(first))
    p.key("2", 1.0)
    second = game.screenshot("hud_slot2")
    check(current_slots(second) == [1], "key 2 did not make slot 2 current: %r" % current_slots(second))
    # Left Ctrl with a digit never chooses a slot.
    xdo("keydown", "ctrl", "key", "5", "keyup", "ctrl")
    time.sleep(1.0)
    check(current_slots(game.screenshot("ctrl_5")) == [1], "left Ctrl + 5 chose a hotbar slot")

    # Choose the pipe on the component screen: it fills slot 2, and the preview shows it turning.
    p.key("q")
    p.gui_click(*COMMON_GROUP)
    p.gui_click(*PIPE_BUTTON)
    time.sleep(1.0)
    screen = game.screenshot("selection_preview")
    time.sleep(1.5)
    later = game.screenshot("selection_preview_later")
    drawn = panel_pixels(screen, PREVIEW_MODEL)
    check(drawn > 1500, "the preview panel shows no block (%d pixels)" % drawn)
    turned = box_changed_pixels(screen, later, PREVIEW_MODEL)
    check(turned > 100, "the preview does not turn (%d pixels changed in 1.5 s)" % turned)
    # The swatch shows the held material's colour (the start's material 1).
    swatch = mean_colour(screen, SWATCH)
    expected = material_colour(game.source, 1)
    check(expected is not None, "no first material in the catalogue")
    colour = [int(v) for v in expected[11:14]]
    check(all(abs(a - b) <= 6 for a, b in zip(swatch, colour)),
          "the swatch is %r, not the material's colour %r" % (swatch, colour))
    p.key("q", 1.0)
    filled = game.screenshot("hud_pipe_in_slot2")
    inner = [box_changed_pixels(second, filled, hotbar_slot(i, 14)) for i in range(9)]
    check(inner[1] > 30, "choosing the pipe did not change slot 2 on the HUD (%d pixels)" % inner[1])
    check(all(c < 10 for i, c in enumerate(inner) if i != 1), "other slots changed: %r" % inner)
    current, slots, groups = hotbar_file(game)
    check(current == 2 and slots[2][1] != slots[1][1], "the kept hotbar does not hold the pipe in slot 2: %r" % slots)
    pipe = slots[2]
    check("Common" in groups, "the open Common group is not kept: %r" % groups)

    # Slot 3: the middle button picks the aimed rock into it.
    p.key("3", 0.5)
    p.hold("space", 1.0)
    p.hold("s", 0.7)
    p.hold("space", 2.0)
    rock = p.inspect()
    p.click(2)
    time.sleep(0.5)
    current, slots, _ = hotbar_file(game)
    # A pick takes the rock's material and its base component (the rock's cells are variants).
    check(current == 3 and slots[3][0] == rock["material"] and slots[3][1] not in (2, pipe[1]),
          "the middle button did not fill slot 3 with the aimed block %r: %r" % (rock, slots))
    check(game.stop() == 0, "exit status was not 0")

    # After a restart: slot 3 current with the rock, slot 2 the pipe, Common open with the pipe
    # chosen once slot 2 is chosen.
    game.launch()
    time.sleep(3)
    restarted = game.screenshot("hud_restarted")
    check(current_slots(restarted) == [2], "after a restart slot 3 is not current: %r" % current_slots(restarted))
    check("Hotbar:" not in game.log(), "the kept hotbar file was not read whole:\n" + game.log())
    p.key("2", 0.5)
    p.key("q", 1.5)
    reopened = game.screenshot("selection_restarted")
    check(panel_pixels(reopened, PREVIEW_MODEL) > 1500, "after a restart the preview shows no block")
    # The chosen name is drawn cyan (lit or not): the Common group is open with the pipe chosen.
    pipe_box = (PIPE_BUTTON[0] - 40, PIPE_BUTTON[1] - 8, PIPE_BUTTON[0] + 40, PIPE_BUTTON[1] + 8)
    chosen = cyan_pixels(reopened, pipe_box)
    check(chosen > 40, "after a restart the Common group is not open with the pipe chosen (%d cyan pixels)" % chosen)
    check(hotbar_file(game)[1][2] == pipe, "slot 2 changed over the restart")
    # On the selection screen a digit chooses a slot too, and the list shows its block as chosen.
    p.key("1", 1.5)
    on_screen = game.screenshot("selection_slot1")
    plating_box = (HULL_PLATING_BUTTON[0] - 40, HULL_PLATING_BUTTON[1] - 8, HULL_PLATING_BUTTON[0] + 40,
                   HULL_PLATING_BUTTON[1] + 8)
    check(cyan_pixels(on_screen, pipe_box) < 20 and cyan_pixels(on_screen, plating_box) > 40,
          "key 1 on the selection screen did not take slot 1's hull plating in hand")
    check(hotbar_file(game)[0] == 1, "key 1 on the selection screen did not make slot 1 current")
    p.key("q", 0.5)
    check(game.stop() == 0, "exit status was not 0")


def frames_per_second(game, seconds=4.0):
    """The frame rate the game shows, from its F2 timing lines: the renders counted in the log over
    a few seconds."""
    def renders():
        return sum(int(m.group(1)) for m in re.finditer(r"Render: (\d+) slow", game.log()))
    first = renders()
    time.sleep(seconds)
    return (renders() - first) / seconds


def scenario_lost_clicks(args):
    """At a frame or two a second (the game on one core shared with busy processes) every click on
    the selection screen acts on the button under the pointer at the press, even when the click
    before it rebuilt the screen and no frame has drawn it since: a group opened, a component
    chosen in it and the rotation switch flipped by three quick clicks, then Back to Game."""
    game = Game(args, "lost_clicks")
    ids = component_ids(game.source)
    core = str(max(os.sched_getaffinity(0)))
    game.launch(env_extra={"QUORVANE_CORES": "2"}, prefix=("taskset", "-c", core))
    time.sleep(3)
    p = Player(game)
    # Back away from the asteroid so that a placed block has room in front of the player.
    p.hold("space", 1.0)
    p.hold("s", 0.7)
    p.hold("space", 2.0)
    surface = p.inspect()
    hogs = [subprocess.Popen(["taskset", "-c", core, sys.executable, "-c", "while True: pass"])
            for _ in range(8)]
    try:
        p.key("F2", 2.0)
        fps = frames_per_second(game)
        print("frames per second under load: %.1f" % fps)
        check(fps < 4, "the load did not slow the game down (%.1f frames per second)" % fps)
        # F2 off again: with it the selection list starts with the debug group.
        p.key("F2", 1.0)
        p.key("q", 3.0)
        # Three clicks, each 0.1 s after the last: well inside one frame.
        for button in (COMMON_GROUP, PIPE_BUTTON, ROTATION_TOGGLE):
            xdo("mousemove", *button)
            time.sleep(0.05)
            xdo("click", 1)
            time.sleep(0.05)
        # A frame shows what happened before it was drawn: at this rate that takes a few seconds.
        shot = wait_for_screen(game, "after_quick_clicks",
                               lambda shot: toggle_state(shot, ROTATION_TOGGLE) == "off", timeout=20)
        check(shot is not None, "the rotation switch was not flipped by the third quick click")
        p.key("q", 2.0)
        p.click(1, 2.0)
        placed = p.inspect()
    finally:
        for hog in hogs:
            hog.kill()
            hog.wait()
    check(adjacent(placed["cell"], surface["cell"]), "no block was placed: %r, %r" % (surface, placed))
    check(40 <= ids.get(placed["component"], 0) <= 46,
          "the quick click on the pipe did not choose it: %r" % placed)
    check(placed["rotation"] != 0, "the held block kept automatic rotation: %r" % placed)
    check(game.stop() == 0, "exit status was not 0")


def scenario_invert_mouse(args):
    """Invert Mouse shows off for the normal look the game starts with, on once clicked (the view
    inverted, stored as InvertMouse 0), and keeps that look at the next start."""
    game = Game(args, "invert_mouse")
    game.launch()
    time.sleep(3)
    p = Player(game)
    p.key("Escape", 1.0)
    p.gui_click(*OPTIONS_BUTTON)
    p.gui_click(*CONTROLS_TAB)
    state = toggle_state(game.screenshot("normal_look"), INVERT_MOUSE_TOGGLE)
    check(state == "off", "with the normal look Invert Mouse shows %r" % state)
    p.gui_click(*INVERT_MOUSE_TOGGLE)
    state = toggle_state(game.screenshot("inverted_look"), INVERT_MOUSE_TOGGLE)
    check(state == "on", "once clicked Invert Mouse shows %r" % state)
    p.gui_click(*SAVE_OPTIONS_BUTTON)
    check(option_value(game, "InvertMouse") == "0", "the inverted look is not stored as InvertMouse 0")
    check(game.stop() == 0, "exit status was not 0")
    game.launch()
    time.sleep(3)
    p.key("Escape", 1.0)
    p.gui_click(*OPTIONS_BUTTON)
    p.gui_click(*CONTROLS_TAB)
    state = toggle_state(game.screenshot("inverted_after_restart"), INVERT_MOUSE_TOGGLE)
    check(state == "on", "after a restart Invert Mouse shows %r" % state)
    check(game.stop() == 0, "second run: exit status was not 0")


def scenario_timings_and_sliders(args):
    """With F2 on, each slow task's timing is written at most once a second (its count and worst
    time); a float option moved by its slider is saved as the value the slider shows."""
    game = Game(args, "timings_and_sliders")
    game.launch()
    time.sleep(3)
    p = Player(game)
    p.key("F2", 0.2)
    started = time.time()
    time.sleep(10)
    p.key("F2", 0.2)
    seconds = time.time() - started + 1
    log = game.log()
    lines = re.findall(r"^info: (\w+): (\d+) slow, worst (\d+) ms $", log, re.M)
    check(lines, "no slow task timings were written with F2 on:\n" + log)
    check(not re.search(r"^:\w+: \d+ $", log, re.M), "a timing line per slow pass was written:\n" + log)
    for label in set(line[0] for line in lines):
        count = sum(1 for line in lines if line[0] == label)
        check(count <= seconds + 1, "%d lines for %s in %.0f s" % (count, label, seconds))
    p.key("Escape", 1.0)
    p.gui_click(*OPTIONS_BUTTON)
    p.gui_click(*GAMEPLAY_TAB)
    p.gui_click(*DAMPENING_DOWN_ARROW)
    game.screenshot("dampening_90")
    p.gui_click(*SAVE_OPTIONS_BUTTON)
    value = option_value(game, "InertialDampening")
    check(value == "0.900000", "one step down from 100 %% is saved as %r" % value)
    check(game.stop() == 0, "exit status was not 0")


def option_value(game, key):
    with open(os.path.join(game.dir, "config", "text", "options")) as f:
        for line in f:
            words = line.split()
            if len(words) == 2 and words[0] == key:
                return words[1]
    return None


def scenario_options(args):
    """ESC, the options button and the field-of-view arrow change the setting; the save button
    writes it to the options file, and the next start reads it back."""
    game = Game(args, "options")
    game.launch()
    time.sleep(3)
    p = Player(game)
    check(option_value(game, "FOV") == "75", "the test starts from the default field of view")
    p.key("Escape", 1.0)
    game.screenshot("escape_menu")
    for position, name in ((OPTIONS_BUTTON, "graphics_tab"), (FOV_UP_ARROW, "fov_raised"),
                           (SAVE_OPTIONS_BUTTON, "saved")):
        xdo("mousemove", *position)
        time.sleep(0.4)
        xdo("click", 1)
        time.sleep(1.0)
        game.screenshot(name)
    fov = option_value(game, "FOV")
    check(fov is not None and int(fov) > 75, "the raised field of view was not saved (FOV %r)" % fov)
    check(game.stop() == 0, "exit status was not 0")
    check("*ERR:" not in game.log(), "an error line was logged:\n" + game.log())
    game.launch()
    check(option_value(game, "FOV") == fov, "the next start did not keep the saved field of view")
    check(game.stop() == 0, "second run: exit status was not 0")



# The escape menu's Load Ship button, and on the ship library its rows' names and its buttons.
LOAD_SHIP_BUTTON = (400, 300)
LIBRARY_ROWS = [(167, 154 + 48 * row) for row in range(7)]
LIBRARY_LOAD = (692, 154)
LIBRARY_NEW = (692, 187)
LIBRARY_DELETE = (692, 287)


def open_library(p):
    """Esc, then Load Ship. The pointer is first moved off the button: in play mode the game keeps
    it at the window's centre, where the button is, and a move to where it already is sends no
    event."""
    p.key("Escape", 1.0)
    xdo("mousemove", LOAD_SHIP_BUTTON[0] + 40, LOAD_SHIP_BUTTON[1] + 10)
    time.sleep(0.2)
    p.gui_click(*LOAD_SHIP_BUTTON)
    time.sleep(0.5)


BLUEPRINTS_BUTTON = (400, 383)
BLUEPRINTS_SAVE = (692, 187)


def open_blueprints(p):
    """Esc, then Blueprints."""
    p.key("Escape", 1.0)
    xdo("mousemove", BLUEPRINTS_BUTTON[0] + 40, BLUEPRINTS_BUTTON[1] + 10)
    time.sleep(0.2)
    p.gui_click(*BLUEPRINTS_BUTTON)
    time.sleep(0.5)


# The view around the reticle, clear of the HUD's texts, the message row and the hotbar.
PASTE_VIEW = (150, 40, 650, 420)


def scenario_paste_mode(args):
    """Paste mode by hand: a row of three plating blocks is copied with left Ctrl + C; left Ctrl + V
    shows it as a ghost at the aimed free cell; left Ctrl + a wheel notch turns it about z (the row
    stands up along +y); the main button pastes it there as one edit; Esc leaves paste mode without
    opening the escape menu (the next Esc opens it). The save holds the turned row."""
    game = Game(args, "paste_mode")
    game.launch()
    time.sleep(3)
    p = Player(game)
    p.hold("space", 1.0)
    aimed = p.inspect()["cell"]
    # The asteroid differs from run to run: the cells around the aimed block are cleared and the
    # aimed block alone put back, so the aim stays and the paste has room whatever face it is on.
    chat_command(game, p, "/pos1 %d %d %d" % tuple(c - 3 for c in aimed), "pos1 ")
    chat_command(game, p, "/pos2 %d %d %d" % tuple(c + 3 for c in aimed), "pos2 ")
    chat_command(game, p, "/clear", "")
    chat_command(game, p, "/pos1 %d %d %d" % aimed, "pos1 ")
    chat_command(game, p, "/pos2 %d %d %d" % aimed, "pos2 ")
    chat_command(game, p, "/set Steel HullPlating", "Placed 1 block")
    near = (aimed[0] + 1, aimed[1] + 1, aimed[2] - 1)
    chat_command(game, p, "/pos1 %d %d %d" % near, "pos1 ")
    chat_command(game, p, "/pos2 %d %d %d" % (near[0] + 2, near[1], near[2]), "pos2 ")
    chat_command(game, p, "/set Steel HullPlating", "Placed 3 blocks")
    control_key(game, ["c"], "Copied 3 blocks")
    chat_command(game, p, "/sel clear", "")
    time.sleep(1.0)
    before = game.screenshot("before")
    n = len(game.log().splitlines())
    xdo("keydown", "ctrl", "key", "v", "keyup", "ctrl")
    next_log_line(game, n, "info: Paste mode: ", 10, "Ctrl+V")
    ghost = wait_for_screen(game, "ghost", lambda shot: box_changed_pixels(before, shot, PASTE_VIEW) > 400)
    check(ghost is not None, "the clipboard's ghost is not drawn")
    n = len(game.log().splitlines())
    xdo("keydown", "ctrl", "click", "4", "keyup", "ctrl")
    next_log_line(game, n, "info: /rotate z 1: Clipboard turned 1 quarter turn about z", 10, "Ctrl + wheel up")
    time.sleep(1.0)
    turned = wait_for_screen(game, "ghost_turned", lambda shot: box_changed_pixels(ghost, shot, PASTE_VIEW) > 400)
    check(turned is not None, "the ghost did not turn with the wheel")
    n = len(game.log().splitlines())
    p.click(1, 1.0)
    line = next_log_line(game, n, "info: /paste ", 10, "the main button in paste mode")
    words = line.split(":")[1].split()
    cell = tuple(int(w) for w in words[1:4])
    check(line.endswith("Placed 3 blocks"), "the paste did not place the row whole: " + line)
    n = len(game.log().splitlines())
    p.key("Escape", 1.5)
    next_log_line(game, n, "info: Paste mode left", 10, "Esc in paste mode")
    left = game.screenshot("left")
    check(changed_pixels(turned, left, 800, 600) < 800 * 600 // 6,
          "Esc in paste mode changed most of the window (the escape menu opened?)")
    p.key("Escape", 1.5)
    menu = game.screenshot("menu")
    check(changed_pixels(left, menu, 800, 600) > 800 * 600 // 6, "the next Esc did not open the escape menu")
    p.key("Escape", 1.0)
    check(alt_f4(game) == 0, "Alt+F4 did not end the game with status 0")
    check("*ERR:" not in game.log(), "an error line was logged:\n" + game.log())
    ids = component_ids(game.source)
    for dy in range(3):
        got = dump_cell(game, (cell[0], cell[1] + dy, cell[2]))
        check(ids.get(got["component"]) == 2 and got["material"] == 1,
              "cell %r of the turned row is not steel plating: %r" % ((cell[0], cell[1] + dy, cell[2]), got))
    for dx in (1, 2):
        result = game.shiptool("dump", "saves/Default.sts", str(cell[0] + dx), str(cell[1]), str(cell[2]))
        dumps = block_dumps(result.stdout)
        check(not dumps or ids.get(dumps[0]["component"]) != 2,
              "the row was pasted unturned along x: %r" % (dumps,))


def scenario_library(args):
    """The ship library: Load Ship on the escape menu opens it; New Ship asks for a name in the
    chat line and plays a new asteroid under it; back in the library, with its thumbnails drawn,
    the first ship is loaded again with real clicks; a copy is deleted to the trash; after a
    restart the ship played last is the one loaded, and the saves kept backups. A copy of the
    asteroid is saved as a blueprint on the Blueprints screen, loaded there and pasted."""
    game = Game(args, "library")
    game.launch()
    time.sleep(3)
    p = Player(game)
    open_library(p)
    game.screenshot("library_first")
    p.gui_click(*LIBRARY_NEW)
    xdo("type", "--delay", "40", "Second Ship")
    time.sleep(0.2)
    p.key("Return", 1.0)
    game.wait_for_log("info: /ship new Second Ship: made the new ship Second_Ship")
    check(os.path.exists(os.path.join(game.dir, "saves", "Second_Ship.sts")), "the new ship was not saved")
    time.sleep(2)
    game.screenshot("new_ship")
    # Copy the first ship by command, so that the library has one to delete.
    chat_command(game, p, "/ship copy Default Spare", "copied Default to Spare")
    open_library(p)
    # The thumbnails come from the worker; the screen shows them once drawn.
    deadline = time.time() + 20
    while time.time() < deadline and not all(
            os.path.exists(os.path.join(game.dir, "saves", "thumbnails", n + ".png"))
            for n in ("Default", "Second_Ship", "Spare")):
        time.sleep(0.3)
    time.sleep(1.0)
    shot = game.screenshot("library_three")
    # Newest first: Second_Ship (saved when the menu opened), Spare, Default.
    p.gui_click(*LIBRARY_ROWS[1])
    p.gui_click(*LIBRARY_DELETE)
    time.sleep(0.5)
    game.screenshot("library_deleted")
    check(os.path.exists(os.path.join(game.dir, "saves", "trash", "Spare.sts")), "Delete did not move Spare to the trash")
    check(not os.path.exists(os.path.join(game.dir, "saves", "Spare.sts")), "Spare is still in saves/")
    p.gui_click(*LIBRARY_ROWS[1])
    p.gui_click(*LIBRARY_LOAD)
    game.wait_for_log("info: Ship library: loaded Default")
    time.sleep(2)
    game.screenshot("switched_back")
    # A blueprint of the asteroid's middle (the 3 x 3 x 3 cells around cell 5000), saved and loaded
    # on the Blueprints screen, pasted beside it.
    # B marks a corner at the aimed block (or says there is none).
    before = game.log().count("info: /pos1: ")
    p.key("b", 1.0)
    check(game.log().count("info: /pos1: ") == before + 1, "B did not mark a corner:\n" + game.log())
    chat_command(game, p, "/pos1 4999 4999 4999", "pos1 ")
    chat_command(game, p, "/pos2 5001 5001 5001", "pos2 ")
    before_paste = int(stats(game, "saves/Default.sts")["blocks"])
    copied = int(chat_command(game, p, "/copy", "Copied ").split()[1])
    check(copied > 0, "nothing of the asteroid was copied")
    open_blueprints(p)
    game.screenshot("blueprints_empty")
    p.gui_click(*BLUEPRINTS_SAVE)
    xdo("type", "--delay", "40", "Rock")
    time.sleep(0.2)
    p.key("Return", 1.0)
    game.wait_for_log("info: /bp save Rock: Saved the clipboard as blueprint Rock (%d blocks)" % copied)
    chat_command(game, p, "/sel clear", "")
    open_blueprints(p)
    deadline = time.time() + 20
    while time.time() < deadline and not os.path.exists(
            os.path.join(game.dir, "blueprints", "thumbnails", "Rock.png")):
        time.sleep(0.3)
    time.sleep(1.0)
    game.screenshot("blueprints")
    p.gui_click(*LIBRARY_ROWS[0])
    p.gui_click(*LIBRARY_LOAD)
    game.wait_for_log("info: /bp load Rock: Loaded blueprint Rock into the clipboard: %d blocks" % copied)
    game.wait_for_log("info: Paste mode: ")
    chat_command(game, p, "/paste 5006 4999 4999", "Placed %d blocks" % copied)
    time.sleep(2)
    game.screenshot("pasted")
    chat_command(game, p, "/ship load Second_Ship", "loaded Second_Ship")
    check(game.stop() == 0, "exit status was not 0")
    blocks = int(stats(game, "saves/Default.sts")["blocks"])
    check(blocks == before_paste + copied, "the pasted blueprint is not in the saved ship: %d blocks" % blocks)
    check(option_value(game, "LastShip") == "Second_Ship", "the ship played last is not kept in the options")
    game.launch()
    time.sleep(2)
    game.console.flush()
    check("Loading ship: saves/Second_Ship.sts" in console_text(game),
          "the next start did not load the ship played last:\n" + console_text(game))
    game.screenshot("restarted")
    check(game.stop() == 0, "second run: exit status was not 0")
    backups = os.listdir(os.path.join(game.dir, "saves", "backups"))
    check(any(b.startswith("Default-") for b in backups) and any(b.startswith("Second_Ship-") for b in backups),
          "no backups were kept: %r" % backups)
    log = game.log()
    check("*ERR:" not in log, "an error line was logged:\n" + log)

SAVE = os.path.join("saves", "Default.sts")
# Log lines that a start which found a broken save would write.
DAMAGE_LINES = ("Moved damaged save file", "Damaged save file", "Unable to read save file",
                "Unable to move damaged save file")


def temporaries(game):
    """The temporary files beside the save, sorted."""
    return sorted(name for name in os.listdir(os.path.join(game.dir, "saves"))
                  if name.startswith("Default.sts.tmp-"))


def save_identity(game):
    """The save's inode and modification time, None without a save: a new save (written beside it
    and renamed over it) changes both."""
    try:
        st = os.stat(os.path.join(game.dir, SAVE))
    except OSError:
        return None
    return (st.st_ino, st.st_mtime_ns)


def checked_blocks(game):
    """The block count of the save after shiptool check passed on it; None without a save."""
    if not os.path.exists(os.path.join(game.dir, SAVE)):
        return None
    result = game.shiptool("check", SAVE)
    check(result.returncode == 0, "shiptool check rejects the save:\n" + result.stdout + result.stderr)
    return int(stats(game, SAVE)["blocks"])


def wait_for_new_save(game, before, timeout=10):
    """Waits until the save differs from the identity before; the new save's block count."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if save_identity(game) != before:
            return checked_blocks(game)
        check(game.process.poll() is None, "the game ended while saving:\n" + game.log())
        time.sleep(0.05)
    raise Failure("pressing escape did not save the ship within %d s" % timeout)


def kill_now(game):
    game.process.send_signal(signal.SIGKILL)
    game.process.wait()
    game.console.close()


class Builder(Player):
    """Random building input in play mode, each action changing the ship by at most one block."""

    def __init__(self, game, rng):
        super().__init__(game)
        self.rng = rng
        self.yaw = 0

    def action(self):
        """One random action; the change it may make to the block count (-1, 0 or +1)."""
        kind = self.rng.choice(("place", "place", "place", "remove", "turn", "move"))
        if kind == "place":
            self.click(1, self.rng.uniform(0.05, 0.4))
            return +1
        if kind == "remove":
            self.click(3, self.rng.uniform(0.05, 0.4))
            return -1
        if kind == "turn":
            # Keeps the view within a few steps of the ship.
            dx = self.rng.choice((-40, -20, 20, 40))
            if abs(self.yaw + dx) > 80:
                dx = -dx
            self.yaw += dx
            xdo("mousemove_relative", "--", dx, self.rng.randint(-10, 10))
            time.sleep(self.rng.uniform(0.05, 0.3))
            return 0
        key, back = self.rng.choice((("w", "s"), ("a", "d"), ("z", "x")))
        held = self.rng.uniform(0.05, 0.2)
        self.hold(key, held)
        self.hold(back, held)
        self.hold("space", 0.5)
        return 0


def scenario_kills(args):
    """The game is killed with SIGKILL at random moments: while starting, while building, with the
    escape menu open and in the middle of the save that opening it starts. After each kill the save
    on disk is whole (shiptool check), holds one of the block counts that were saved, and the next
    start loads it without calling it damaged and removes the temporary files the kill left."""
    rng = random.Random(args.seed)
    game = Game(args, "kills")
    # The block counts the save may hold now (None: no save yet).
    allowed = {None}
    tally = {"startup": 0, "building": 0, "menu": 0, "mid-write": 0, "after-save": 0}
    rounds = open(os.path.join(game.dir, "rounds.txt"), "w", buffering=1)
    for round_number in range(1, args.count + 1):
        blocks = checked_blocks(game)
        check(blocks in allowed, "round %d: the save holds %r blocks; it may hold only %r"
              % (round_number, blocks, sorted(allowed, key=str)))
        leftovers = temporaries(game)
        # Both thread schedules: every other round on two cores.
        game.start({"QUORVANE_CORES": "2"} if round_number % 2 else {})
        kind = rng.choice(("startup", "building", "menu", "save", "save", "save", "save"))
        if kind == "startup":
            # Anywhere from the first steps to the first frames.
            time.sleep(rng.uniform(0.0, 3.0))
            kill_now(game)
            tally["startup"] += 1
            rounds.write("round %d: killed while starting\n" % round_number)
            continue
        game.find_window()
        game.wait_for_log("Starting ")
        log = game.log()
        for line in DAMAGE_LINES:
            check(line not in log, "round %d: the start found a damaged save:\n%s" % (round_number, log))
        check(("Generating asteroid" in log) == (blocks is None),
              "round %d: the start %s an asteroid with %r blocks saved:\n%s"
              % (round_number, "generated" if blocks else "did not generate", blocks, log))
        for name in leftovers:
            check("info: Removed stale temporary save file saves/%s \n" % name in log,
                  "round %d: no log line for removing %s:\n%s" % (round_number, name, log))
        remaining = [name for name in temporaries(game) if name in leftovers]
        check(not remaining, "round %d: the start left stale temporary files %r" % (round_number, remaining))
        time.sleep(rng.uniform(0.3, 1.5))
        builder = Builder(game, rng)
        actions = rng.randint(0, 6)
        for _ in range(actions):
            builder.action()
        if kind == "building":
            # The save on disk is the one the round began with.
            kill_now(game)
            tally["building"] += 1
            rounds.write("round %d: killed while building\n" % round_number)
            continue
        # Escape opens the menu and saves: wait for that save, note its count, close the menu.
        before = save_identity(game)
        builder.key("Escape", 0)
        saved = wait_for_new_save(game, before)
        # Without input in between, the game saves the very ship it loaded.
        check(actions > 0 or blocks is None or saved == blocks,
              "round %d: the ship loaded from %r blocks was saved with %r" % (round_number, blocks, saved))
        allowed = {saved}
        if kind == "menu":
            time.sleep(rng.uniform(0.0, 1.0))
            kill_now(game)
            tally["menu"] += 1
            rounds.write("round %d: killed in the escape menu (%d blocks saved)\n" % (round_number, saved))
            continue
        builder.key("Escape", rng.uniform(0.3, 0.8))
        change = builder.action()
        allowed = {saved, saved + change}
        # Escape again, and the kill as soon as the save's temporary file shows up (or after a
        # random delay of up to 0.3 s), so that many kills land between its creation and rename.
        before = save_identity(game)
        known = set(temporaries(game))
        xdo("key", "Escape")
        wait = rng.choice((0.0, 0.0, 0.0, rng.uniform(0.0, 0.3)))
        deadline = time.time() + (wait or 1.0)
        seen = False
        while time.time() < deadline:
            if wait == 0.0 and set(temporaries(game)) - known:
                seen = True
                break
        kill_now(game)
        midwrite = bool(set(temporaries(game)) - known) and save_identity(game) == before
        tally["mid-write" if midwrite else "after-save"] += 1
        rounds.write("round %d: killed %s (%s; counts allowed %r)\n"
                     % (round_number, "mid-write" if midwrite else "around the save",
                        "at its temporary file" if seen else
                        "after %.3f s" % wait if wait else "no temporary file seen", sorted(allowed)))
    blocks = checked_blocks(game)
    check(blocks in allowed, "after the last round the save holds %r blocks; allowed %r" % (blocks, allowed))
    # A last clean start and exit: the stale files go, the ship loads whole.
    leftovers = temporaries(game)
    game.launch()
    log = game.log()
    check(all(line not in log for line in DAMAGE_LINES), "the last start found a damaged save:\n" + log)
    check(temporaries(game) == [] or set(temporaries(game)).isdisjoint(leftovers),
          "the last start left stale temporary files")
    check(game.stop() == 0, "the last start did not end with status 0")
    # The exit saves what the start loaded: every block of the last save came back.
    after = checked_blocks(game)
    check(after is not None and (blocks is None or after == blocks),
          "the ship of %r blocks came back with %r" % (blocks, after))
    rounds.close()
    print("kills: %d rounds, seed %d: %s" % (args.count, args.seed,
                                              ", ".join("%s %d" % item for item in tally.items())))


def rss_kib(pid):
    """The resident set of a process in KiB, from /proc; None once it has gone."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def heartbeat(path):
    """The frame total and the bytes malloc has in use that the game last wrote to its heartbeat
    file; (None, None) before the first."""
    try:
        with open(path) as f:
            fields = f.read().split()
    except OSError:
        return None, None
    if len(fields) != 2 or not all(field.isdigit() for field in fields):
        return None, None
    return int(fields[0]), int(fields[1])


def drawn_frames(path, settle=3.0):
    """The frames drawn over settle seconds, from the heartbeat's total (written once a second)."""
    first, _ = heartbeat(path)
    time.sleep(settle)
    last, _ = heartbeat(path)
    check(first is not None and last is not None, "no heartbeat to read")
    return last - first


def scenario_idle_redraw(args):
    """A game left alone stops drawing, and whatever changes the picture draws it at once: a key
    (F3 hides and shows the HUD), a mouse move (the view turns), the chat line being typed and a
    window uncovered. The still picture's periodic redraw is set to 30 s, so each change seen
    within the 10 s waits was drawn for the change itself."""
    game = Game(args, "idle_redraw")
    beat = os.path.join(game.dir, "heartbeat")
    game.launch(env_extra={"QUORVANE_HEARTBEAT": beat, "QUORVANE_REDRAW_SECONDS": "30"})
    _, lit = wait_for_lit_frame(game, "start")
    check(lit > 2000, "the ship never showed")
    p = Player(game)
    # The HUD's panels slide in at the start; then nothing moves.
    time.sleep(3)
    idle = drawn_frames(beat, 4.0)
    print("frames drawn in 4 s of idling: %d" % idle)
    check(idle <= 2, "an idle game drew %d frames in 4 s" % idle)

    def hud_shown(path):
        return green_pixels(path, (0, 60, 240, 130)) > 40

    check(hud_shown(game.screenshot("idle")), "the idle frame shows no HUD")
    xdo("key", "F3")
    check(wait_for_screen(game, "key_hud_hidden", lambda s: not hud_shown(s), timeout=10),
          "F3 did not hide the HUD on an idle game")
    xdo("key", "F3")
    shown = wait_for_screen(game, "key_hud_shown", hud_shown, timeout=10)
    check(shown, "F3 did not show the HUD again")

    time.sleep(1)
    before = game.screenshot("before_turn")
    xdo("mousemove_relative", "--", 80, 0)
    turned = wait_for_screen(game, "turned", lambda s: changed_pixels(before, s, 800, 600) > 5000, timeout=10)
    check(turned, "a mouse move did not turn the idle view")

    time.sleep(1)
    before = game.screenshot("before_chat")
    # The chat line sits just above the hotbar, in green.
    chat_box = (280, 455, 520, 495)
    quiet = green_pixels(before, chat_box)
    xdo("key", "t")
    time.sleep(0.3)
    xdo("type", "--delay", "40", "hello idle")
    typed = wait_for_screen(game, "chat_typed", lambda s: green_pixels(s, chat_box) > quiet + 40, timeout=10)
    check(typed, "the chat line being typed did not show")
    xdo("key", "Escape")
    time.sleep(1)

    # Another window over the game, then gone: the uncovered window is drawn again.
    settled = game.screenshot("before_cover")
    cover = subprocess.Popen(["xmessage", "-geometry", "800x600+0+0", "-bg", "white", "cover"])
    try:
        covered = wait_for_screen(game, "covered", lambda s: lit_pixels(s, 800, 600) < 500, timeout=10)
        check(covered, "the covering window did not show")
    finally:
        cover.terminate()
        cover.wait()
    subprocess.run(["xdotool", "windowfocus", "--sync", game.window], check=False)
    back = wait_for_screen(game, "uncovered", lambda s: changed_pixels(settled, s, 800, 600) < 2000, timeout=10)
    check(back, "the uncovered window was not drawn again")
    check(game.stop() == 0, "exit status was not 0")


class Watchdog(threading.Thread):
    """Samples the game's frame total and resident set every second; fails the run (through
    failure(), checked between input actions) when the frame total stops for `stall` seconds or
    the game ends."""

    def __init__(self, game, path, stall=20.0):
        super().__init__(daemon=True)
        self.game, self.path, self.stall = game, path, stall
        self.samples = []  # (seconds since start, RSS KiB, frame total, phase, heap KiB in use)
        self.phase = "build"
        self.problem = None
        self.done = threading.Event()
        self.start_time = time.time()

    def run(self):
        last_frames, last_change = None, time.time()
        while not self.done.wait(1.0):
            if self.game.process.poll() is not None:
                self.problem = "the game ended (status %r) during the soak:\n%s" % (
                    self.game.process.returncode, self.game.log()[-3000:])
                return
            frames, heap = heartbeat(self.path)
            now = time.time()
            if frames is not None and frames != last_frames:
                last_frames, last_change = frames, now
            elif now - last_change > self.stall:
                self.problem = "no frame for %.0f s (the frame total stays at %r): the game hangs" % (
                    now - last_change, last_frames)
                return
            rss = rss_kib(self.game.process.pid)
            if rss is not None and heap is not None:
                self.samples.append((now - self.start_time, rss, frames or 0, self.phase, heap // 1024))

    def failure(self):
        check(self.problem is None, self.problem or "")


# Safe places to click on the screens the soak opens, in the 800 x 600 window. None of them lies
# over the escape menu's quit button (400, 469) or near it, whatever screen is really shown, so a
# click on a screen the input did not expect can never end the game.
MENU_CLICKS = (
    (400, 218), (400, 133), (400, 384), (400, 300),  # escape menu: options, the three others
    (400, 258), (400, 342),  # the notice those open: its buttons
    (107, 112), (254, 112), (400, 112), (546, 112), (693, 112),  # the five option tabs
    (527, 362), (273, 362),  # field of view up and down
    (527, 258), (273, 258), (527, 342), (273, 342), (527, 154), (273, 154),  # other sliders
    (190, 154), (273, 196), (400, 300), (400, 196),  # toggles (not the full-screen one)
)
SELECTION_CLICKS = (COMMON_GROUP, PIPE_BUTTON, WIRE_BUTTON, ROTATION_TOGGLE, (116, 112), (241, 109),
                    (283, 290), (404, 320), (283, 340), (160, 260), (160, 320), (500, 254))
# F-keys and their effects: tutorial, debug information, HUD, ray cast, scruffiness down and up,
# block dump, clipping, relighting. Alt+F4 ends the game and is left for the end.
F_KEYS = ("F1", "F2", "F3", "F5", "F7", "F8", "F9", "F10", "F12")


def in_quit_zone(x, y):
    return 250 <= x <= 550 and 425 <= y <= 515


class Soaker(Builder):
    """Random but valid input of every kind, tracking which mode the game is in (play, a screen)
    so that each key means what the action intends; counts what may log an error line."""

    def __init__(self, game, rng):
        super().__init__(game, rng)
        self.building = True
        self.casts = 0
        self.inspections = 0
        self.pitch = 0

    def menu_click(self, positions):
        x, y = self.rng.choice(positions)
        check(not in_quit_zone(x, y), "a click planned near the quit button")
        xdo("mousemove", x, y)
        time.sleep(0.1)
        xdo("click", 1)
        time.sleep(self.rng.uniform(0.1, 0.4))

    def escape_menu(self):
        """Escape (a save), a few clicks on the menu, its notices and the option tabs, then back to
        play."""
        self.key("Escape", 0.5)
        for _ in range(self.rng.randint(0, 5)):
            self.menu_click(MENU_CLICKS)
        self.settle_play()

    def pointer(self):
        result = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True)
        values = dict(line.split("=", 1) for line in result.stdout.split() if "=" in line)
        return int(values.get("X", -1)), int(values.get("Y", -1))

    def in_play(self):
        """True when the game holds the pointer in the middle of its window, as it does in play
        mode only. The probe nudges the pointer a few pixels, alternately each way, so in play it
        hardly turns the view."""
        self.probes = getattr(self, "probes", 0) + 1
        offset = 4 if self.probes % 2 else -4
        xdo("mousemove", 400 + offset, 300 + offset)
        deadline = time.time() + 2.0
        while time.time() < deadline:
            time.sleep(0.1)
            if self.pointer() == (400, 300):
                return True
        return False

    def settle_play(self):
        """Back to play mode: escape closes whatever screen a click left open (a notice or a
        selection may have closed it already, and escape in play would open the menu)."""
        for _ in range(3):
            if self.in_play():
                return
            self.key("Escape", 0.4)
        raise Failure("the game did not return to play mode")

    def selection(self):
        self.key("q", 0.5)
        for _ in range(self.rng.randint(1, 6)):
            choice = self.rng.random()
            if choice < 0.6:
                self.menu_click(SELECTION_CLICKS)
            elif choice < 0.8:
                xdo("click", self.rng.choice((4, 5)))
                time.sleep(0.15)
            else:
                self.key(self.rng.choice(("Up", "Down", "Prior", "Next")), 0.2)
        self.settle_play()

    def chat(self):
        self.key("t", 0.2)
        # Letters that are no keys of the game in play, in case the line did not open.
        for letter in self.rng.sample("bcghijklmnopruvy0123456789", self.rng.randint(1, 8)):
            self.key(letter, 0.05)
        if self.rng.random() < 0.5:
            self.key("BackSpace", 0.1)
        self.key(self.rng.choice(("Return", "Escape")), 0.3)
        self.settle_play()

    def f_key(self):
        key = self.rng.choice(F_KEYS + ("F4",))
        if key == "F4":
            # Held without Alt it only holds the picture still.
            self.hold("F4", self.rng.uniform(0.1, 0.6))
            return
        if key == "F5":
            self.casts += 1
        if key == "F9":
            self.inspections += 1
        self.key(key, self.rng.uniform(0.2, 0.6))
        return key

    def look(self):
        dx = self.rng.randint(-60, 60)
        dy = self.rng.randint(-30, 30)
        if abs(self.yaw + dx) > 150:
            dx = -dx
        if abs(self.pitch + dy) > 60:
            dy = -dy
        self.yaw += dx
        self.pitch += dy
        xdo("mousemove_relative", "--", dx, dy)
        time.sleep(self.rng.uniform(0.05, 0.3))

    def wheel(self):
        modifier = self.rng.choice((None, None, "ctrl", "alt"))
        if modifier:
            xdo("keydown", modifier)
        for _ in range(self.rng.randint(1, 4)):
            xdo("click", self.rng.choice((4, 5)))
            time.sleep(0.05)
        if modifier:
            xdo("keyup", modifier)
        time.sleep(0.2)

    def warm_up(self):
        """Every screen, tab and key once, so that what they allocate the first time is allocated
        before memory is watched: the escape menu and its notice, the five option tabs, both
        selection screens, the chat line and the F-keys (the toggles twice, back to how they were)."""
        self.key("Escape", 0.6)
        self.menu_click(((400, 300),))
        self.settle_play()
        self.key("Escape", 0.6)
        for tab in ((400, 218), (107, 112), (254, 112), (400, 112), (546, 112), (693, 112)):
            self.menu_click((tab,))
        self.settle_play()
        self.key("q", 0.6)
        for tab in ((116, 112), (241, 109)):
            self.menu_click((tab,))
        self.settle_play()
        self.chat()
        for key in ("F1", "F1", "F2", "F2", "F3", "F3", "F5", "F7", "F8", "F9", "F10", "F10", "F12"):
            self.casts += key == "F5"
            self.inspections += key == "F9"
            self.key(key, 0.4)

    def cycle(self):
        """The same round of everything that may allocate without changing the ship, each toggle
        back to how it was: the escape menu (a save) and an option tab, a selection screen and a
        group, the chat line, the F-keys that change no block, a look to each side. Repeated, it
        leaves the game in the same state each time, so memory that is still in use after it grows
        only by a leak. (Scruffiness and relighting rebuild every block's cache over many seconds,
        so memory after them depends on how far the rebuild got; the random phase presses them.)"""
        self.key("Escape", 0.5)
        self.menu_click(((400, 218),))
        self.menu_click(((254, 112),))
        self.settle_play()
        self.key("q", 0.6)
        self.menu_click(((116, 112),))
        self.settle_play()
        self.key("t", 0.2)
        for letter in "bcg":
            self.key(letter, 0.05)
        self.key("BackSpace", 0.1)
        self.key("Escape", 0.3)
        self.settle_play()
        for key in ("F2", "F2", "F3", "F3", "F5", "F9"):
            self.casts += key == "F5"
            self.inspections += key == "F9"
            self.key(key, 0.4)
        for dx in (30, -30):
            xdo("mousemove_relative", "--", dx, 0)
            time.sleep(0.2)

    def soak_action(self):
        weights = [("look", 4), ("move", 3), ("f_key", 2), ("escape_menu", 1), ("selection", 1),
                   ("chat", 1), ("wheel", 1)]
        if self.building:
            weights += [("place", 4), ("hold", 1), ("remove", 2), ("pick", 1), ("explode", 1)]
        names = [name for name, weight in weights for _ in range(weight)]
        kind = self.rng.choice(names)
        if kind == "place":
            self.click(1, self.rng.uniform(0.1, 0.4))
        elif kind == "hold":
            self.press(1, self.rng.uniform(0.2, 0.8))
        elif kind == "remove":
            self.click(3, self.rng.uniform(0.1, 0.4))
        elif kind == "pick":
            self.click(2, 0.3)
        elif kind == "explode":
            self.key("ctrl+F2", 0.3)
        elif kind == "move":
            key, back = self.rng.choice((("w", "s"), ("a", "d"), ("z", "x")))
            held = self.rng.uniform(0.05, 0.3)
            self.hold(key, held)
            self.hold(back, held)
            self.hold("space", 0.6)
        else:
            detail = getattr(self, kind)()
            if detail:
                return "%s %s" % (kind, detail)
        return kind


def scenario_soak(args):
    """Random valid input for --seconds (movement, looking, placing and removing, the escape menu
    and the option tabs, the selection screens, the chat line, F-keys), under a watchdog that fails
    when frames stop; in the last phase nothing is placed and one fixed cycle of input repeats,
    after which memory in use must stay the same.
    Alt+F4 then ends the game with status 0 and no error line the input did not cause."""
    rng = random.Random(args.seed)
    game = Game(args, "soak")
    beat = os.path.join(game.dir, "heartbeat")
    game.launch({"QUORVANE_HEARTBEAT": beat})
    wait_for_lit_frame(game, "soak-start")
    watchdog = Watchdog(game, beat)
    watchdog.start()
    soaker = Soaker(game, rng)
    soaker.warm_up()
    # The last third (at least 50 s) places nothing: it repeats one fixed cycle of input and reads
    # the memory after each, once the game is idle again.
    quiet = max(50.0, args.seconds / 3.0)
    start = time.time()
    end = start + args.seconds
    counts = {}
    actions = []
    cycles = []  # (RSS KiB, malloc's KiB in use) after each cycle
    shots = 0
    try:
        while time.time() < end - quiet:
            watchdog.failure()
            began = time.time() - watchdog.start_time
            action = soaker.soak_action()
            kind = action.split()[0]
            counts[kind] = counts.get(kind, 0) + 1
            actions.append("%.1f %s %s" % (began, watchdog.phase, action))
            if time.time() - start > shots * 60:
                game.screenshot("soak-%03d" % shots)
                shots += 1
        soaker.building = False
        watchdog.phase = "cycles"
        game.screenshot("soak-build-end")
        while time.time() < end or len(cycles) < MEMORY_CYCLES:
            watchdog.failure()
            actions.append("%.1f cycles cycle %d" % (time.time() - watchdog.start_time, len(cycles) + 1))
            soaker.cycle()
            cycles.append(idle_memory(game, beat))
        watchdog.failure()
        soaker.settle_play()
        game.screenshot("soak-end")
    except BaseException:
        if game.process.poll() is None:
            game.screenshot("soak-failed")
        raise
    finally:
        watchdog.done.set()
        watchdog.join()
        with open(os.path.join(game.dir, "actions.txt"), "w") as f:
            f.write("\n".join(actions) + "\n")
        with open(os.path.join(game.dir, "rss.csv"), "w") as f:
            f.write("seconds,rss_kib,frames,phase,heap_kib\n")
            for t, rss, frames, phase, heap in watchdog.samples:
                f.write("%.1f,%d,%d,%s,%d\n" % (t, rss, frames, phase, heap))
        with open(os.path.join(game.dir, "cycles.csv"), "w") as f:
            f.write("cycle,rss_kib,heap_kib\n")
            for n, (rss, heap) in enumerate(cycles, 1):
                f.write("%d,%d,%d\n" % (n, rss, heap))
    watchdog.failure()
    status = alt_f4(game)
    check(status == 0, "Alt+F4 ended the game with status %r" % status)
    log = game.log()
    errors = [line for line in log.splitlines() if line.startswith("*ERR:")]
    # F5 casts a line of markers and reports the first block it meets; F9 dumps the aimed cell and
    # names what is missing there when the aim is at empty space.
    casts = [line for line in errors if line == "*ERR: Found one "]
    dumps = [line for line in errors if line in DUMP_ERRORS or line.startswith("*ERR: Out of bounds")]
    unexplained = [line for line in errors if line not in casts and line not in dumps]
    check(not unexplained, "error lines not caused by the input:\n" + "\n".join(unexplained))
    check(len(casts) <= soaker.casts, "%d 'Found one' lines for %d casts" % (len(casts), soaker.casts))
    check(len(dumps) <= soaker.inspections, "%d dump errors for %d dumps" % (len(dumps), soaker.inspections))
    frames = watchdog.samples[-1][2]
    print("soak: %d s, seed %d, %d frames, RSS %d KiB at the start; after each cycle RSS %s KiB, malloc in"
          " use %s KiB; actions %r" % (args.seconds, args.seed, frames, watchdog.samples[0][1],
                                       [rss for rss, _ in cycles], [heap for _, heap in cycles], counts))
    # The first cycle may still allocate what it meets the first time; from then on the resident
    # set after a cycle stays the same but for a leak and the steps described at the bound.
    first_rss, last_rss = cycles[1][0], cycles[-1][0]
    limit = max(RSS_GROWTH_KIB, first_rss * RSS_GROWTH_SHARE)
    check(last_rss - first_rss <= limit,
          "the resident set after the same cycle of input grew by %d KiB over %d cycles (%d -> %d; limit"
          " %d KiB); malloc's memory in use went from %d to %d KiB; see cycles.csv and rss.csv"
          % (last_rss - first_rss, len(cycles) - 2, first_rss, last_rss, limit, cycles[1][1], cycles[-1][1]))
    check(checked_blocks(game) is not None, "the exit wrote no save")


# What the block dump reports for an aim at empty space.
DUMP_ERRORS = ("*ERR: No MegaChunk ", "*ERR: No SuperChunk ", "*ERR: No Chunk ", "*ERR: Damage wrong ",
               "*ERR: Graphic block unallocated ")

# The memory bound of the soak's cycles: the resident set after the last cycle may exceed the one
# after the second by 8 MiB or 3 % of it, whichever is more. It cannot be tighter: the resident
# set also holds memory malloc keeps for reuse, which grows in steps whenever transient buffers
# meet at a new peak (a save's beside a parse's; malloc's bytes in use, in the heartbeat and in
# rss.csv for telling the two apart, swing by 20 MiB within a second of play), and the CI run saw
# a 7.5 MiB step. Over the short run's three measured cycles a leak of 3 MiB a cycle (some 150 KiB
# for each of its twenty actions) crosses it; the ten-minute run measures a dozen cycles.
RSS_GROWTH_KIB = 8192
RSS_GROWTH_SHARE = 0.03
MEMORY_CYCLES = 5


def idle_memory(game, beat):
    """The resident set and malloc's bytes in use (KiB) once the game has settled after input:
    the lowest of three heartbeats a second apart after two quiet seconds, since a save still
    running holds transient buffers."""
    time.sleep(2.0)
    readings = []
    for _ in range(3):
        time.sleep(1.05)
        _, heap = heartbeat(beat)
        rss = rss_kib(game.process.pid)
        check(heap is not None and rss is not None, "no heartbeat or resident set to read")
        readings.append((rss, heap // 1024))
    return min(rss for rss, _ in readings), min(heap for _, heap in readings)


# The escape menu's Multiplayer button, and on its screen the server field's name and Connect.
MULTIPLAYER_BUTTON = (400, 133)
SERVER_FIELD = (254, 196)
CONNECT_BUTTON = (400, 342)


class NetServer:
    """quorvaneship-server in a directory of its own (config/ linked, an empty saves/), listening
    on a random high port of 127.0.0.1."""

    def __init__(self, args, name):
        self.binary = os.path.join(os.path.dirname(os.path.abspath(args.binary)), "quorvaneship-server")
        self.dir = os.path.join(os.path.abspath(args.artefacts), name)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(os.path.join(self.dir, "saves"))
        os.symlink(os.path.join(os.path.abspath(args.source), "config"), os.path.join(self.dir, "config"))
        self.process = None

    def start(self):
        for _ in range(10):
            self.port = random.randint(20000, 60000)
            with open(os.path.join(self.dir, "console.txt"), "a") as console:
                self.process = subprocess.Popen([self.binary, "--port", str(self.port)], cwd=self.dir,
                                                stdout=console, stderr=subprocess.STDOUT)
            Game.started.append(self.process)
            deadline = time.time() + 30
            while time.time() < deadline and self.process.poll() is None:
                if "Server listening on port %d" % self.port in self.log():
                    return self
                time.sleep(0.1)
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
        raise Failure("the server did not start:\n" + self.log())

    def log(self):
        try:
            with open(os.path.join(self.dir, "server.txt"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        return self.process.wait(timeout=30)


def play_in(game):
    """Focuses a game's window and closes the escape menu it opened when it lost the focus."""
    subprocess.run(["xdotool", "windowfocus", "--sync", game.window], check=False)
    time.sleep(0.5)
    xdo("key", "Escape")
    time.sleep(0.7)


def b_view(game, name):
    """A picture of a game's window with the HUD and the aim frame hidden (F3), the other players'
    names still shown."""
    xdo("key", "F3")
    time.sleep(1.0)
    subprocess.run(["import", "-window", game.window, "PNG24:" + os.path.join(game.dir, name + ".png")],
                   check=True)
    xdo("key", "F3")
    time.sleep(0.5)


def wait_for_answer(game, text, before, timeout=15):
    """Waits until a line of the server holding text is logged after the first before lines."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        lines = [l for l in game.log().splitlines()[before:] if l.startswith("info: Server: ")]
        for line in lines:
            if text in line:
                return line
        time.sleep(0.2)
    raise Failure("no answer with %r came within %d s:\n%s" % (text, timeout, game.log()))


def scenario_net_two_clients(args):
    """Two real game clients on one server (each in its own directory, the second window beside
    the first): A joins with --connect, B on the Multiplayer screen, and both see the server's
    ship; B backs away so that A's suit
    figure with its name stands in its view. A places a block with a click, and B's aim meets it.
    B places one in front of it; A's Ctrl+Z takes away only A's block and B's Ctrl+Z only B's; A's
    redo puts A's back; B removes it and A's next undo leaves that cell alone and says so. A's
    Ctrl+1 sets a mirror plane of A's own (B hears nothing of it) and takes it away again. The
    server's save holds what the clients saw (and no planes file), and A's own ship is saved as it
    was."""
    server = NetServer(args, "net_server").start()
    address = "127.0.0.1:%d" % server.port
    a, b = Game(args, "net_a"), Game(args, "net_b")
    a.launch(arguments=["--connect", address, "--name", "Ada"])
    a.wait_for_log("Joined " + address + " as Ada")
    # A's own ship, saved as it went aside: the end compares A's save with it (the own asteroid is
    # random, so a cell the server's ship leaves free may hold rock in it).
    own_save = os.path.join(a.dir, "saves", "Default.sts")
    deadline = time.time() + 20
    while not os.path.exists(own_save) and time.time() < deadline:
        time.sleep(0.2)
    check(os.path.exists(own_save), "A's own ship was not saved when the server's ship came")
    shutil.copy(own_save, os.path.join(a.dir, "own-at-join.sts"))
    b.launch(other_windows=[a.window])
    # B's window moves beside A's with its escape menu open, so that the pointer's jump turns no
    # view. B joins on the Multiplayer screen: the server's address and the name typed into their
    # fields (each cleared first), then Connect.
    pa, pb = Player(a), Player(b)
    pb.key("Escape", 0.7)
    xdo("windowmove", "--sync", b.window, 960, 0)
    time.sleep(0.5)
    pb.gui_click(960 + MULTIPLAYER_BUTTON[0], MULTIPLAYER_BUTTON[1])
    pb.gui_click(960 + SERVER_FIELD[0], SERVER_FIELD[1])
    xdo("key", "--repeat", "40", "--delay", "20", "BackSpace")
    xdo("type", "--delay", "40", address)
    xdo("key", "Tab")
    xdo("key", "--repeat", "20", "--delay", "20", "BackSpace")
    xdo("type", "--delay", "40", "Bob")
    pb.gui_click(960 + CONNECT_BUTTON[0], CONNECT_BUTTON[1])
    b.wait_for_log("Joined " + address + " as Bob")
    time.sleep(1)
    screen = b.dir + "/multiplayer_screen.png"
    subprocess.run(["import", "-window", b.window, "PNG24:" + screen], check=True)
    check(option_value(b, "ServerURL") == address and option_value(b, "PlayerName") == "Bob",
          "the typed address and name were not kept in the options")
    xdo("mousemove", 1360, 300)
    time.sleep(0.3)
    pb.key("Escape", 0.7)
    # B backs away along its view and brakes: A's figure is then in front of it, on its aim line.
    pb.hold("s", 0.4)
    pb.hold("space", 1.5)
    start = pb.inspect()
    b_view(b, "before_a_block")

    play_in(a)
    surface = pa.inspect()
    check(surface["cell"] == start["cell"], "A and B do not aim at the same cell: %r, %r" % (surface, start))
    pa.click()
    placed = pa.inspect()
    check(distance(placed["cell"], surface["cell"]) == 1, "A's click placed no block: %r" % placed)

    play_in(b)
    seen = pb.inspect()
    check(seen["cell"] == placed["cell"], "A's block is not in B's view: B aims at %r, A placed %r" % (seen, placed))
    b_view(b, "a_block_and_ada")
    pb.click()
    front = pb.inspect()
    check(distance(front["cell"], placed["cell"]) == 1, "B's click placed no block: %r" % front)

    play_in(a)
    before = len(a.log().splitlines())
    control_key(a, ["z"], "sent to the server")
    wait_for_answer(a, "undid: removed 1 block", before)
    play_in(b)
    check(pb.inspect()["cell"] == front["cell"], "A's undo took B's block away")
    before = len(b.log().splitlines())
    control_key(b, ["z"], "sent to the server")
    wait_for_answer(b, "undid: removed 1 block", before)
    play_in(a)
    before = len(a.log().splitlines())
    control_key(a, ["y"], "sent to the server")
    wait_for_answer(a, "redid: placed 1 block", before)
    play_in(b)
    check(pb.inspect()["cell"] == placed["cell"], "A's redo did not bring its block back in B's view")
    pb.click(3)
    check(pb.inspect()["cell"] == surface["cell"], "B's removal did not take A's block away")
    play_in(a)
    before = len(a.log().splitlines())
    control_key(a, ["z"], "sent to the server")
    wait_for_answer(a, "left 1 cell someone else changed since", before)
    pa.click()
    final = pa.inspect()
    check(final["cell"] == placed["cell"], "A's last click placed no block: %r" % final)
    # A's mirror plane is A's own: Ctrl+1 sets it on the server, which tells A alone; A draws it
    # and lists it on the HUD, and the same key on the same block takes it away again (the game
    # knows its planes from the server's answer).
    x = final["cell"][0]
    before_a, before_b = len(a.log().splitlines()), len(b.log().splitlines())
    control_key(a, ["1"], "sent to the server")
    wait_for_answer(a, "The x plane is through %d" % x, before_a)
    time.sleep(0.5)
    subprocess.run(["import", "-window", a.window, "PNG24:" + os.path.join(a.dir, "a_mirror_plane.png")],
                   check=True)
    control_key(a, ["1"], "sent to the server")
    wait_for_answer(a, "The x plane removed", before_a)
    check("plane" not in "\n".join(b.log().splitlines()[before_b:]), "B heard of A's mirror plane")

    check(a.stop() == 0 and b.stop() == 0, "a client did not end with status 0")
    check(server.stop() == 0, "the server did not stop cleanly")
    for game in (a, b):
        log = game.log()
        check("*ERR:" not in log, "an error line was logged:\n" + log)
    saved = os.path.join(server.dir, "saves", "Default.sts")
    for cell, present in ((placed["cell"], True), (front["cell"], False)):
        result = a.shiptool("dump", saved, *[str(c) for c in cell])
        check((result.returncode == 0) == present, "the server's save %s a block at %r: %s" % (
            "lacks" if present else "holds", cell, result.stdout))
    cell = [str(c) for c in placed["cell"]]
    own, before = a.shiptool("dump", "saves/Default.sts", *cell), a.shiptool("dump", "own-at-join.sts", *cell)
    check((own.returncode, own.stdout) == (before.returncode, before.stdout),
          "A's own ship got the server's block: %s (at the join: %s)" % (own.stdout, before.stdout))
    check(stats(a, "saves/Default.sts")["blocks"] == stats(a, "own-at-join.sts")["blocks"],
          "A's own ship changed while A played on the server")
    check(not os.path.exists(os.path.join(server.dir, "saves", "Default.mirror")),
          "A's mirror plane was written beside the server's save")


SCENARIOS = {name[len("scenario_"):]: f for name, f in globals().items() if name.startswith("scenario_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--binary", required=True)
    parser.add_argument("--shiptool", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--artefacts", required=True)
    parser.add_argument("--count", type=int, default=20)
    parser.add_argument("--seconds", type=int, default=120)
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    if args.seed is None:
        args.seed = int(time.time() * 1000) % 1000000
    print("seed:", args.seed)
    try:
        SCENARIOS[args.scenario](args)
    except Failure as failure:
        print("FAILED:", failure)
        return 1
    finally:
        for process in Game.started:
            if process.poll() is None:
                process.kill()
                process.wait()
    print("passed:", args.scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
