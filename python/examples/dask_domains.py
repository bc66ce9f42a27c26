#!/usr/bin/python3
"""Registrable domains of the host names in many files, on a Dask cluster.

Reads the names one a line from each FILE (a partition a file), judges each
partition on a worker with public_suffix.look_up_many, and has each worker
write its partitions' rows to files of their own in OUTPUT_DIR:
part-00000.tsv for the first partition, and so on. Each row is what
`domaincheck-batch -o domain,suffix,section,name` writes for the name:
the fields of the name without the white space at its ends, the name as it
was read (without the CR of a CRLF line end), tab-separated, with tab, line
feed, CR and backslash written as \\t, \\n, \\r and \\\\. So the files put
together in order are that command's output for the files put together.

    dask_domains.py OUTPUT_DIR FILE... [--workers N] [--threads T]
    dask_domains.py OUTPUT_DIR FILE... --scheduler tcp://HOST:8786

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
import dask.bag
import public_suffix

# What the batch command's field escape changes.
SPECIAL = re.compile(r"[\\\t\n\r]")
ESCAPES = {"\\": "\\\\", "\t": "\\t", "\n": "\\n", "\r": "\\r"}


def escaped(field):
    """A field as domaincheck-batch writes it: empty for none."""
    if field is None:
        return ""
    if SPECIAL.search(field) is None:
        return field
    return SPECIAL.sub(lambda match: ESCAPES[match.group()], field)


def rows(lines, icann_only=False, fold_case=False):
    """The output rows of a partition's lines (each with its line feed, but
    perhaps the last), as domaincheck-batch -o domain,suffix,section,name
    writes them, each ending with a line feed."""
    names = [line[:-1] if line.endswith("\n") else line for line in lines]
    found = public_suffix.look_up_many(names, trim=True, icann_only=icann_only, fold_case=fold_case)
    out = []
    for name, domain, suffix, section in zip(names, found.domain, found.suffix, found.section):
        if name.endswith("\r"):
            name = name[:-1]  # the CR of a CRLF line end is no part of the name field
        if section is None:
            section = "" if suffix is None else "-"  # no suffix, or the default rule's
        out.append(f"{escaped(domain)}\t{escaped(suffix)}\t{section}\t{escaped(name)}\n")
    return out


def write_partition(lines, path, icann_only=False, fold_case=False):
    """Writes the rows of one partition to `path`, on the worker that holds
    it; returns how many names it judged."""
    text = "".join(rows(lines, icann_only, fold_case))
    # Bytes that were not UTF-8 were read as surrogates; they go out as they came in.
    with open(path, "wb") as out:
        out.write(text.encode("utf-8", "surrogateescape"))
    return len(lines)


def judge_files(files, output_dir, icann_only=False, fold_case=False, scheduler=None):
    """Judges the names of `files` on the default Dask client (the last one
    made), or on the scheduler given (a client's get); returns the number of
    names and of partitions."""
    # Plain lines: split at line feeds alone (no universal newlines), bytes
    # that are not UTF-8 kept as surrogates, nothing dropped or converted
    # (as a CSV reader would drop blank lines and read "nan" as missing).
    lines = dask.bag.read_text(files, encoding="utf-8", errors="surrogateescape", linedelimiter="\n")
    partitions = lines.to_delayed()
    os.makedirs(output_dir, exist_ok=True)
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
    args = parser.parse_args()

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
        names, partitions = judge_files(args.files, args.output_dir, args.icann_only, args.fold_case)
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
