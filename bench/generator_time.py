#!/usr/bin/env python3
"""Times build_table, the list compiler the build runs, on lists of 60,000 rules.

Lists of four shapes are written to a temporary folder, each from a fixed
random seed, so every run times the same input:

  short   one-label rules of 4 to 17 bytes (most labels are packed)
  long    two-label rules whose labels are 30 to 63 bytes (2.7 MB of label text)
  nested  rules one label under a few hundred parents, some of them
          wildcards too, the way a list grows by its private section
  refused rules of two labels of their own, twice as many nodes as the table
          can index, which build_table refuses

Each list is compiled --rounds times (a table and the rule texts written,
as the build writes them); the script prints the median and the slowest run
in seconds, and the nodes of the table. The lists have other seeds with
--seed, for a look at how far the seed search's luck moves the figures.

    python3 bench/generator_time.py [BUILD_TABLE] [--rules N] [--rounds R] [--seed S]

BUILD_TABLE is build/release/public_suffix/build_table unless given.
"""

import argparse
import os
import random
import statistics
import string
import subprocess
import sys
import tempfile
import time

BUILD_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "release",
                           "public_suffix", "build_table")
LETTERS = string.ascii_lowercase


def label(draw, shortest, longest):
    return "".join(draw.choice(LETTERS) for _ in range(draw.randint(shortest, longest)))


def short_rules(draw, count):
    return [label(draw, 3, 12) + str(number) for number in range(count)]


def long_rules(draw, count):
    parents = [label(draw, 30, 63) for _ in range(600)]
    rules = {label(draw, 30, 63) + "." + draw.choice(parents) for _ in range(count)}
    return sorted(rules)


def nested_rules(draw, count):
    parents = [label(draw, 2, 10) + "." + draw.choice(("com", "net", "io", "org", "de"))
               for _ in range(400)]
    rules = set()
    while len(rules) < count:
        rule = label(draw, 2, 14) + "." + draw.choice(parents)
        rules.add(rule)
        if draw.random() < 0.1:  # a wildcard on the same node
            rules.add("*." + rule)
    return sorted(rules)[:count]


def too_big_rules(draw, count):
    return [f"{label(draw, 3, 12)}.{label(draw, 3, 12)}{number}" for number in range(count)]


SHAPES = {"short": short_rules, "long": long_rules, "nested": nested_rules,
          "refused": too_big_rules}


def write_list(path, rules):
    with open(path, "w", encoding="utf-8") as out:
        out.write("// VERSION: 2026-01-01_bench\n// ===BEGIN ICANN DOMAINS===\n")
        out.write("\n".join(rules))
        out.write("\n// ===END ICANN DOMAINS===\n"
                  "// ===BEGIN PRIVATE DOMAINS===\n// ===END PRIVATE DOMAINS===\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--rules", type=int, default=60000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("build_table", nargs="?", default=BUILD_TABLE,
                        help="the build_table to time (default: build/release's)")
    args = parser.parse_args()
    if not os.path.isfile(args.build_table):
        sys.exit(f"no build_table at {args.build_table}: build it (cmake --build --preset release)")
    with tempfile.TemporaryDirectory() as folder:
        lists = {}
        for name, make in SHAPES.items():
            lists[name] = os.path.join(folder, f"{name}.dat")
            write_list(lists[name], make(random.Random(f"{name}{args.seed}"), args.rules))
        times, nodes = {name: [] for name in lists}, {}
        for _ in range(args.rounds):  # shapes interleaved, so load falls on all alike
            for name, path in lists.items():
                started = time.perf_counter()
                run = subprocess.run([args.build_table, path,
                                      "--output", os.path.join(folder, f"{name}.cpp"),
                                      "--rules-output", os.path.join(folder, "rules.cpp")],
                                     stderr=subprocess.PIPE, text=True)
                times[name].append(time.perf_counter() - started)
                if (run.returncode != 0) != (name == "refused"):
                    sys.exit(f"{name}: status {run.returncode}: {run.stderr}")
                if run.returncode == 0:
                    with open(os.path.join(folder, f"{name}.cpp"), encoding="utf-8") as table:
                        table.readline()
                        nodes[name] = table.readline().split(",")[1].strip()
                else:
                    nodes[name] = "refused: " + run.stderr.split(": ", 1)[1].strip()
        print(f"{args.rules} rules, {args.rounds} rounds, {os.path.relpath(args.build_table)}")
        for name, runs in times.items():
            print(f"  {name:7s} median {statistics.median(runs):.2f} s, "
                  f"slowest {max(runs):.2f} s ({nodes[name]})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
