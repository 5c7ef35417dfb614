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


def wait_for_lit_frame(game, name, timeout=30, needed=2000):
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
    game.start()
    game.find_window()
    game.wait_for_log("Starting ")
    shot, lit = wait_for_lit_frame(game, "asteroid")
    log = game.log()
    check(log.startswith("info: Error System Initialized \ninfo: Version Bleeding Edge \n"),
          "the log does not begin with the system line and the version:\n" + log)
    log_order(log, ["info: Number of Cores:", "info: Generating asteroid for player \n", "Starting "])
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
COMMON_GROUP = (135, 201)
PIPE_BUTTON = (283, 254)
WIRE_BUTTON = (404, 271)
ROTATION_TOGGLE = (650, 459)
# The escape menu's quit button.
QUIT_BUTTON = (400, 469)
# The escape menu's options button, and on the graphics tab the right arrow of the field of view
# and the save button.
OPTIONS_BUTTON = (400, 218)
FOV_UP_ARROW = (527, 362)
SAVE_OPTIONS_BUTTON = (400, 488)


def scenario_build(args):
    """A player builds on the asteroid: a row of blocks placed by clicks and by the held main
    button, one removed, rock picked and placed turned by the wheel, wires and pipes side by side;
    flies, relights with F12 and quits with Alt+F4. The save holds exactly those blocks."""
    game = Game(args, "build")
    ids = component_ids(game.source)
    game.start()
    game.find_window()
    game.wait_for_log("Starting ")
    time.sleep(2)
    check(alt_f4(game) == 0, "first run: Alt+F4 did not end the game with status 0")
    start = int(stats(game, "saves/Default.sts")["blocks"])

    game.start()
    game.find_window()
    game.wait_for_log("Starting ")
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

    # Aim at the rock beside the row.
    p.turn(-100)
    p.turn(-100)
    rock = p.inspect()
    check(rock["cell"] != removed["cell"], "turning the view did not move the aim")
    # Manual orientation on the selection screen, then four wheel steps up: rotation 1 -> 2.
    p.key("q")
    p.gui_click(*COMMON_GROUP)
    p.gui_click(*ROTATION_TOGGLE)
    p.key("q")
    for _ in range(4):
        p.click(4, 0.15)
    # The middle button picks the rock into the hand; the hand keeps its orientation.
    p.click(2)
    p.click(1)
    picked = p.inspect()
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
    game.start()
    game.find_window()
    game.wait_for_log("Starting ")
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
    game.start()
    game.find_window()
    game.wait_for_log("Starting ")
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
    game.start()
    game.find_window()
    game.wait_for_log("Starting ")
    check(option_value(game, "FOV") == fov, "the next start did not keep the saved field of view")
    check(game.stop() == 0, "second run: exit status was not 0")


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
