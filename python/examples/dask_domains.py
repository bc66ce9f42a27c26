#!/usr/bin/python3
"""Registrable domains of the host names in many files, on a Dask cluster.

Reads the names one a line from each FILE (a partition a file), and has a
worker judge each partition with one call of public_suffix.rows_of_text
and write its rows to a file of its own in OUTPUT_DIR: part-00000.tsv for the first
partition, and so on. The rows are those that
`domaincheck-batch -o domain,suffix,section,name` writes for the lines
(formatted by that command's own code): the fields of the name without the
white space at its ends and the name as it was read (without the CR of a
CRLF line end), tab-separated, with tab, line feed, CR and backslash
written as \\t, \\n, \\r and \\\\. So the part files put together in order
are what `domaincheck-batch -o domain,suffix,section,name FILE...` writes
for the same files in the same order (a glob's matches in sorted order):
each file is a partition, and a last line without its line feed is a line
of its own. (`cat FILE... | domaincheck-batch ...` differs where a file
lacks its last line feed: cat joins that line to the next file's first.)
An OUTPUT_DIR that holds part files of an earlier run is refused (status
2), unless --replace removes them first.

    dask_domains.py OUTPUT_DIR FILE... [--workers N] [--threads T] [--replace]
    dask_domains.py OUTPUT_DIR FILE... --scheduler tcp://HOST:8786 [--replace]

Without --scheduler it starts a cluster of N worker processes on this
machine (2 unless given); with it, it runs on the cluster whose scheduler
listens there, whose workers must reach the FILEs and OUTPUT_DIR by the same
paths (a shared file system) and have the public_suffix package installed.
A FILE may be a glob, or any URL fsspec reads (s3://bucket/names-*.txt).
"""

import argparse
import os
import re
import sys
import time

import dask
import dask.bytes
import public_suffix

FIELDS = "domain,suffix,section,name"
PART = re.compile(r"part-\d{5}\.tsv")


def write_partition(text, path, icann_only=False, fold_case=False):
    """Writes the rows of one partition (a file's bytes) to `path`, on the
    worker that holds it, as domaincheck-batch -o domain,suffix,section,name
    writes them for that file; returns how many names it judged."""
    data = public_suffix.rows_of_text(text, FIELDS, icann_only=icann_only, fold_case=fold_case)
    with open(path, "wb") as out:
        out.write(data)
    # A row a line, a last line without its line feed too: counted in the
    # text, shorter than its rows.
    return text.count(b"\n") + (not text.endswith(b"\n") if text else 0)


def earlier_parts(output_dir):
    """The part files already in `output_dir`, by name."""
    try:
        return sorted(name for name in os.listdir(output_dir) if PART.fullmatch(name))
    except FileNotFoundError:
        return []


def judge_files(files, output_dir, icann_only=False, fold_case=False, scheduler=None, replace=False):
    """Judges the names of `files` on the default Dask client (the last one
    made), or on the scheduler given (a client's get); returns the number of
    names and of partitions. Part files of an earlier run in `output_dir`
    are removed first with `replace`, else they raise FileExistsError: the
    folder would hold rows of two runs."""
    # Each file's bytes whole, a partition a file: the module splits them
    # into lines as the batch command does (at line feeds alone, bytes that
    # are not UTF-8 kept), where Python objects of every line would cost
    # more than judging them.
    _, blocks = dask.bytes.read_bytes(files, delimiter=b"\n", blocksize=None, sample=False)
    partitions = [block for per_file in blocks for block in per_file]
    os.makedirs(output_dir, exist_ok=True)
    earlier = earlier_parts(output_dir)
    if earlier and not replace:
        raise FileExistsError(f"{output_dir} holds {len(earlier)} part files of an earlier run "
                              f"({earlier[0]} ...): remove them, or give --replace")
    for name in earlier:
        os.remove(os.path.join(output_dir, name))
    writes = [
        dask.delayed(write_partition)(partition, os.path.join(output_dir, f"part-{index:05d}.tsv"),
                                      icann_only, fold_case)
        for index, partition in enumerate(partitions)
    ]
    counts = dask.compute(*writes, scheduler=scheduler)
    return sum(counts), len(partitions)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("output_dir")
    parser.add_argument("files", nargs="+")
    parser.add_argument("--scheduler", help="the address of a running cluster's scheduler")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of a local cluster")
    parser.add_argument("--threads", type=int, default=1, help="threads of each local worker")
    parser.add_argument("--icann-only", action="store_true")
    parser.add_argument("--fold-case", action="store_true")
    parser.add_argument("--replace", action="store_true",
                        help="remove the part files an earlier run left in OUTPUT_DIR")
    args = parser.parse_args()
    earlier = earlier_parts(args.output_dir)
    if earlier and not args.replace:
        parser.exit(2, f"{parser.prog}: {args.output_dir} holds {len(earlier)} part files of an earlier run "
                       f"({earlier[0]} ...): remove them, or give --replace\n")

    from dask.distributed import Client, LocalCluster

    start = time.perf_counter()
    if args.scheduler:
        client = Client(args.scheduler)
        cluster = None
    else:
        # No dashboard: the scheduler's own HTTP server (its health checks)
        # takes a free port of the loopback.
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=args.threads, processes=True,
                               host="127.0.0.1", dashboard_address="127.0.0.1:0",
                               scheduler_kwargs={"dashboard": False})
        client = Client(cluster)
    try:
        ready = time.perf_counter()
        names, partitions = judge_files(args.files, args.output_dir, args.icann_only, args.fold_case,
                                        replace=args.replace)
        done = time.perf_counter()
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    print(f"{names} names in {partitions} partitions: {done - ready:.3f} s "
          f"(the cluster took {ready - start:.3f} s to start)")
    return 0


if __name__ == "__main__":  # the workers import this file too, and must not run this
    sys.exit(main())
