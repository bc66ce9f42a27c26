#!/usr/bin/env python3
"""Times domaincheck-batch --url -o domain on URLs made from the benchmark
corpus's ASCII names, file to file, beside tldts's getDomain (with
allowPrivateDomains) over the same URLs in memory, in node.

tldts comes from npm: `npm install tldts` in a folder, given as --tldts
(the folder that holds node_modules). Each round runs both, pinned to one
core; the figures are medians, and the ratio the median of the rounds'.

    python3 bench/url_against_tldts.py build/release --tldts DIR [--names N] [--rounds R] [--cpu C]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

NODE_TIMER = r"""
const t = require("tldts");
const urls = require("fs").readFileSync(process.argv[1], "latin1").split("\n");
urls.pop();
const start = process.hrtime.bigint();
let found = 0;
for (const url of urls) {
    if (t.getDomain(url, {allowPrivateDomains: true}) !== null) found++;
}
console.log(Number(process.hrtime.bigint() - start) / 1e9, found);
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--tldts", required=True, help="the folder whose node_modules holds tldts")
    parser.add_argument("--names", type=int, default=2_000_000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cpu", type=int, default=1)
    args = parser.parse_args()
    node, taskset = shutil.which("node"), shutil.which("taskset")
    if node is None or taskset is None:
        sys.exit("url_against_tldts.py: node and taskset are needed")
    batch = os.path.abspath(os.path.join(args.build_dir, "batch", "domaincheck-batch"))
    tool = os.path.abspath(os.path.join(args.build_dir, "bench", "write_name_corpus"))
    with tempfile.TemporaryDirectory() as scratch:
        names = subprocess.run([tool, str(args.names), "1"], capture_output=True, check=True).stdout
        hosts = [line for line in names.split(b"\n")[:-1] if line.isascii()]
        urls = os.path.join(scratch, "urls")
        with open(urls, "wb") as out:
            for i, host in enumerate(hosts):
                out.write((b"https://" + host + b"/", host + b"/path?q=1", b"http://user@" + host + b":8080/x")[i % 3]
                          + b"\n")
        output = os.path.join(scratch, "domains")
        ours, theirs = [], []
        for _ in range(args.rounds):
            with open(output, "wb") as sink:
                start = time.perf_counter()
                subprocess.run([taskset, "-c", str(args.cpu), batch, "--url", "-o", "domain", urls], stdout=sink,
                               check=True)
                ours.append(time.perf_counter() - start)
            result = subprocess.run([taskset, "-c", str(args.cpu), node, "-e", NODE_TIMER, urls], cwd=args.tldts,
                                    capture_output=True, text=True, check=True)
            theirs.append(float(result.stdout.split()[0]))
        count = len(hosts)
        ratios = sorted(t / o for t, o in zip(theirs, ours))
        print(f"{count:,} URLs made from the corpus's ASCII names, core {args.cpu}, {args.rounds} rounds:")
        print(f"  domaincheck-batch --url -o domain, file to file  {statistics.median(ours) / count * 1e9:7.1f} ns a URL")
        print(f"  tldts getDomain, in memory                       {statistics.median(theirs) / count * 1e9:7.1f} ns a URL")
        print(f"  time of tldts / domaincheck-batch: {statistics.median(ratios):.2f}x ({ratios[0]:.2f}-{ratios[-1]:.2f})")


if __name__ == "__main__":
    main()
