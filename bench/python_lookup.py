#!/usr/bin/python3
"""Times the Python module on the benchmark corpus, beside tldextract and
publicsuffix2 from Debian, and on a local Dask cluster.

The corpus comes from write_name_corpus (the lookup benchmark's names), as
str (bytes that are not UTF-8 as surrogateescape reads them). Each round
times, one after the other on one core: a Python loop of one call a name
(public_suffix.registrable_domain and look_up, and registrable_domain
gathered in a list; tldextract's extractor,
TLDExtract(suffix_list_urls=(), cache_dir=None), called on the name;
publicsuffix2's get_sld), and the bulk forms (registrable_domains and
look_up_many over the whole list, their results freed in the time, and
look_up_full of each name gathered in a list, look_up_many's fields), and
tldextract's registered_domain of each name gathered in a list, the same
result as registrable_domains. The list of registrable_domain results and
registrable_domains are timed twice: their results freed in the time, and
kept until the clock stops, as a caller keeps them, and freed after. It prints nanoseconds a name (median of the
rounds) and each one's ratio to ours (median of the ratios per round).

Then Dask: the names ten times over (different seeds), in 8 files, judged
by the recipe of python/examples/dask_domains.py (look_up_many on each
partition, each worker writing its partitions' rows to files of its own)
on a LocalCluster of 1 worker process and one of 4, turn about in each
round, and domaincheck-batch with the recipe's fields over the same files
on one core; it prints names per second and the ratios.

    python3 bench/python_lookup.py build/release [--names N] [--rounds R] [--cpu C]
                                   [--dask-rounds R] [--no-dask]

Then registrable_domains of the names twice over, alone and beside a Python
thread that runs all along (on two cores), and the C++ registrable_domain
loop over the same names (bench/time_registrable_domain).

The module is taken from the build tree (build/release/python), so it needs
a build with -DDOMAINCHECK_PYTHON=ON; run it with the Python the module is
built for (Debian's /usr/bin/python3).
"""

import argparse
import gc
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def corpus(tool, count, seed):
    text = subprocess.run([tool, str(count), str(seed)], capture_output=True, check=True).stdout
    return text.decode("utf-8", "surrogateescape").split("\n")[:-1]


class Kept:
    """A contender whose result is kept until its time is taken, as a caller
    keeps what it asked for, and freed after: its time is the call's alone."""

    def __init__(self, function):
        self.function = function


def timed(function):
    if isinstance(function, Kept):
        start = time.perf_counter()
        result = function.function()
        seconds = time.perf_counter() - start
        del result
        return seconds
    start = time.perf_counter()
    function()
    return time.perf_counter() - start


def one_core(args, names):
    import public_suffix

    contenders = {}
    registrable_domain, look_up = public_suffix.registrable_domain, public_suffix.look_up

    def loop_registrable_domain():
        for name in names:
            registrable_domain(name)

    def loop_look_up():
        for name in names:
            look_up(name)

    contenders["public_suffix.registrable_domain, a call a name"] = loop_registrable_domain
    contenders["public_suffix.look_up, a call a name"] = loop_look_up
    # The same list as registrable_domains gives, made by the Python loop.
    contenders["[public_suffix.registrable_domain(name) ...]"] = \
        lambda: [registrable_domain(name) for name in names]
    contenders["public_suffix.registrable_domains(names)"] = lambda: public_suffix.registrable_domains(names)
    # The same two, their results freed once the clock has stopped.
    contenders["[public_suffix.registrable_domain(name) ...], freed after"] = \
        Kept(lambda: [registrable_domain(name) for name in names])
    contenders["public_suffix.registrable_domains(names), freed after"] = \
        Kept(lambda: public_suffix.registrable_domains(names))
    contenders["public_suffix.look_up_many(names)"] = lambda: public_suffix.look_up_many(names)
    # The same fields, a FullMatch a name.
    look_up_full = public_suffix.look_up_full
    contenders["[public_suffix.look_up_full(name) ...]"] = lambda: [look_up_full(name) for name in names]
    # Results kept, as a caller keeps them: with the garbage collector on,
    # and off (what results it need not track cost it).
    contenders["[public_suffix.look_up(name) ...], kept"] = lambda: [look_up(name) for name in names]

    def kept_without_collector():
        gc.disable()
        try:
            return [look_up(name) for name in names]
        finally:
            gc.enable()

    contenders["the same, the collector off"] = kept_without_collector
    # The names as URLs, a name each (three forms in turn), their hosts
    # judged.
    urls = [("https://" + name + "/", name + "/path?q=1", "http://user@" + name + ":8080/x")[i % 3]
            for i, name in enumerate(names)]
    contenders["registrable_domains(urls, url=True)"] = lambda: public_suffix.registrable_domains(urls, url=True)
    try:
        import pandas
        series = pandas.Series(names)
        contenders["registrable_domains(Series)"] = lambda: public_suffix.registrable_domains(series)
        contenders["Series.map(registrable_domain)"] = lambda: series.map(registrable_domain)
    except ImportError:
        print("pandas is not installed (apt-get install python3-pandas): no figure for a Series")
    try:
        import tldextract
        extract = tldextract.TLDExtract(suffix_list_urls=(), cache_dir=None)
        extract("www.example.com")  # it reads its bundled list on the first call

        def loop_tldextract():
            for name in names:
                extract(name)

        contenders["tldextract, a call a name"] = loop_tldextract
        contenders["tldextract, [extract(name).registered_domain ...]"] = \
            lambda: [extract(name).registered_domain for name in names]
        contenders["tldextract, [extract(name) ...], kept"] = lambda: [extract(name) for name in names]
        contenders["tldextract, [extract(url).registered_domain ...]"] = \
            lambda: [extract(url).registered_domain for url in urls]
    except ImportError:
        print("tldextract is not installed (apt-get install python3-tldextract): no figure for it")
    try:
        import publicsuffix2
        psl = publicsuffix2.PublicSuffixList()

        def loop_publicsuffix2():
            for name in names:
                psl.get_sld(name)

        contenders["publicsuffix2 get_sld, a call a name"] = loop_publicsuffix2
    except ImportError:
        print("publicsuffix2 is not installed (apt-get install python3-publicsuffix2): no figure for it")

    times = {label: [] for label in contenders}
    for _ in range(args.rounds):
        for label, function in contenders.items():
            times[label].append(timed(function))

    ours = {"a call a name": "public_suffix.registrable_domain, a call a name",
            "bulk": "public_suffix.registrable_domains(names)"}
    print(f"\n{len(names):,} names as str, on core {args.cpu}, {args.rounds} rounds; ns a name (median), "
          "and the time of each against registrable_domain a call a name / against registrable_domains:")
    for label, seconds in times.items():
        ratios = [[t / o for t, o in zip(seconds, times[ours[key]])] for key in ("a call a name", "bulk")]
        print(f"  {label:52} {statistics.median(seconds) / len(names) * 1e9:8.0f} ns   "
              f"{statistics.median(ratios[0]):6.1f}x  {statistics.median(ratios[1]):6.1f}x")

    def ratio(label, other):
        if label in times and other in times:
            per_round = [t / o for t, o in zip(times[label], times[other])]
            print(f"  time of {label} / {other}: {statistics.median(per_round):.2f}x "
                  f"({min(per_round):.2f}-{max(per_round):.2f})")

    print("side by side, median (range) of the rounds:")
    ratio("[public_suffix.registrable_domain(name) ...]", "public_suffix.registrable_domains(names)")
    ratio("[public_suffix.registrable_domain(name) ...], freed after",
          "public_suffix.registrable_domains(names), freed after")
    ratio("[public_suffix.look_up_full(name) ...]", "public_suffix.look_up_many(names)")
    ratio("[public_suffix.look_up(name) ...], kept", "the same, the collector off")
    ratio("tldextract, [extract(name) ...], kept", "[public_suffix.look_up(name) ...], kept")
    ratio("Series.map(registrable_domain)", "registrable_domains(Series)")
    ratio("tldextract, [extract(url).registered_domain ...]", "registrable_domains(urls, url=True)")
    if args.cpp_loop:
        cpp = subprocess.run(pinned_argv([args.cpp_loop, str(len(names)), "1", str(args.rounds)], args.cpu),
                             capture_output=True, text=True, check=True).stdout
        cpp_ns = float(cpp.split()[0])
        bulk_ns = statistics.median(times["public_suffix.registrable_domains(names)"]) / len(names) * 1e9
        kept_ns = statistics.median(times["public_suffix.registrable_domains(names), freed after"]) \
            / len(names) * 1e9
        print(f"  the C++ registrable_domain loop over the same names: {cpp_ns:.1f} ns a name; "
              f"registrable_domains {kept_ns - cpp_ns:.1f} ns above it, "
              f"{bulk_ns - cpp_ns:.1f} ns with its results freed")


def pinned_argv(argv, cpu):
    return ["taskset", "-c", str(cpu)] + argv


def beside_a_busy_thread(names, rounds):
    """registrable_domains of `names` alone, and beside a thread that runs
    Python all along: seconds of each, best of the rounds."""
    import public_suffix

    def best():
        times = []
        for _ in range(rounds):
            start = time.perf_counter()
            public_suffix.registrable_domains(names)
            times.append(time.perf_counter() - start)
        return min(times)

    alone = best()
    stop = threading.Event()

    def busy():
        count = 0
        while not stop.is_set():
            count += 1

    thread = threading.Thread(target=busy)
    thread.start()
    try:
        beside = best()
    finally:
        stop.set()
        thread.join()
    print(f"\nregistrable_domains of {len(names):,} names beside a busy Python thread (two cores): "
          f"{beside:.3f} s, against {alone:.3f} s alone: {beside / alone:.2f}x")


def load_recipe(source_dir):
    sys.path.insert(0, os.path.join(source_dir, "python", "examples"))
    import dask_domains
    return dask_domains


def on_dask(args, tool, source_dir, scratch):
    from dask.distributed import Client, LocalCluster

    recipe = load_recipe(source_dir)
    files = []
    per_file = args.names * 10 // 8
    for index in range(8):
        path = os.path.join(scratch, f"names-{index}.txt")
        with open(path, "wb") as out:
            subprocess.run([tool, str(per_file), str(100 + index)], stdout=out, check=True)
        files.append(path)
    total = per_file * 8
    clusters = {}
    try:
        for workers in (1, 4):
            cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                                   dashboard_address="127.0.0.1:0", scheduler_kwargs={"dashboard": False})
            clusters[workers] = (cluster, Client(cluster, set_as_default=False))
        times = {workers: [] for workers in clusters}
        batch_times = []
        batch = [os.path.join(os.path.abspath(args.build_dir), "batch", "domaincheck-batch"), "-o", recipe.FIELDS] + files
        for _ in range(args.dask_rounds):
            for workers, (_, client) in clusters.items():
                output = os.path.join(scratch, f"out-{workers}")
                start = time.perf_counter()
                names, partitions = recipe.judge_files(files, output, scheduler=client.get, replace=True)
                times[workers].append(time.perf_counter() - start)
                assert (names, partitions) == (total, 8), (names, partitions)
            # The batch command on one core, the same fields of the same
            # files into one file.
            with open(os.path.join(scratch, "batch.tsv"), "wb") as out:
                start = time.perf_counter()
                subprocess.run(pinned_argv(batch, args.cpu), stdout=out, check=True)
                batch_times.append(time.perf_counter() - start)
    finally:
        for cluster, client in clusters.values():
            client.close()
            cluster.close()
    ratios = [one / four for one, four in zip(times[1], times[4])]
    print(f"\nDask, {total:,} names in 8 files (8 partitions), the recipe of python/examples/dask_domains.py, "
          f"{args.dask_rounds} rounds:")
    for workers, seconds in times.items():
        print(f"  {workers} worker process{'es' if workers > 1 else '':2}  {statistics.median(seconds):7.2f} s  "
              f"{total / statistics.median(seconds) / 1e6:6.2f} M names/s")
    print(f"  4 workers against 1: {statistics.median(ratios):.2f}x the throughput "
          f"({min(ratios):.2f}-{max(ratios):.2f})")
    print(f"  domaincheck-batch -o {recipe.FIELDS}, one core: {statistics.median(batch_times):.2f} s, "
          f"{total / statistics.median(batch_times) / 1e6:.2f} M names/s; 1 worker against it: "
          f"{statistics.median([b / one for b, one in zip(batch_times, times[1])]):.2f}x the throughput")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", help="the release build tree, with -DDOMAINCHECK_PYTHON=ON")
    parser.add_argument("--names", type=int, default=1_000_000, help="corpus size (default 1,000,000)")
    parser.add_argument("--rounds", type=int, default=5, help="rounds on one core (default 5)")
    parser.add_argument("--cpu", type=int, default=1, help="the core for the rounds on one core (default 1)")
    parser.add_argument("--dask-rounds", type=int, default=3, help="Dask rounds (default 3)")
    parser.add_argument("--no-dask", action="store_true", help="leave Dask out")
    parser.add_argument("--busy-cpu", type=int, help="a second core, for the run beside a busy thread "
                        "(default: the one after --cpu)")
    args = parser.parse_args()

    build = os.path.abspath(args.build_dir)
    sys.path.insert(0, os.path.join(build, "python"))
    source_dir = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    tool = os.path.join(build, "bench", "write_name_corpus")
    import public_suffix
    print(f"public_suffix {public_suffix.__version__}, list {public_suffix.list_revision()}, "
          f"Python {sys.version.split()[0]} ({sys.executable})")

    # The Dask workers import the module, and the recipe, as this process does.
    os.environ["PYTHONPATH"] = os.pathsep.join(
        [os.path.join(build, "python"), os.path.join(source_dir, "python", "examples")]
        + ([os.environ["PYTHONPATH"]] if os.environ.get("PYTHONPATH") else []))
    cpp_loop = os.path.join(build, "bench", "time_registrable_domain")
    args.cpp_loop = cpp_loop if os.access(cpp_loop, os.X_OK) else None
    cores = os.sched_getaffinity(0)
    names = corpus(tool, args.names, 1)
    os.sched_setaffinity(0, {args.cpu})
    one_core(args, names)
    os.sched_setaffinity(0, {args.cpu, args.busy_cpu if args.busy_cpu is not None else args.cpu + 1})
    beside_a_busy_thread(names * 2, args.rounds)
    os.sched_setaffinity(0, cores)  # the Dask workers are started from this process
    if not args.no_dask:
        with tempfile.TemporaryDirectory() as scratch:
            on_dask(args, tool, source_dir, scratch)


if __name__ == "__main__":
    main()
