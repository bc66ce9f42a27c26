#!/usr/bin/env python3
"""Times whole runs of domaincheck against a do-nothing static C program.

Each round starts every program once, in turn, so that changes in the
machine's load fall on all of them alike; the script prints each program's
median wall time per run and its ratio to the do-nothing program. Debian's
psl command is timed too when it is installed.

    python3 bench/whole_run.py build/release/domaincheck [--runs N] [--name NAME]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

DO_NOTHING = "int main(void) { return 0; }\n"


def build_do_nothing(directory):
    source = os.path.join(directory, "nothing.c")
    binary = os.path.join(directory, "nothing")
    with open(source, "w") as out:
        out.write(DO_NOTHING)
    compiler = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
    if compiler is None:
        sys.exit("whole_run.py: no C compiler found")
    subprocess.run([compiler, "-O2", "-static", "-o", binary, source], check=True)
    return binary


def time_run(argv, devnull):
    """Wall time in nanoseconds of one run, from spawn to reaped exit."""
    actions = [(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)]
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, {}, file_actions=actions)
    os.waitpid(pid, 0)
    return time.perf_counter_ns() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("domaincheck", help="the built domaincheck binary")
    parser.add_argument("--runs", type=int, default=3000, help="rounds (default 3000)")
    parser.add_argument("--name", default="www.example.co.uk", help="the name to judge")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        programs = {
            "do-nothing static C": [build_do_nothing(scratch)],
            "domaincheck": [os.path.abspath(args.domaincheck), args.name],
        }
        psl = shutil.which("psl")
        if psl:
            programs["psl --use-builtin-data"] = [psl, "--use-builtin-data",
                                                  "--print-reg-domain", args.name]
        devnull = os.open(os.devnull, os.O_WRONLY)
        for argv in programs.values():  # warm the page cache
            for _ in range(20):
                time_run(argv, devnull)
        times = {label: [] for label in programs}
        for _ in range(args.runs):
            for label, argv in programs.items():
                times[label].append(time_run(argv, devnull))
        os.close(devnull)

    base = statistics.median(times["do-nothing static C"])
    print(f"{args.runs} runs each, median wall time per run (spawn to exit):")
    for label, samples in times.items():
        median = statistics.median(samples)
        print(f"  {label:26} {median / 1000:8.1f} us   {median / base:5.2f}x")


if __name__ == "__main__":
    main()
