#!/usr/bin/env python3
"""The include graph of src/: circles between modules and arrows that run up the layers.

A module is a header with its source file (src/ship/put.h and src/ship/put.cpp are ship/put); an
arrow runs from a module to every module one of its files includes with #include "...". Modules
that reach each other through arrows form a circle. The layers, lowest first:

  0 core/log, core/util, core/options, core/locks, render/window (the GLFW platform layer) and
    render/glutil (its GL error check and texture upload)
  1 data/
  2 ship/
  3 persistence/, world/, heat/, edit/
  4 player/ (the player's rules) and net/ (the multiplayer protocol, client and server)
  5 render/ (all but the platform layer), audio/, picture/ and export/ (headless: they take the
    voxel colour rule of render/cache and never include GL code)
  6 gui/
  7 player/input (key and mouse dispatch), core/tasks, core/main

An arrow from a lower layer to a higher one is upward. Prints every circle and every upward arrow;
exits 1 when there is a circle, so that the test suite fails on a new one.

Usage: scripts/include_graph.py [repository root]  (default: the root this script is in)
"""

import collections
import os
import re
import sys

# Exact modules first, then whole folders.
LAYERS = {
    "core/log": 0,
    "core/util": 0,
    "core/options": 0,
    "core/locks": 0,
    "render/window": 0,
    "render/glutil": 0,
    "data": 1,
    "ship": 2,
    "persistence": 3,
    "world": 3,
    "heat": 3,
    "edit": 3,
    "player": 4,
    "net": 4,
    "render": 5,
    "audio": 5,
    "picture": 5,
    "export": 5,
    "gui": 6,
    "player/input": 7,
    "core/tasks": 7,
    "core/main": 7,
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def Layer(module):
    if module in LAYERS:
        return LAYERS[module]
    return LAYERS.get(module.split("/")[0])


def ReadGraph(src):
    """Arrows between modules, from the #include lines of every .h and .cpp file under src."""
    arrows = collections.defaultdict(set)
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            module = os.path.relpath(path, src).rsplit(".", 1)[0].replace(os.sep, "/")
            arrows[module]
            with open(path, encoding="utf-8") as f:
                for included in INCLUDE.findall(f.read()):
                    target = included.rsplit(".", 1)[0]
                    if target != module:
                        arrows[module].add(target)
    return arrows


def Circles(arrows):
    """The strongly connected sets of more than one module (Tarjan's algorithm, without recursion)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = 0
    for root in sorted(arrows):
        if root in index:
            continue
        work = [(root, iter(sorted(arrows.get(root, ()))))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            module, targets = work[-1]
            advanced = False
            for target in targets:
                if target not in index:
                    index[target] = low[target] = counter
                    counter += 1
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(sorted(arrows.get(target, ())))))
                    advanced = True
                    break
                if target in on_stack:
                    low[module] = min(low[module], index[target])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[module])
            if low[module] == index[module]:
                members = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    members.append(member)
                    if member == module:
                        break
                if len(members) > 1:
                    found.append(sorted(members))
    return sorted(found)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    src = os.path.join(root, "src")
    if not os.path.isdir(src):
        print(f"no src/ folder under {root}", file=sys.stderr)
        return 2
    arrows = ReadGraph(src)
    circles = Circles(arrows)
    print("module cycles:", len(circles))
    for members in circles:
        print("  ", " <-> ".join(members))
    upward = sorted(
        (a, b)
        for a in arrows
        for b in arrows[a]
        if Layer(a) is not None and Layer(b) is not None and Layer(b) > Layer(a)
    )
    print("upward arrows:", len(upward))
    for a, b in upward:
        print(f"   {a} ({Layer(a)}) -> {b} ({Layer(b)})")
    unlayered = sorted(m for m in arrows if Layer(m) is None)
    if unlayered:
        print("modules without a layer:", ", ".join(unlayered))
    return 1 if circles else 0


if __name__ == "__main__":
    sys.exit(main())
