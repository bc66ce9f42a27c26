#!/usr/bin/env python3
"""Times domaincheck-batch on a file of names made from the list's own rules.

The corpus comes from write_name_corpus (the lookup benchmark's names). Each
round runs domaincheck-batch with its default output (the verdict), with
`-o domain`, `-o domain,suffix`, `-o domain,suffix,icann_domain,icann_suffix`
and `--fold-case` (alone and with `-o domain`), and Debian's `psl --use-builtin-data -b --print-reg-domain`, on the
same file, one after the other, pinned to one core, input from the file and
output to a file, so that changes in the machine's load fall on all alike. It
prints names per second (median of the rounds), each one's time against the
default output's and psl's against each one's (medians of the ratios per
round), and each program's peak resident memory as getrusage reports it for
the child (through GNU time); then the default output on an input ten times
larger: from the file, through a pipe (`cat FILE | domaincheck-batch`), with
`-j 1/2/4/8` on the cores given by --cpus, and `cat` on the same file, side
by side in each round; and the lookup alone, in memory (a loop of
look_up, from bench/lookup_benchmark). With --against OTHER (another
build's domaincheck-batch, such as the one before a change), it first runs
both, turn about in each round, with each output form on one core and with
-j 1 and -j 8 on the larger input, and prints their time ratios and peak
memory side by side.

    python3 bench/batch_throughput.py build/release [--names N] [--rounds R] [--cpu C] [--cpus 1-8]
                                      [--against OTHER/batch/domaincheck-batch]
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

GNU_TIME = "/usr/bin/time"  # Debian's time package
# The domain and suffix by both sections and by the ICANN section alone.
BOTH = "-o domain,suffix,icann_domain,icann_suffix"
# The conversions, each beside what it is measured against.
URL_BASE = "-o domain, ASCII names"
URL = "--url -o domain, as URLs"
IDNA_BASE = "--fold-case -o domain, ASCII"
IDNA = "--idna -o domain, ASCII"

def write_corpus(tool, count, seeds, path):
    """Writes `count` names for each seed to `path`, one a line."""
    with open(path, "wb") as out:
        for seed in seeds:
            pid = os.posix_spawn(tool, [tool, str(count), str(seed)], {},
                                 file_actions=[(os.POSIX_SPAWN_DUP2, out.fileno(), 1)])
            _, status, _ = os.wait4(pid, 0)
            if os.waitstatus_to_exitcode(status) != 0:
                sys.exit(f"batch_throughput.py: {tool} failed")


def run(argv, input_path, output_path):
    """Runs argv with stdin from input_path, stdout to output_path and stderr
    to /dev/null (psl complains about every name it cannot fold to lower
    case); returns wall seconds and peak resident memory in KiB.

    The memory is GNU time's report for its own child: a child spawned from
    this Python process would start out with Python's peak as its own."""
    rss_path = output_path + ".rss"
    argv = [GNU_TIME, "-f", "%M", "-o", rss_path] + argv
    with open(input_path, "rb") as source, open(output_path, "wb") as sink, \
            open(os.devnull, "wb") as nowhere:
        actions = [(os.POSIX_SPAWN_DUP2, source.fileno(), 0),
                   (os.POSIX_SPAWN_DUP2, sink.fileno(), 1),
                   (os.POSIX_SPAWN_DUP2, nowhere.fileno(), 2)]
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, {}, file_actions=actions)
        _, status = os.waitpid(pid, 0)
        seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"batch_throughput.py: {' '.join(argv)} exited with status {status}")
    with open(rss_path) as report:
        return seconds, int(report.read().split()[-1])


def pinned(argv, cpu):
    taskset = shutil.which("taskset")
    if taskset is None:
        sys.exit("batch_throughput.py: taskset (util-linux) is needed to pin the runs to a core")
    return [taskset, "-c", str(cpu)] + argv


def count_lines(path):
    with open(path, "rb") as f:
        return sum(block.count(b"\n") for block in iter(lambda: f.read(1 << 20), b""))


def lookup_alone(benchmark, cpu, rounds):
    """Nanoseconds a name of a loop of look_up, a figure a round, or nothing
    when the benchmark was not built."""
    if not os.access(benchmark, os.X_OK):
        print("bench/lookup_benchmark is not built (Google Benchmark): no figure for the lookup alone")
        return None
    found = []
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        for _ in range(rounds):
            subprocess.run(pinned([benchmark, "--benchmark_filter=LookUpLoop/icann_only:0",
                                   "--benchmark_out=" + report.name, "--benchmark_out_format=json"], cpu),
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(report.name) as results:
                runs = json.load(results)["benchmarks"]
            for run in runs:
                if run["name"].split("/")[0] == "BM_LookUpLoop":
                    found.append(1e9 / run["items_per_second"])
    return found


def compare(batch, other, small, large, args):
    """This build's domaincheck-batch against another, turn about in each
    round: each output form on one core, then -j 1 and -j 8 on the larger
    input; prints the median (range) of this one's time over the other's,
    and the peak RSS of both."""
    rows = [("verdict", [], small, args.cpu), ("-n", ["-n"], small, args.cpu),
            ("-o domain", ["-o", "domain"], small, args.cpu),
            ("-o domain,suffix,section,name", ["-o", "domain,suffix,section,name"], small, args.cpu),
            ("--fold-case -o domain", ["--fold-case", "-o", "domain"], small, args.cpu),
            ("-j 1, 10x input", ["-j", "1"], large, args.cpus), ("-j 8, 10x input", ["-j", "8"], large, args.cpus)]
    taskset = shutil.which("taskset")
    times = {(label, which): [] for label, _, _, _ in rows for which in ("this", "other")}
    memory = {key: 0 for key in times}
    output = small + ".compared"
    for _ in range(args.rounds):
        for label, options, path, cores in rows:
            outputs = {}
            for which, program in (("this", batch), ("other", other)):
                seconds, rss = run([taskset, "-c", str(cores), program] + options + [path], path, output)
                with open(output, "rb") as written:
                    outputs[which] = hash(written.read())
                times[(label, which)].append(seconds)
                memory[(label, which)] = max(memory[(label, which)], rss)
            if outputs["this"] != outputs["other"]:
                sys.exit(f"batch_throughput.py: {label}: the two builds wrote different output")
    print(f"this build against {other} (time this / other, median (range) of {args.rounds} rounds):")
    for label, _, _, _ in rows:
        ratios = [t / o for t, o in zip(times[(label, "this")], times[(label, "other")])]
        print(f"  {label:30} {statistics.median(ratios):.3f}x ({min(ratios):.3f}-{max(ratios):.3f}); "
              f"peak RSS {memory[(label, 'this')] / 1024:.1f} MiB against {memory[(label, 'other')] / 1024:.1f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", help="the release build tree (build/release)")
    parser.add_argument("--names", type=int, default=2_000_000, help="corpus size (default 2,000,000)")
    parser.add_argument("--rounds", type=int, default=5, help="rounds (default 5)")
    parser.add_argument("--cpu", type=int, default=1, help="the core to run on (default 1)")
    parser.add_argument("--cpus", default="1-8", help="the cores for -j (taskset list, default 1-8)")
    parser.add_argument("--against", help="another domaincheck-batch to compare with, side by side")
    args = parser.parse_args()

    batch = os.path.abspath(os.path.join(args.build_dir, "batch", "domaincheck-batch"))
    tool = os.path.abspath(os.path.join(args.build_dir, "bench", "write_name_corpus"))
    psl = shutil.which("psl")
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit("batch_throughput.py: GNU time is needed for the memory figures (apt-get install time)")
    with tempfile.TemporaryDirectory() as scratch:
        small = os.path.join(scratch, "names")
        large = os.path.join(scratch, "names_x10")
        output = os.path.join(scratch, "verdicts")
        write_corpus(tool, args.names, [1], small)
        write_corpus(tool, args.names, range(1, 11), large)
        size = os.path.getsize(small)
        print(f"{args.names:,} names, {size / args.names:.1f} bytes a name with its line feed; "
              f"core {args.cpu}; {args.rounds} rounds")

        if args.against:
            compare(batch, os.path.abspath(args.against), small, large, args)

        default = "domaincheck-batch"
        variants = {
            default: [],
            "-o domain": ["-o", "domain"],
            "-o domain,suffix": ["-o", "domain,suffix"],
            BOTH: ["-o", BOTH[3:]],
            "--fold-case": ["--fold-case"],
            "--fold-case -o domain": ["--fold-case", "-o", "domain"],
        }
        programs = {label: pinned([batch] + options + [small], args.cpu) for label, options in variants.items()}
        # The names --fold-case judges, judged without it: what the fold
        # itself costs, apart from the folded names matching rules that the
        # upper-case ones did not.
        lowered = small + ".lower"
        with open(small, "rb") as names, open(lowered, "wb") as out:
            out.write(names.read().translate(bytes.maketrans(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                                             b"abcdefghijklmnopqrstuvwxyz")))
        lowered_label = "default, names lowered"
        variants[lowered_label] = []
        programs[lowered_label] = pinned([batch, lowered], args.cpu)
        # Hosts as URLs (--url), on the corpus's ASCII names (for which
        # --idna needs no UTS #46), beside -o domain on the names themselves.
        ascii_names = small + ".ascii"
        urls = small + ".urls"
        with open(small, "rb") as names, open(ascii_names, "wb") as out, open(urls, "wb") as url_out:
            for i, line in enumerate(line for line in names if line.isascii()):
                out.write(line)
                host = line.rstrip(b"\n")
                url_out.write((b"https://" + host + b"/", host + b"/path?q=1", b"http://user@" + host + b":8080/x")[i % 3]
                              + b"\n")
        with open(ascii_names, "rb") as f:
            ascii_count = sum(1 for _ in f)
        conversions = {
            URL_BASE: [batch, "-o", "domain", ascii_names],
            URL: [batch, "--url", "-o", "domain", urls],
            IDNA_BASE: [batch, "--fold-case", "-o", "domain", ascii_names],
            IDNA: [batch, "--idna", "-o", "domain", ascii_names],
        }
        for label, argv in conversions.items():
            programs[label] = pinned(argv, args.cpu)
        psl_label = "psl -b --print-reg-domain"
        if psl:
            programs[psl_label] = pinned([psl, "--use-builtin-data", "-b", "--print-reg-domain"], args.cpu)
        else:
            print("psl is not installed: no ratio (apt-get install psl)")
        times = {label: [] for label in programs}
        memory = {label: 0 for label in programs}
        for _ in range(args.rounds):
            for label, argv in programs.items():
                seconds, rss = run(argv, small, output)
                expected = ascii_count if label in conversions else args.names
                if (label in variants or label in conversions) and count_lines(output) != expected:
                    sys.exit(f"batch_throughput.py: {label} wrote a line count other than {expected}")
                times[label].append(seconds)
                memory[label] = max(memory[label], rss)

        def ratio(slower, faster):
            """Median and range of the per-round ratios of two programs' times."""
            ratios = [s / f for s, f in zip(times[slower], times[faster])]
            return f"{statistics.median(ratios):.2f}x ({min(ratios):.2f}-{max(ratios):.2f})"

        for label in programs:
            best, median = min(times[label]), statistics.median(times[label])
            count = ascii_count if label in conversions else args.names
            line = (f"  {label:26} {count / median / 1e6:7.2f} M names/s (median; best "
                    f"{count / best / 1e6:.2f}), {median * 1e9 / count:6.1f} ns a name, "
                    f"peak RSS {memory[label] / 1024:.1f} MiB")
            if label in variants and label != default:
                line += f"; time / default {ratio(label, default)}"
            print(line)
        print("  time of --fold-case -o domain / -o domain: " + ratio("--fold-case -o domain", "-o domain"))
        print(f"  time of {BOTH} / -o domain,suffix (both rule sets in one walk): "
              + ratio(BOTH, "-o domain,suffix"))
        print(f"  time of --fold-case / {lowered_label} (the same names judged): "
              + ratio("--fold-case", lowered_label))
        print(f"  names/s of {URL} / {URL_BASE} ({ascii_count:,} names): " + ratio(URL_BASE, URL))
        print(f"  time of {IDNA} / {IDNA_BASE}: " + ratio(IDNA, IDNA_BASE))
        if psl:
            print("  ratio psl time / domaincheck-batch time per round, median (range):")
            for label in variants:
                print(f"    {label:26} {ratio(psl_label, label)}")

        # The input ten times larger, in every way it may come; a pipe's
        # writer (cat) runs on a core of its own, next to the pinned one.
        names = 10 * args.names
        shell = "/bin/sh"
        taskset = shutil.which("taskset")
        big = {
            "file": pinned([batch, large], args.cpu),
            "pipe (cat FILE |)": [shell, "-c", f'cat "$1" | exec {taskset} -c {args.cpu} "$2"', "sh", large, batch],
        }
        for jobs in (1, 2, 4, 8):
            big[f"-j {jobs}"] = [taskset, "-c", args.cpus, batch, "-j", str(jobs), large]
        big["cat FILE"] = pinned(["cat", large], args.cpu)
        big_times = {label: [] for label in big}
        big_memory = {label: 0 for label in big}
        for _ in range(args.rounds):
            for label, argv in big.items():
                seconds, rss = run(argv, large, output)
                if label in ("file",) and count_lines(output) != names:
                    sys.exit(f"batch_throughput.py: {label} wrote a line count other than {names}")
                big_times[label].append(seconds)
                big_memory[label] = max(big_memory[label], rss)
        # The lookup alone, in memory, on the lookup benchmark's 200,000
        # names, in a loop of look_up.
        lookup = lookup_alone(os.path.join(args.build_dir, "bench", "lookup_benchmark"), args.cpu, args.rounds)
        if lookup:
            print(f"lookup alone, in memory, on 200,000 names: a loop of look_up {statistics.median(lookup):.1f} "
                  f"ns a name ({min(lookup):.1f}-{max(lookup):.1f})")
        print(f"{names:,} names ({os.path.getsize(large) / 2**20:.0f} MiB); -j on cores {args.cpus}:")
        for label in big:
            median = statistics.median(big_times[label])
            ratios = [f / t for f, t in zip(big_times["file"], big_times[label])]
            print(f"  {label:26} {names / median / 1e6:7.2f} M names/s (median), {median * 1e9 / names:6.1f} ns a name, "
                  f"peak RSS {big_memory[label] / 1024:.1f} MiB; speed / file {statistics.median(ratios):.2f}x "
                  f"({min(ratios):.2f}-{max(ratios):.2f})")


if __name__ == "__main__":
    main()
