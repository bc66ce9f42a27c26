#!/usr/bin/env python3
"""Replaces the vendored public suffix list with another revision.

    public_suffix/update_list.py NEW_LIST [--revision REVISION] [--origin TEXT] [--allow-older]
                                 [--build-table PATH] [--cmake PATH]

Checks NEW_LIST with build_table first (the build's, build/release by
default), so a malformed list never replaces a good one; then copies it to public_suffix/public_suffix_list.dat unchanged,
records its revision in public_suffix_list.revision (from --revision, else
from the list's header or file name) and where it came from in
public_suffix_list.origin (from --origin; without it the file says the
origin was not recorded, so that it never describes an older list), and
prints the old and the new revision and the rules added and removed (the
first fifty of each, and how many in all).

The revision must begin with the list's date (2023-02-09, 2026-08-01_10-00-00_UTC):
the package version is made from it. A list older than the vendored one is
refused unless --allow-older is given, so that a stale download does not
quietly take back rules. What a revision is, and the version it gives, is
revision.cmake's to say (run by cmake -P); the versions of two dated
revisions sort as the revisions do.
"""

import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD_TABLE = os.path.join(HERE, "..", "build", "release", "public_suffix", "build_table")
REVISION_SCRIPT = os.path.join(HERE, "revision.cmake")
SHOWN = 50  # rules listed of each kind; the rest are counted
ARGS = None


def run_build_table(*args):
    result = subprocess.run([ARGS.build_table, *args], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(result.stderr.strip() or f"build_table failed on {args[0]}")
    return result.stdout


def dated_version(revision):
    """The package version's part after "+psl" of a dated revision, as
    revision.cmake gives it (20260801.100000), as a pair of numbers that sort
    as it does; None for a revision that does not begin with a date."""
    result = subprocess.run([ARGS.cmake, f"-DREVISION={revision}", "-P", REVISION_SCRIPT],
                            capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{REVISION_SCRIPT}: {result.stderr.strip()}")
    version, date = result.stdout.split("\n")[:2]
    if not date:
        return None
    day, _, time = version.partition(".")
    return int(day), int(time or 0)


def rule_lines(kind, rules):
    lines = [f"{kind} ({len(rules)}):"]
    lines += [f"  {rule}" for rule in sorted(rules)[:SHOWN]]
    if len(rules) > SHOWN:
        lines.append(f"  ... and {len(rules) - SHOWN} more")
    return lines


def read_old(target, revision_file):
    old_rules = set(run_build_table(target, "--print-rules").split()) if os.path.exists(target) else set()
    try:
        with open(revision_file) as existing:
            old_revision = existing.read().strip()
    except FileNotFoundError:
        old_revision = "none"
    return old_rules, old_revision


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("list", help="the new list file")
    parser.add_argument("--revision", help="its revision, when neither header nor name tells")
    parser.add_argument("--origin", help="where the list came from: a repository and commit, "
                        "a package and version, an address")
    parser.add_argument("--allow-older", action="store_true",
                        help="replace the list even with an older revision")
    parser.add_argument("--build-table", default=BUILD_TABLE,
                        help="the build_table to check the list with (default: build/release's)")
    parser.add_argument("--cmake", default="cmake", help="the cmake to run revision.cmake with")
    parser.add_argument("--into", default=HERE, help=argparse.SUPPRESS)  # for the tests
    args = ARGS = parser.parse_args()
    if not os.path.isfile(args.build_table):
        sys.exit(f"no build_table at {args.build_table}: build it first (cmake --preset release && "
                 "cmake --build --preset release --target build_table), or give --build-table")

    target = os.path.join(args.into, "public_suffix_list.dat")
    revision_file = os.path.join(args.into, "public_suffix_list.revision")
    origin_file = os.path.join(args.into, "public_suffix_list.origin")
    new_rules = set(run_build_table(args.list, "--print-rules").split())
    # build_table refuses a revision given that is no revision, as the build would.
    revision_options = ["--revision", args.revision] if args.revision is not None else []
    revision = run_build_table(args.list, *revision_options, "--print-revision").strip()
    new_order = dated_version(revision)
    if new_order is None:
        sys.exit(f"{args.list}: revision '{revision}' does not begin with a date; "
                 "give one with --revision YYYY-MM-DD")
    old_rules, old_revision = read_old(target, revision_file)
    old_order = dated_version(old_revision)
    if old_order is not None and new_order < old_order and not args.allow_older:
        sys.exit(f"{args.list}: revision {revision} is older than the vendored {old_revision}; "
                 "give --allow-older to replace it anyway")

    shutil.copyfile(args.list, target)
    with open(revision_file, "w") as out:
        out.write(revision + "\n")
    with open(origin_file, "w") as out:
        out.write((args.origin or "not recorded") + "\n")
    added, removed = new_rules - old_rules, old_rules - new_rules
    print(f"revision {old_revision} -> {revision}: {len(new_rules)} rules, "
          f"{len(added)} added, {len(removed)} removed")
    print("\n".join(rule_lines("added", added) + rule_lines("removed", removed)))


if __name__ == "__main__":
    main()
