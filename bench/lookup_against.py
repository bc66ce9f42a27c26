#!/usr/bin/env python3
"""Times this build's lookup_benchmark against another build's, turn about.

Each round runs both binaries once, pinned to one core, on the benchmarks
that --filter selects, so that changes in the machine's load fall on both
alike; the script prints, for each benchmark both have, the median time of
each and the median (and range) of the per-round ratios this / other. A
benchmark that only this build has is printed with its own median.

    python3 bench/lookup_against.py build/release/bench/lookup_benchmark OTHER/bench/lookup_benchmark
                                    [--filter REGEX] [--rounds R] [--cpu C] [--min-time S]
"""

import argparse
import csv
import os
import shutil
import statistics
import subprocess
import sys
import tempfile


def run(binary, args, out_path):
    """{benchmark name: (real time, its unit)} of one run of `binary`."""
    argv = [shutil.which("taskset"), "-c", str(args.cpu), binary, f"--benchmark_filter={args.filter}",
            f"--benchmark_min_time={args.min_time}", f"--benchmark_out={out_path}", "--benchmark_out_format=csv"]
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out_path, newline="") as report:
        lines = report.read().splitlines()
    header = next(i for i, line in enumerate(lines) if line.startswith("name,"))
    return {row["name"]: (float(row["real_time"]), row["time_unit"]) for row in csv.DictReader(lines[header:])
            if not row.get("error_occurred")}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("this", help="this build's lookup_benchmark")
    parser.add_argument("other", help="the other build's lookup_benchmark")
    parser.add_argument("--filter", default="BM_Domaincheck$|BM_DomaincheckLookUp|BM_LookUpLoop|BM_LoadVendoredList",
                        help="the benchmarks to run (a --benchmark_filter regex)")
    parser.add_argument("--rounds", type=int, default=7, help="rounds (default 7)")
    parser.add_argument("--cpu", type=int, default=1, help="the core to run on (default 1)")
    parser.add_argument("--min-time", type=float, default=0.2, help="seconds a benchmark runs (default 0.2)")
    args = parser.parse_args()
    if shutil.which("taskset") is None:
        sys.exit("lookup_against.py: taskset (util-linux) is needed to pin the runs to a core")

    times = {"this": {}, "other": {}}
    units = {}
    with tempfile.TemporaryDirectory() as scratch:
        out_path = os.path.join(scratch, "report.csv")
        for _ in range(args.rounds):
            for which in ("this", "other"):
                for name, (value, unit) in run(os.path.abspath(getattr(args, which)), args, out_path).items():
                    times[which].setdefault(name, []).append(value)
                    units[name] = unit
    print(f"{args.this} against {args.other}, {args.rounds} rounds on core {args.cpu}; "
          "median time of each, and this / other per round, median (range):")
    for name, mine in times["this"].items():
        theirs = times["other"].get(name)
        if theirs is None:
            print(f"  {name:40} {statistics.median(mine):10.3f} {units[name]:2}   (this build only)")
            continue
        ratios = [a / b for a, b in zip(mine, theirs)]
        print(f"  {name:40} {statistics.median(mine):10.3f} {statistics.median(theirs):10.3f} {units[name]:2}   "
              f"{statistics.median(ratios):.3f}x ({min(ratios):.3f}-{max(ratios):.3f})")


if __name__ == "__main__":
    main()
