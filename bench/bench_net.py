#!/usr/bin/env python3
"""Multiplayer figures on 127.0.0.1, with the real server and bots, each against a baseline
measured in the same run:

  round trip   an edit from the bot's send until the server's broadcast of it is back (median and
               99th percentile), against a plain UDP echo on the same loopback (the floor any
               networked edit pays)
  traffic      bytes a second per player, sent and received, idle (states only) and building at
               10 edits a second, with 8 players; building is reported against idle
  server CPU   the server's CPU use (share of one core) with 32 bots building at 10 edits a second
               each, against the same server with no one connected
  join time    joining a server whose ship holds about 1,000,000 blocks, from connect until the
               stream is loaded, against loading the same save from disk with shiptool check

Usage: bench/bench_net.py --build build/bench --source .
"""
import argparse
import os
import random
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "net"))
import net_test  # noqa: E402


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def udp_echo_round_trip(count):
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind(("127.0.0.1", 0))
    stop = threading.Event()

    def echo():
        server.settimeout(0.2)
        while not stop.is_set():
            try:
                data, address = server.recvfrom(2048)
                server.sendto(data, address)
            except socket.timeout:
                pass

    thread = threading.Thread(target=echo)
    thread.start()
    client = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    times = []
    for _ in range(count):
        start = time.perf_counter()
        client.sendto(b"x" * 40, server.getsockname())
        client.recvfrom(2048)
        times.append((time.perf_counter() - start) * 1000)
    stop.set()
    thread.join()
    times.sort()
    return times[len(times) // 2], times[min(len(times) - 1, len(times) * 99 // 100)]


def start_server(args, root, name, extra=()):
    return net_test.Server(args, net_test.Place(root, name, args.source), extra).start()


def run_bots(args, root, port, count, seconds, rate, prefix):
    bots = []
    for i in range(count):
        place = net_test.Place(root, "%s%02d" % (prefix, i), args.source)
        bots.append(net_test.bot(args, place, port, "--seed", i + 1, "--seconds", seconds,
                                 "--edits-per-second", rate, wait=False))
    return [net_test.finish(b) for b in bots]


def round_trip(args, root):
    server = start_server(args, root, "rtt")
    try:
        code, fields, out = net_test.bot(args, net_test.Place(root, "rttbot", args.source), server.port,
                                         "--round-trips", 1000)
    finally:
        server.stop()
    echo_median, echo_p99 = udp_echo_round_trip(1000)
    median, p99 = float(fields["round trip median ms"]), float(fields["round trip p99 ms"])
    print("edit round trip: median %.3f ms, p99 %.3f ms (%s edits)" % (median, p99, fields["round trips"]))
    print("udp echo baseline: median %.3f ms, p99 %.3f ms" % (echo_median, echo_p99))
    print("ratio edit/echo: median %.1f, p99 %.1f" % (median / echo_median, p99 / echo_p99))


def traffic(args, root):
    server = start_server(args, root, "traffic")
    try:
        figures = {}
        for label, rate in (("idle", 0), ("building", 10)):
            results = run_bots(args, root, server.port, 8, args.seconds, rate, label)
            sent = statistics.mean(float(f["bytes sent per second"]) for _, f, _ in results)
            received = statistics.mean(float(f["bytes received per second"]) for _, f, _ in results)
            figures[label] = (sent, received)
            print("bytes per second per player, %s: sent %.0f, received %.0f" % (label, sent, received))
        print("ratio building/idle: sent %.1f, received %.1f" % (
            figures["building"][0] / figures["idle"][0], figures["building"][1] / figures["idle"][1]))
    finally:
        server.stop()


def server_cpu(args, root):
    server = start_server(args, root, "cpu")
    try:
        pid = server.process.pid
        before, start = cpu_seconds(pid), time.time()
        time.sleep(args.seconds)
        idle = (cpu_seconds(pid) - before) / (time.time() - start)
        bots = []
        for i in range(32):
            place = net_test.Place(root, "cpu%02d" % i, args.source)
            bots.append(net_test.bot(args, place, server.port, "--seed", i + 1, "--seconds", args.seconds + 6,
                                     "--edits-per-second", 10, wait=False))
        time.sleep(3)  # every bot joined
        before, start = cpu_seconds(pid), time.time()
        time.sleep(args.seconds)
        loaded = (cpu_seconds(pid) - before) / (time.time() - start)
        results = [net_test.finish(b) for b in bots]
        edits = results[0][1].get("sequence", "?")
    finally:
        server.stop()
    print("server CPU, 32 bots at 10 edits/s: %.1f %% of a core (%s edits in the run)" % (100 * loaded, edits))
    print("server CPU, no one connected (baseline): %.2f %% of a core" % (100 * idle))


def join_time(args, root):
    place = net_test.Place(root, "join", args.source)
    made = subprocess.run([os.path.join(args.build, "shiptool"), "asteroid", "saves/Default.sts", "355"],
                          cwd=place.dir, capture_output=True, text=True, check=True)
    blocks = [line.split(": ")[1] + " blocks" for line in made.stdout.splitlines() if line.startswith("blocks:")][0]
    start = time.perf_counter()
    subprocess.run([os.path.join(args.build, "shiptool"), "check", "saves/Default.sts"], cwd=place.dir,
                   capture_output=True, check=True)
    local = time.perf_counter() - start
    server = net_test.Server(args, place).start()
    try:
        code, fields, out = net_test.bot(args, net_test.Place(root, "joiner", args.source), server.port,
                                         "--seconds", 0)
    finally:
        server.stop()
    joined = float(fields["join seconds"])
    print("join of a ship of %s: %.2f s; loading it from disk (baseline): %.2f s; ratio %.2f" % (
        blocks, joined, local, joined / local))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--only", choices=["round_trip", "traffic", "server_cpu", "join_time"])
    args = parser.parse_args()
    args.build, args.source = os.path.abspath(args.build), os.path.abspath(args.source)
    # What tests/net/net_test.py's programs read: loopback, no wrappers.
    args.host, args.server_prefix, args.bot_prefix = "127.0.0.1", [], []
    root = tempfile.mkdtemp(prefix="quorvane-bench-net-")
    try:
        for step in (round_trip, traffic, server_cpu, join_time):
            if not args.only or args.only == step.__name__:
                step(args, root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
