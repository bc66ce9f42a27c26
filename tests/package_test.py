#!/usr/bin/env python3
"""Builds the Debian package from the build tree, unpacks it into a scratch
root and checks what it holds and that the installed command works."""

import argparse
import gzip
import os
import shutil
import subprocess
import sys
import unittest

ARGS = None


def run(*argv, **options):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **options).stdout


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(ARGS.work_dir, ignore_errors=True)
        os.makedirs(ARGS.work_dir)
        run(ARGS.cpack, "-G", "DEB", "-B", ARGS.work_dir, cwd=ARGS.build_dir)
        debs = [f for f in os.listdir(ARGS.work_dir) if f.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(ARGS.work_dir, debs[0])
        cls.root = os.path.join(ARGS.work_dir, "root")
        run("dpkg-deb", "-x", cls.deb, cls.root)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).strip()

    def test_metadata(self):
        self.assertEqual(self.field("Package"), "domaincheck")
        self.assertEqual(self.field("Version"), ARGS.version)
        self.assertEqual(self.field("Architecture"), run("dpkg", "--print-architecture").strip())
        self.assertEqual(self.field("Section"), "utils")
        self.assertIn("<", self.field("Maintainer"))
        self.assertIn("registrable domain", self.field("Description"))
        self.assertEqual(self.field("Depends"), "")  # statically linked

    def test_files(self):
        listed = sorted(line.split()[-1] for line in run("dpkg-deb", "-c", self.deb).splitlines()
                        if not line.startswith("d"))
        self.assertEqual(listed, ["./usr/bin/domaincheck",
                                  "./usr/bin/domaincheck-batch",
                                  "./usr/share/doc/domaincheck/copyright",
                                  "./usr/share/man/man1/domaincheck-batch.1.gz",
                                  "./usr/share/man/man1/domaincheck.1.gz"])
        with open(os.path.join(self.root, "usr/share/doc/domaincheck/copyright")) as copyright:
            self.assertIn("Mozilla Public License", copyright.read())
        with gzip.open(os.path.join(self.root, "usr/share/man/man1/domaincheck.1.gz"), "rt") as man:
            self.assertIn(ARGS.revision, man.read())

    def test_installed_batch_command_runs(self):
        command = os.path.join(self.root, "usr/bin/domaincheck-batch")
        result = subprocess.run([command], input="www.example.com\nexample.com\ncom\n",
                                capture_output=True, text=True)
        self.assertEqual((result.stdout, result.stderr, result.returncode),
                         ("subdomain\nvalid\ninvalid\n", "", 0))

    def test_installed_command_runs(self):
        command = os.path.join(self.root, "usr/bin/domaincheck")
        for name, word, status in (("www.example.com", "subdomain", 0),
                                   ("example.com", "valid", 0), ("com", "invalid", 1)):
            result = subprocess.run([command, name], capture_output=True, text=True)
            self.assertEqual((result.stdout, result.stderr, result.returncode),
                             (word + "\n", "", status))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--cpack", "--build-dir", "--work-dir", "--version", "--revision"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
