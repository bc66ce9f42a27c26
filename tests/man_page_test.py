#!/usr/bin/env python3
"""The man page as groff renders it: no warning, the list's revision and
date, and no word broken by hyphenation at any terminal width."""

import argparse
import re
import shutil
import subprocess
import sys
import unittest

ARGS = None


def render(*options):
    return subprocess.run([ARGS.groff, "-ww", "-man", *options, ARGS.page],
                          capture_output=True, text=True, check=True)


class ManPage(unittest.TestCase):
    def test_renders_without_a_warning(self):
        self.assertEqual(render("-z").stderr, "")

    def test_names_the_revision_date_and_version(self):
        with open(ARGS.page) as page:
            source = page.read()
        name = re.escape(ARGS.command.upper().replace("-", "\\-"))
        title = re.search(rf'^\.TH {name} 1 "([^"]*)" "([^"]*)"', source, re.M)
        self.assertEqual(title.groups(), (ARGS.date, f"domaincheck {ARGS.version}"))
        text = render("-Tutf8").stdout
        self.assertIn(ARGS.revision, text)
        self.assertIn(ARGS.version, text)

    def test_no_word_is_hyphenated(self):
        # A hyphen groff inserts to break a word is U+2010; the page's own
        # hyphens render as "-".
        for width in range(40, 121, 4):
            with self.subTest(width=width):
                lines = render("-Tutf8", f"-rLL={width}n").stdout.splitlines()
                self.assertEqual([line for line in lines if "\u2010" in line], [])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--page", "--command", "--revision", "--date", "--version"):
        parser.add_argument(option, required=True)
    parser.add_argument("--groff", default="groff")
    ARGS, rest = parser.parse_known_args()
    if shutil.which(ARGS.groff) is None:
        print("groff not found (install groff-base): the man page test is skipped")
        sys.exit(77)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
