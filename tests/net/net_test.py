#!/usr/bin/env python3
"""Multiplayer scenarios with the real server and bots on 127.0.0.1 and a random high port.

Each program runs in its own directory (as the folder lock wants), holding a link to the game's
config/. Scenarios:
  refusals     wrong password, version mismatch, a full server, a right password joins
  malformed    a client sending cut messages is disconnected, the server goes on for others
  kill_restart a second server in the folder refuses to start; a server killed with SIGKILL
               restarts from its last save; clients reconnect
  undo_across  A places three blocks, B removes the middle one, A's undo takes the other two away
               and says it left one, A's redo puts them back; all ships and the save agree
  convergence  N bots at R edits a second each for S seconds; afterwards every bot's ship and
               the server's save are identical block for block (--bots, --rate, --seconds;
               --stall T stops the server for T seconds just after the first bots finished)

Usage: net_test.py SCENARIO --build BUILD_DIR --source SOURCE_DIR --artefacts DIR [options]
(scripts/hardening runs convergence between two network namespaces with --host and the prefixes)
"""
import argparse
import gzip
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Place:
    """A directory for one program: config/ linked from the source tree, an empty saves/."""

    def __init__(self, root, name, source):
        self.dir = os.path.join(root, name)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(os.path.join(self.dir, "saves"))
        os.symlink(os.path.join(source, "config"), os.path.join(self.dir, "config"))

    def path(self, *parts):
        return os.path.join(self.dir, *parts)


class Server:
    def __init__(self, args, place, extra=()):
        self.args, self.place, self.extra = args, place, list(extra)
        self.process = None
        self.port = None

    def start(self, port=None):
        for _ in range(20):
            self.port = port or random.randint(20000, 60000)
            log = open(self.place.path("console.txt"), "a")
            self.process = subprocess.Popen(
                self.args.server_prefix +
                [os.path.join(self.args.build, "quorvaneship-server"), "--port", str(self.port)] + self.extra,
                cwd=self.place.dir, stdout=log, stderr=subprocess.STDOUT)
            deadline = time.time() + 20
            while time.time() < deadline:
                text = self.log()
                if "Server listening on port %d" % self.port in text:
                    return self
                if self.process.poll() is not None:
                    break
                time.sleep(0.05)
            self.stop(signal.SIGKILL)
            if port:
                break
        raise Failure("the server did not start; its log:\n" + self.log())

    def log(self):
        try:
            with open(self.place.path("server.txt"), errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def stop(self, sig=signal.SIGTERM):
        if self.process and self.process.poll() is None:
            self.process.send_signal(sig)
            try:
                self.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode if self.process else None


def bot(args, place, port, *options, wait=True):
    command = args.bot_prefix + [os.path.join(args.build, "netbot"), "%s:%d" % (args.host, port)] + [
        str(o) for o in options]
    process = subprocess.Popen(command, cwd=place.dir, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True)
    return finish(process) if wait else process


def finish(process, timeout=300):
    out, _ = process.communicate(timeout=timeout)
    fields = {}
    for line in out.splitlines():
        if ": " in line:
            key, value = line.split(": ", 1)
            fields[key] = value
    return process.returncode, fields, out


def ship_bytes(path):
    with gzip.open(path, "rb") as f:
        return f.read()


def refusals(args, root):
    server_place = Place(root, "server", args.source)
    with open(server_place.path("password"), "w") as f:
        f.write("correct horse\n")
    server = Server(args, server_place, ["--password-file", "password", "--max-players", "1"]).start()
    try:
        good = Place(root, "good", args.source)
        with open(good.path("password"), "w") as f:
            f.write("correct horse")
        wrong = Place(root, "wrong", args.source)
        with open(wrong.path("password"), "w") as f:
            f.write("correct hors")
        code, fields, out = bot(args, wrong, server.port, "--password-file", "password", "--seconds", 0)
        check(code == 3 and fields.get("not joined") == "Wrong password", "wrong password: " + out)
        # The game one version ahead of the server.
        with open(os.path.join(args.source, "src", "net", "protocol.h")) as f:
            version = int(re.search(r"ProtocolVersion = (\d+);", f.read()).group(1))
        code, fields, out = bot(args, good, server.port, "--password-file", "password", "--seconds", 0,
                                "--protocol", version + 1)
        expected = "Version mismatch: server %d, game %d" % (version, version + 1)
        check(code == 3 and fields.get("not joined") == expected, "version mismatch: " + out)
        first = bot(args, good, server.port, "--password-file", "password", "--seconds", 6, "--name", "first",
                    wait=False)
        time.sleep(2)
        code, fields, out = bot(args, wrong, server.port, "--password-file", "../good/password", "--seconds", 0)
        check(code == 3 and fields.get("not joined") == "Server full", "full server: " + out)
        code, fields, out = finish(first)
        check(code == 0 and fields.get("joined as") == "first", "the right password joins: " + out)
        log = server.log()
        check("correct hors" not in log, "the server logged a password")
        check("Wrong password" in log and "Server full" in log, "refusals are logged:\n" + log)
    finally:
        check(server.stop() == 0, "the server did not stop cleanly")


def malformed(args, root):
    server = Server(args, Place(root, "server", args.source)).start()
    try:
        good = bot(args, Place(root, "good", args.source), server.port, "--seconds", 4, "--name", "steady",
                   wait=False)
        code, fields, out = bot(args, Place(root, "bad", args.source), server.port, "--seconds", 2,
                                "--malformed", 20, "--name", "noisy")
        check(code == 4, "the noisy client was not disconnected: " + out)
        code, fields, out = finish(good)
        check(code == 0 and int(fields.get("edits", 0)) > 0, "the other client was hurt: " + out)
        check("Disconnecting noisy: too many refused messages" in server.log(), server.log())
    finally:
        check(server.stop() == 0, "the server did not stop cleanly")


def kill_restart(args, root):
    place = Place(root, "server", args.source)
    server = Server(args, place).start()
    a = Place(root, "a", args.source)
    code, fields, out = bot(args, a, server.port, "--seconds", 3, "--edits-per-second", 10, "--out", "a.sts")
    check(code == 0 and int(fields["edits"]) > 10, "bot a: " + out)
    # The last player left, so the server saved; then it dies without a chance to save again.
    deadline = time.time() + 10
    while "the last player left" not in server.log() and time.time() < deadline:
        time.sleep(0.05)
    # A second server in the same folder refuses to start while the first holds its lock.
    second = subprocess.run([os.path.join(args.build, "quorvaneship-server"), "--port", str(server.port + 1)],
                            cwd=place.dir, capture_output=True, text=True, timeout=30)
    check(second.returncode == 1 and "not starting" in second.stderr, "a second server started: " + second.stderr)
    server.stop(signal.SIGKILL)
    server.start(port=server.port)
    try:
        b = Place(root, "b", args.source)
        code, fields, out = bot(args, b, server.port, "--seconds", 0, "--out", "b.sts")
        check(code == 0, "bot b could not reconnect: " + out)
        check(ship_bytes(a.path("a.sts")) == ship_bytes(b.path("b.sts")),
              "the restarted server's ship is not the one saved before the kill")
        check(not [n for n in os.listdir(place.path("saves")) if "damaged" in n], "a save was moved aside")
    finally:
        check(server.stop() == 0, "the server did not stop cleanly")


def undo_across(args, root):
    place = Place(root, "server", args.source)
    server = Server(args, place).start()
    try:
        a, b = Place(root, "a", args.source), Place(root, "b", args.source)
        first = bot(args, a, server.port, "--name", "A", "--out", "a.sts", "--commands",
                    "/pos1 5000 5020 5000;/pos2 5002 5020 5000;/set Steel HullPlating;sleep 3;/undo;/redo;/undo",
                    wait=False)
        time.sleep(1.5)
        code, fields, out = bot(args, b, server.port, "--name", "B", "--out", "b.sts", "--commands",
                                "/pos1 5001 5020 5000;/pos2 5001 5020 5000;/clear;sleep 4")
        check(code == 0 and "answer: Removed 1 block" in out, "B's removal: " + out)
        code, fields, out = finish(first)
        answers = [line for line in out.splitlines() if line.startswith("answer: ")]
        check(code == 0 and answers[2] == "answer: Placed 3 blocks", "A's placement: " + out)
        check(answers[3] == "answer: undid: removed 2 blocks, left 1 cell someone else changed since",
              "A's undo did not leave B's cell alone: " + out)
        check(answers[4] == "answer: redid: placed 2 blocks", "A's redo: " + out)
    finally:
        check(server.stop() == 0, "the server did not stop cleanly")
    saved = ship_bytes(place.path("saves", "Default.sts"))
    check(ship_bytes(a.path("a.sts")) == saved and ship_bytes(b.path("b.sts")) == saved,
          "the players' ships and the server's save differ")
    for path in (a.path("a.sts"), place.path("saves", "Default.sts")):
        dump = subprocess.run([os.path.join(args.build, "shiptool"), "dump", path, "5000", "5020", "5000"],
                              cwd=a.dir, capture_output=True, text=True)
        check(dump.returncode == 1, "the undone cell still holds a block in " + path + ": " + dump.stdout)


def convergence(args, root):
    place = Place(root, "server", args.source)
    server = Server(args, place).start()
    bots = []
    try:
        for i in range(args.bots):
            p = Place(root, "bot%02d" % i, args.source)
            # With --stall the bots stop a little apart, and the server is stopped for that long
            # just after the first ones did: a bot must not take the quiet for the end.
            seconds = args.seconds + (0.5 * (i % 4) if args.stall else 0)
            bots.append((p, bot(args, p, server.port, "--name", "bot", "--seed", i + 1, "--seconds", seconds,
                                "--edits-per-second", args.rate, "--out", "ship.sts", "--settle", args.settle,
                                wait=False)))
        if args.stall:
            deadline = time.time() + 120
            while server.log().count(" joined from ") < args.bots and time.time() < deadline:
                time.sleep(0.05)
            time.sleep(args.seconds + 0.2)
            server.process.send_signal(signal.SIGSTOP)
            time.sleep(args.stall)
            server.process.send_signal(signal.SIGCONT)
        results = [(p, finish(process)) for p, process in bots]
    finally:
        if args.stall:
            server.process.send_signal(signal.SIGCONT)
        code = server.stop()
    check(code == 0, "the server did not stop cleanly")
    saved = ship_bytes(place.path("saves", "Default.sts"))
    names = set()
    sequence = None
    for p, (code, fields, out) in results:
        check(code == 0, p.dir + ": " + out)
        names.add(fields["joined as"])
        sequence = sequence or fields["sequence"]
        check(fields["sequence"] == sequence, "bots ended at different edits (%s and %s): %s" % (
            sequence, fields["sequence"], out))
        check(ship_bytes(p.path("ship.sts")) == saved, p.dir + ": its ship differs from the server's save")
    check(len(names) == args.bots, "names are not unique: %s" % sorted(names))
    check(int(sequence) > args.bots * args.rate * args.seconds * 0.3, "too few edits: %s" % sequence)
    print("convergence: %d bots, %s edits, ships identical" % (args.bots, sequence))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=["refusals", "malformed", "kill_restart", "undo_across", "convergence"])
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--artefacts", required=True)
    parser.add_argument("--bots", type=int, default=16)
    parser.add_argument("--rate", type=float, default=10)
    parser.add_argument("--seconds", type=float, default=12)
    # For scripts/hardening: the server's address as the bots see it, and commands (such as
    # "ip netns exec NAME") that the server and the bots run under.
    parser.add_argument("--host", default="127.0.0.1")
    # How long a bot waits without a new edit before it takes its ship as final.
    parser.add_argument("--settle", type=float, default=3)
    # convergence: seconds the server is stopped (SIGSTOP) right after the first bots finished
    parser.add_argument("--stall", type=float, default=0)
    parser.add_argument("--server-prefix", default="")
    parser.add_argument("--bot-prefix", default="")
    args = parser.parse_args()
    args.server_prefix, args.bot_prefix = args.server_prefix.split(), args.bot_prefix.split()
    args.build, args.source = os.path.abspath(args.build), os.path.abspath(args.source)
    root = os.path.join(os.path.abspath(args.artefacts), args.scenario)
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    try:
        globals()[args.scenario](args, root)
    except Failure as failure:
        print("FAIL %s: %s" % (args.scenario, failure))
        return 1
    print("ok %s" % args.scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
