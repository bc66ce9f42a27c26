#!/usr/bin/env python3
"""Builds the Debian package from the build tree, unpacks it into a scratch
root and checks what it holds, that its control fields follow how the
binaries in it are linked, and that the installed commands work."""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import unittest

ARGS = None

# Every file the package holds besides the lintian overrides.
FILES = [
    "usr/bin/domaincheck",
    "usr/bin/domaincheck-batch",
    "usr/share/doc/domaincheck/changelog.gz",
    "usr/share/doc/domaincheck/copyright",
    "usr/share/man/man1/domaincheck-batch.1.gz",
    "usr/share/man/man1/domaincheck.1.gz",
]
MAN_PAGES = ["usr/share/man/man1/domaincheck.1.gz", "usr/share/man/man1/domaincheck-batch.1.gz"]
# Installed command, arguments, standard input, standard output, exit status.
RUNS = [
    ("usr/bin/domaincheck", ["www.example.com"], "", "subdomain\n", 0),
    ("usr/bin/domaincheck", ["example.com"], "", "valid\n", 0),
    ("usr/bin/domaincheck", ["com"], "", "invalid\n", 1),
    ("usr/bin/domaincheck-batch", [], "www.example.com\nexample.com\ncom\n",
     "subdomain\nvalid\ninvalid\n", 0),
]
OVERRIDES = "usr/share/lintian/overrides/domaincheck"


def run(*argv, **options):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **options).stdout


class Elf:
    """How one binary of the package is linked, as readelf tells."""

    def __init__(self, path):
        self.path = path
        headers = run("readelf", "--wide", "--file-header", "--program-headers", "--dynamic",
                      "--section-headers", path)
        self.dynamic = "(NEEDED)" in headers or "program interpreter" in headers
        self.position_independent = re.search(r"Type:\s+DYN", headers) is not None
        self.sections = re.findall(r"\]\s+(\.\S+)", headers)


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        debs = [f for f in os.listdir(ARGS.work_dir) if f.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(ARGS.work_dir, debs[0])
        cls.root = os.path.join(ARGS.work_dir, "root")
        run("dpkg-deb", "-x", cls.deb, cls.root)
        cls.elves = {path: Elf(os.path.join(cls.root, path)) for path in FILES
                     if open(os.path.join(cls.root, path), "rb").read(4) == b"\x7fELF"}

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).strip()

    def static_elves(self):
        return [path for path, elf in self.elves.items() if not elf.dynamic]

    def test_metadata(self):
        self.assertEqual(self.field("Package"), "domaincheck")
        self.assertEqual(self.field("Architecture"), run("dpkg", "--print-architecture").strip())
        self.assertEqual(self.field("Section"), "utils")
        self.assertIn("<", self.field("Maintainer"))
        description = run("dpkg-deb", "-f", self.deb, "Description").splitlines()
        self.assertIn("registrable domain", description[0])
        self.assertGreater(len(description), 5)
        self.assertLessEqual(max(len(line) for line in description), 80)
        self.assertIn(ARGS.revision, " ".join(description))

    def test_version_names_the_list_revision(self):
        self.assertEqual(self.field("Version"), ARGS.version)
        self.assertTrue(ARGS.version.startswith(ARGS.project_version + "+psl"), ARGS.version)
        self.assertTrue(os.path.basename(self.deb).startswith(f"domaincheck_{ARGS.version}_"))
        with gzip.open(os.path.join(self.root, "usr/share/doc/domaincheck/changelog.gz"), "rt") as log:
            self.assertEqual(log.readline().split()[:2], ["domaincheck", f"({ARGS.version})"])

    def test_depends_follows_the_dynamic_binaries(self):
        depends = self.field("Depends")
        if any(elf.dynamic for elf in self.elves.values()):
            self.assertRegex(depends, r"\blibc6\b")
        else:
            self.assertEqual(depends, "")

    def static_c_libraries(self, path):
        """The static C libraries that the link map of one binary names."""
        with open(os.path.join(ARGS.build_dir, "link_maps", os.path.basename(path) + ".map")) as m:
            return set(re.findall(r"(/[^\s()]+/libc\.a)\(", m.read()))

    def linked_with_libc(self):
        return sorted(path for path in self.static_elves() if self.static_c_libraries(path))

    def test_built_using_names_the_static_c_library(self):
        libc = set()
        for path in self.static_elves():
            libc.update(self.static_c_libraries(path))
        if libc:
            owner = run("dpkg-query", "--search", os.path.realpath(libc.pop())).split(":")[0]
            source = run("dpkg-query", "--show", "--showformat=${source:Package} (= ${source:Version})",
                         owner)
            self.assertEqual(self.field("Built-Using"), source)
        else:
            self.assertEqual(self.field("Built-Using"), "")

    def test_files(self):
        listed = sorted(line.split()[-1][2:] for line in run("dpkg-deb", "-c", self.deb).splitlines()
                        if not line.startswith("d"))
        self.assertEqual(listed, sorted(FILES + [OVERRIDES]))
        for page in MAN_PAGES:
            with gzip.open(os.path.join(self.root, page), "rt") as man:
                self.assertIn(ARGS.revision, man.read())

    def copyright_paragraphs(self):
        """The copyright file's paragraphs, each a dict of its fields (a
        field's continuation lines joined by newlines)."""
        with open(os.path.join(self.root, "usr/share/doc/domaincheck/copyright")) as copyright:
            text = copyright.read()
        paragraphs = []
        for block in text.strip("\n").split("\n\n"):
            fields, name = {}, None
            for line in block.split("\n"):
                if line.startswith(" "):
                    self.assertIsNotNone(name, f"a continuation line opens a paragraph: {line!r}")
                    fields[name] += "\n" + line[1:]
                else:
                    name, colon, value = line.partition(":")
                    self.assertEqual(colon, ":", f"not a field: {line!r}")
                    fields[name] = value.strip()
            paragraphs.append(fields)
        return paragraphs

    def test_copyright_is_machine_readable_and_names_everything_shipped(self):
        header, *paragraphs = self.copyright_paragraphs()
        self.assertEqual(header["Format"],
                         "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        files = {p["Files"]: p for p in paragraphs if "Files" in p}
        licenses = {p["License"].split("\n")[0]: p["License"] for p in paragraphs
                    if "Files" not in p}
        # Every licence a Files paragraph names is given in full or by a file
        # of /usr/share/common-licenses.
        for paragraph in files.values():
            self.assertIn(paragraph["License"], licenses)
        self.assertEqual(files["*"]["License"], "Expat")
        with open(os.path.join(ARGS.source_dir, "LICENSE")) as license:
            permission = license.read().split("\n\n")[2].replace("\n", " ")
        self.assertIn(permission, licenses["Expat"].replace("\n", " "))
        listed = files["public_suffix/public_suffix_list.dat"]
        self.assertEqual(listed["License"], "MPL-2.0")
        self.assertIn("/usr/share/common-licenses/MPL-2.0", licenses["MPL-2.0"])
        self.assertIn(ARGS.revision, listed["Comment"])
        # Each library in Built-Using has its paragraph, naming the binaries
        # it went into, its version and where its source is.
        built_using = [source for source in self.field("Built-Using").split(", ") if source]
        linked = {p["Files"]: p for p in paragraphs if "Files" in p and p["Files"].startswith("usr/")}
        self.assertEqual(len(linked), len(built_using))
        for source in built_using:
            with self.subTest(source):
                name, version = re.fullmatch(r"(\S+) \(= (\S+)\)", source).groups()
                self.assertEqual(name, "glibc")
                paragraph = next(p for p in linked.values() if version in p["Comment"])
                self.assertEqual(sorted(paragraph["Files"].split()), self.linked_with_libc())
                self.assertEqual(paragraph["License"], "LGPL-2.1+")
                self.assertIn(f"apt-get source glibc={version}", paragraph["Comment"])
                self.assertIn("/usr/share/common-licenses/LGPL-2.1", licenses["LGPL-2.1+"])

    def test_static_executables_are_overridden_as_such(self):
        with open(os.path.join(self.root, OVERRIDES)) as overrides:
            lines = overrides.read().splitlines()
        for path, elf in self.elves.items():
            with self.subTest(path):
                static = not elf.dynamic and not elf.position_independent
                static_pie = not elf.dynamic and elf.position_independent
                self.assertEqual(f"domaincheck: statically-linked-binary [{path}]" in lines, static)
                self.assertEqual(
                    f"domaincheck: shared-library-lacks-prerequisites [{path}]" in lines, static_pie)

    def test_batch_command_is_position_independent(self):
        # It reads bulk input from anywhere: linked statically too, it is a
        # static-pie, so its addresses differ from run to run.
        self.assertTrue(self.elves["usr/bin/domaincheck-batch"].position_independent)

    def test_binaries_carry_no_comment_section(self):
        for path, elf in self.elves.items():
            with self.subTest(path):
                self.assertNotIn(".comment", elf.sections)
                self.assertNotIn(".symtab", elf.sections)  # stripped

    def test_installed_commands_run(self):
        for command, argv, given, output, status in RUNS:
            with self.subTest(command=command, argv=argv):
                result = subprocess.run([os.path.join(self.root, command), *argv], input=given,
                                        capture_output=True, text=True)
                self.assertEqual((result.stdout, result.stderr, result.returncode),
                                 (output, "", status))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--cpack", "--build-dir", "--source-dir", "--work-dir", "--version",
                   "--project-version", "--revision"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    for tool in ("dpkg-deb", "dpkg-query", "readelf"):
        if shutil.which(tool) is None:
            print(f"{tool} not found (install dpkg and binutils): the package test is skipped")
            sys.exit(77)
    build_package()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


def build_package():
    shutil.rmtree(ARGS.work_dir, ignore_errors=True)
    os.makedirs(ARGS.work_dir)
    result = subprocess.run([ARGS.cpack, "-G", "DEB", "-B", ARGS.work_dir], cwd=ARGS.build_dir,
                            capture_output=True, text=True)
    if result.returncode == 0:
        return
    print(result.stdout + result.stderr)
    # A dynamic binary's Depends needs dpkg-shlibdeps, which runs file(1).
    missing = [tool for tool in ("dpkg-shlibdeps", "file") if shutil.which(tool) is None]
    if missing:
        print(f"{', '.join(missing)} not found (install dpkg-dev and file): "
              "the package test is skipped")
        sys.exit(77)
    sys.exit("cpack failed")


if __name__ == "__main__":
    main()
