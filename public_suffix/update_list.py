#!/usr/bin/env python3
"""Replaces the vendored public suffix list with another revision.

    public_suffix/update_list.py NEW_LIST [--revision REVISION]

Checks NEW_LIST with the generator first, so a malformed list never replaces
a good one; then copies it to public_suffix/public_suffix_list.dat unchanged,
records its revision in public_suffix_list.revision (from --revision, else
from the list's header or file name), and prints the old and the new
revision and how many rules were added and removed.
"""

import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "generate_table.py")


def run_generator(*args):
    result = subprocess.run([sys.executable, GENERATOR, *args], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(result.stderr.strip() or f"generate_table.py failed on {args[0]}")
    return result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("list", help="the new list file")
    parser.add_argument("--revision", help="its revision, when neither header nor name tells")
    parser.add_argument("--into", default=HERE, help=argparse.SUPPRESS)  # for the tests
    args = parser.parse_args()

    target = os.path.join(args.into, "public_suffix_list.dat")
    revision_file = os.path.join(args.into, "public_suffix_list.revision")
    new_rules = set(run_generator(args.list, "--print-rules").split())
    revision = args.revision or run_generator(args.list, "--print-revision").strip()
    if revision == "unknown":
        sys.exit(f"{args.list}: the list states no revision; give one with --revision")
    old_rules = set(run_generator(target, "--print-rules").split()) if os.path.exists(target) else set()
    try:
        with open(revision_file) as existing:
            old_revision = existing.read().strip()
    except FileNotFoundError:
        old_revision = "none"

    shutil.copyfile(args.list, target)
    with open(revision_file, "w") as out:
        out.write(revision + "\n")
    print(f"revision {old_revision} -> {revision}: {len(new_rules)} rules, "
          f"{len(new_rules - old_rules)} added, {len(old_rules - new_rules)} removed")


if __name__ == "__main__":
    main()
