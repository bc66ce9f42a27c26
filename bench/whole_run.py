#!/usr/bin/env python3
"""Times whole runs of domaincheck against the least a run can cost.

Two programs mark the floor: an exit-only static program, whose entry point
does nothing but the exit_group system call (the kernel's exec and exit
alone), and a do-nothing static C program against glibc (that plus the C
library's start). Each round starts every program once, in turn, so that
changes in the machine's load fall on all of them alike; the script prints
each program's median wall time per run and its ratio to both. Debian's psl
command is timed too when it is installed, and with --against, another
build's domaincheck (the one before a change), in the same rounds.

    python3 bench/whole_run.py build/release/domaincheck [--runs N] [--name NAME] [--against OTHER]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

EXIT_ONLY_LABEL = "exit-only static"
DO_NOTHING_LABEL = "do-nothing static glibc C"
DO_NOTHING = "int main(void) { return 0; }\n"

EXIT_ONLY = """\
void _start(void) {
#if defined(__x86_64__)
    __asm__ volatile("syscall" : : "a"(231), "D"(0));  /* exit_group(0) */
#elif defined(__aarch64__)
    register long number __asm__("x8") = 94;           /* exit_group */
    register long status __asm__("x0") = 0;
    __asm__ volatile("svc #0" : : "r"(number), "r"(status));
#else
#error "no exit-only program for this machine"
#endif
    for (;;) {
    }
}
"""


def build(directory, name, text, *options):
    source = os.path.join(directory, name + ".c")
    binary = os.path.join(directory, name)
    with open(source, "w") as out:
        out.write(text)
    compiler = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
    if compiler is None:
        sys.exit("whole_run.py: no C compiler found")
    subprocess.run([compiler, "-O2", "-static", *options, "-o", binary, source], check=True)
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
    parser.add_argument("--against", help="another build's domaincheck, timed in the same rounds")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        programs = {
            EXIT_ONLY_LABEL: [build(scratch, "exit_only", EXIT_ONLY, "-nostdlib")],
            DO_NOTHING_LABEL: [build(scratch, "nothing", DO_NOTHING)],
            "domaincheck": [os.path.abspath(args.domaincheck), args.name],
        }
        if args.against:
            programs["domaincheck (--against)"] = [os.path.abspath(args.against), args.name]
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

    exit_only = statistics.median(times[EXIT_ONLY_LABEL])
    do_nothing = statistics.median(times[DO_NOTHING_LABEL])
    print(f"{args.runs} runs each, median wall time per run (spawn to exit),")
    print("and its ratio to the exit-only and to the do-nothing glibc program:")
    for label, samples in times.items():
        median = statistics.median(samples)
        print(f"  {label:26} {median / 1000:8.1f} us   {median / exit_only:5.2f}x"
              f"   {median / do_nothing:5.2f}x")


if __name__ == "__main__":
    main()
