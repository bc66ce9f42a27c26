#!/usr/bin/env python3
"""Tests of public_suffix/update_list.py, on a scratch copy of the vendored
files: what it prints, which revisions it refuses, and that a refused list
leaves the old one in place."""

import argparse
import os
import shutil
import subprocess
import sys
import unittest

ARGS = None
HEAD = "// ===BEGIN ICANN DOMAINS===\n"
MIDDLE = "// ===END ICANN DOMAINS===\n// ===BEGIN PRIVATE DOMAINS===\n"
TAIL = "// ===END PRIVATE DOMAINS===\n"


def list_text(*rules):
    return HEAD + "".join(rule + "\n" for rule in rules) + MIDDLE + TAIL


class UpdateList(unittest.TestCase):
    def setUp(self):
        self.into = os.path.join(ARGS.work_dir, self.id().rsplit(".", 1)[-1])
        shutil.rmtree(self.into, ignore_errors=True)
        os.makedirs(self.into)
        self.vendor("2021-02-03", "com", "net")

    def vendor(self, revision, *rules):
        with open(os.path.join(self.into, "public_suffix_list.dat"), "w") as out:
            out.write(list_text(*rules))
        with open(os.path.join(self.into, "public_suffix_list.revision"), "w") as out:
            out.write(revision + "\n")
        with open(os.path.join(self.into, "public_suffix_list.origin"), "w") as out:
            out.write(f"the list of {revision}\n")

    def update(self, name, content, *options):
        path = os.path.join(self.into, name)
        with open(path, "w") as out:
            out.write(content)
        return subprocess.run([sys.executable, ARGS.update, path, "--into", self.into,
                               "--build-table", ARGS.build_table, "--cmake", ARGS.cmake, *options],
                              capture_output=True, text=True)

    def vendored(self):
        """The vendored list, its revision and its origin."""
        texts = []
        for suffix in ("dat", "revision", "origin"):
            with open(os.path.join(self.into, f"public_suffix_list.{suffix}")) as vendored:
                texts.append(vendored.read())
        return tuple(texts)

    def test_replaces_the_list_and_prints_the_rules_added_and_removed(self):
        new = list_text("com", "org", "co.org")
        result = self.update("public_suffix_list-2021-03.dat", new)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "revision 2021-02-03 -> 2021-03: 3 rules, 2 added, 1 removed\n"
                                        "added (2):\n  co.org\n  org\n"
                                        "removed (1):\n  net\n")
        self.assertEqual(self.vendored(), (new, "2021-03\n", "not recorded\n"))

    def test_records_the_origin_given_in_place_of_the_old_one(self):
        new = list_text("com")
        result = self.update("new.dat", new, "--revision", "2021-02-04",
                             "--origin", "list.dat of example/repository at commit 0123abc")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.vendored(), (new, "2021-02-04\n",
                                           "list.dat of example/repository at commit 0123abc\n"))

    def test_lists_fifty_rules_of_each_kind_and_counts_the_rest(self):
        self.vendor("2021-02-03", *(f"old{i:03}" for i in range(51)))
        result = self.update("new.dat", list_text(*(f"new{i:03}" for i in range(120))),
                             "--revision", "2021-02-04")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        added = lines.index("added (120):")
        removed = lines.index("removed (51):")
        self.assertEqual(lines[added + 1:removed], [f"  new{i:03}" for i in range(50)]
                         + ["  ... and 70 more"])
        self.assertEqual(lines[removed + 1:], [f"  old{i:03}" for i in range(50)]
                         + ["  ... and 1 more"])

    def test_refuses_an_older_revision_unless_allowed(self):
        old = self.vendored()
        cases = [
            # revision of the new list, allowed without --allow-older
            ("2021-02-02", False),
            ("2021-01", False),
            ("2020-12-31_23-59-59_UTC", False),
            ("2021-02", False),   # a month without a day is taken as before its first day
            ("2021-02-03", True),
            ("2021-02-03_00-00-01_UTC", True),
            ("2021-02-04", True),
            ("2022", False),      # not a date: no year-and-month
        ]
        for revision, allowed in cases:
            with self.subTest(revision):
                self.vendor("2021-02-03", "com", "net")
                result = self.update("new.dat", list_text("com"), "--revision", revision)
                self.assertEqual(result.returncode == 0, allowed, result.stderr)
                if not allowed:
                    self.assertEqual(self.vendored(), old, "a refused list replaced the old one")
        result = self.update("new.dat", list_text("com"), "--revision", "2020-01-01",
                             "--allow-older")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.vendored()[1], "2020-01-01\n")

    def test_refusals_name_the_reason_and_keep_the_old_list(self):
        old = self.vendored()
        cases = [
            # file name, content, options, part of the message
            ("bad.dat", list_text("a..com"), ("--revision", "2022-01-01"), "empty label"),
            ("older.dat", list_text("com"), ("--revision", "2020-01-01"), "--allow-older"),
            ("list.dat", list_text("com"), (), "does not begin with a date"),
            ("undated.dat", list_text("com"), ("--revision", "latest"), "does not begin with a date"),
            # a revision goes into the package version and a C++ string as it is
            ("spaced.dat", list_text("com"), ("--revision", "2022-01-01 b"),
             "revision '2022-01-01 b' is not 1 to 64 letters"),
        ]
        for name, content, options, message in cases:
            with self.subTest(name):
                result = self.update(name, content, *options)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(self.vendored(), old)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--update", "--build-table", "--cmake", "--work-dir"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.work_dir, exist_ok=True)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
