#!/usr/bin/env python3
"""shiptool stats and check against gzip -dc of the same file, in one run.

Two ships: the asteroid `shiptool asteroid` makes at the given size, and a solid 100 x 100 x 100
cube of plating with one lamp per 1,000 blocks (written here in the save format). Each command is
timed as the best wall-clock time of several runs; the ratio is against the best time of
`gzip -dc FILE > /dev/null` measured in the same run. With --before, a second shiptool binary (an
older build) is timed on the same files in the same run for a before/after comparison.

Usage (from the repository's root, which holds config/):
  bench/shiptool_vs_gzip.py --shiptool build/bench/shiptool [--before OLD_SHIPTOOL] [--size 400]
"""

import argparse
import gzip
import os
import struct
import subprocess
import sys
import tempfile
import time


def component_index(component_id):
    """The table index of a component id: its line among the catalogue's component lines."""
    index = 0
    with open("config/text/components") as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            index += 1
            if int(words[0]) == component_id:
                return index
    sys.exit("component %d is not in config/text/components" % component_id)


def write_lamp_cube(path, plating, lamp, material=1, origin=4950, side=100):
    """A solid cube with a lamp at every 1,000th cell, chunk record by chunk record."""
    records = {}
    n = 0
    for z in range(origin, origin + side):
        for y in range(origin, origin + side):
            for x in range(origin, origin + side):
                component = lamp if n % 1000 == 0 else plating
                n += 1
                mega = x // 1000 + 10 * (y // 1000) + 100 * (z // 1000)
                sup = (x % 1000) // 100 + 10 * ((y % 1000) // 100) + 100 * ((z % 1000) // 100)
                chunk = (x % 100) // 10 + 10 * ((y % 100) // 10) + 100 * ((z % 100) // 10)
                cell = x % 10 + 10 * (y % 10) + 100 * (z % 10)
                records.setdefault((mega, sup, chunk), []).append(
                    struct.pack("<HHH", 2 | (1 << 3) | (material << 5), component, cell))
    out = bytearray(b"\x01\x04Cube\x00")
    for (mega, sup, chunk), entries in sorted(records.items()):
        out += struct.pack("<HHHH", mega, sup, chunk, len(entries)) + b"".join(entries)
    with gzip.open(path, "wb", compresslevel=6) as f:
        f.write(bytes(out))


def best_time(command, runs):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        best = min(best, time.perf_counter() - start)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shiptool", required=True)
    parser.add_argument("--before")
    parser.add_argument("--size", type=int, default=400)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="quorvane-shiptool-bench-")
    rock = os.path.join(work, "Rock.sts")
    cube = os.path.join(work, "Cube.sts")
    made = subprocess.run([args.shiptool, "asteroid", rock, str(args.size)], capture_output=True, text=True)
    if made.returncode != 0:
        sys.exit("shiptool asteroid failed: " + made.stderr)
    blocks = [line for line in made.stdout.splitlines() if line.startswith("blocks:")]
    write_lamp_cube(cube, component_index(2), component_index(10))
    tools = [("now", args.shiptool)] + ([("before", args.before)] if args.before else [])
    for label, path in (("asteroid (%s)" % blocks[0], rock), ("solid cube, a lamp per 1000 blocks", cube)):
        gunzip = best_time(["sh", "-c", "gzip -dc '%s' > /dev/null" % path], args.runs)
        print("%s: gzip -dc %.3f s" % (label, gunzip))
        for name, tool in tools:
            for command in ("stats", "check"):
                t = best_time([tool, command, path], args.runs)
                print("  %-6s shiptool %-5s %.3f s, ratio %.1f" % (name, command, t, t / gunzip))
    for name in os.listdir(work):
        os.remove(os.path.join(work, name))
    os.rmdir(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
