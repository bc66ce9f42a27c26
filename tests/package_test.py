#!/usr/bin/env python3
"""Builds the Debian packages from the build tree, unpacks each into a scratch
root and checks what they hold: for domaincheck, that its control fields
follow how the binaries in it are linked and that the installed commands
work; for libpublic-suffix-dev, that a program builds and runs against the
library as it is packaged, through pkg-config and through CMake; for
python3-public-suffix (built with -DDOMAINCHECK_PYTHON=ON), its fields and
files and that Python imports and runs the module as it is packaged; for
all, the changelog made from CHANGELOG.md."""

import argparse
import datetime
import email.utils
import gzip
import os
import re
import shlex
import shutil
import subprocess
import sys
import unittest

ARGS = None

COMMAND_PACKAGE = "domaincheck"
LIBRARY_PACKAGE = "libpublic-suffix-dev"
PYTHON_PACKAGE = "python3-public-suffix"


def packages():
    """The packages the build makes: the Python module's only when built."""
    return [COMMAND_PACKAGE, LIBRARY_PACKAGE] + ([PYTHON_PACKAGE] if ARGS.python else [])

# Every file the commands' package holds besides the lintian overrides, which
# it holds when a binary is linked statically.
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
# The batch command linked with ICU, which the static one hands --url and
# --idna to, and runs of those through the static one.
ICU_COMPANION = "usr/libexec/domaincheck/domaincheck-batch-icu"
ICU_RUNS = [
    ("usr/bin/domaincheck-batch", ["--url", "-o", "host,domain"], "https://WWW.Example.COM:8080/x\n",
     "www.example.com\texample.com\n", 0),
    ("usr/bin/domaincheck-batch", ["--idna"], "b\u00fccher.de\n", "valid\n", 0),
]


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


def package_file(package):
    """The .deb made for PACKAGE."""
    debs = [f for f in os.listdir(ARGS.work_dir) if f.startswith(package + "_") and f.endswith(".deb")]
    assert len(debs) == 1, (package, debs)
    return os.path.join(ARGS.work_dir, debs[0])


def unpack(package):
    """The .deb of PACKAGE and the folder it is unpacked into."""
    deb = package_file(package)
    root = os.path.join(ARGS.work_dir, "root-" + package)
    if not os.path.isdir(root):
        run("dpkg-deb", "-x", deb, root)
    return deb, root


def listed_files(deb):
    """The files (not folders) in DEB, without the leading "./"."""
    return sorted(re.sub(r"^\./", "", line.split()[-1]) for line in run("dpkg-deb", "-c", deb).splitlines()
                  if not line.startswith("d"))


def copyright_paragraphs(test, path):
    """The paragraphs of the copyright file at PATH, each a dict of its fields
    (a field's continuation lines joined by newlines)."""
    with open(path) as copyright:
        text = copyright.read()
    paragraphs = []
    for block in text.strip("\n").split("\n\n"):
        fields, name = {}, None
        for line in block.split("\n"):
            if line.startswith(" "):
                test.assertIsNotNone(name, f"a continuation line opens a paragraph: {line!r}")
                fields[name] += "\n" + line[1:]
            else:
                name, colon, value = line.partition(":")
                test.assertEqual(colon, ":", f"not a field: {line!r}")
                fields[name] = value.strip()
        paragraphs.append(fields)
    return paragraphs


class Packages(unittest.TestCase):
    def test_one_package_for_each_component(self):
        debs = sorted(f for f in os.listdir(ARGS.work_dir) if f.endswith(".deb"))
        arch = run("dpkg", "--print-architecture").strip()
        self.assertEqual(debs, [f"{package}_{ARGS.version}_{arch}.deb" for package in packages()])

    def test_no_file_in_two(self):
        files = [set(listed_files(package_file(package))) for package in packages()]
        for i, one in enumerate(files):
            for other in files[i + 1:]:
                self.assertEqual(one & other, set())

    def test_maintainer_names_the_project_at_a_plausible_address(self):
        for package in packages():
            with self.subTest(package):
                maintainer = run("dpkg-deb", "-f", package_file(package), "Maintainer").strip()
                self.assertEqual(maintainer, ARGS.maintainer)
                name, address = email.utils.parseaddr(maintainer)
                self.assertTrue(name and re.fullmatch(r"[^@\s]+@[a-z0-9-]+(\.[a-z0-9-]+)+", address),
                                maintainer)


class DebianPackage(unittest.TestCase):
    """The commands' package."""

    @classmethod
    def setUpClass(cls):
        cls.deb, cls.root = unpack(COMMAND_PACKAGE)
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
        if ICU_COMPANION in self.elves:
            self.assertTrue(self.elves[ICU_COMPANION].dynamic)
            self.assertRegex(depends, r"\blibicu\d+\b")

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
        # Overrides only where a static binary needs one, or a binary holds a
        # word the table's bytes spell: lintian reports an override it has no
        # use for.
        spelt = any(is_table_spelling(line, self.root) for line in self.override_lines())
        overrides = [OVERRIDES] if self.static_elves() or spelt else []
        self.assertEqual(listed_files(self.deb), sorted(FILES + overrides))
        for page in MAN_PAGES:
            with gzip.open(os.path.join(self.root, page), "rt") as man:
                self.assertIn(ARGS.revision, man.read())

    def copyright_paragraphs(self):
        return copyright_paragraphs(self, os.path.join(self.root, "usr/share/doc/domaincheck/copyright"))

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

    def override_lines(self):
        """The lines of the package's lintian overrides (none without the file)."""
        path = os.path.join(self.root, OVERRIDES)
        if not os.path.exists(path):
            return []
        with open(path) as overrides:
            return overrides.read().splitlines()

    def test_static_executables_are_overridden_as_such(self):
        lines = self.override_lines()
        for path, elf in self.elves.items():
            with self.subTest(path):
                static = not elf.dynamic and not elf.position_independent
                static_pie = not elf.dynamic and elf.position_independent
                self.assertEqual(f"domaincheck: statically-linked-binary [{path}]" in lines, static)
                self.assertEqual(
                    f"domaincheck: shared-library-lacks-prerequisites [{path}]" in lines, static_pie)

    def test_overrides_are_only_those_that_apply(self):
        # An override for a tag lintian does not raise is reported as unused.
        lines = [line for line in self.override_lines()
                 if not line.startswith("#") and not is_table_spelling(line, self.root)]
        for line in lines:
            with self.subTest(line):
                match = re.fullmatch(r"domaincheck: (\S+) \[(\S+)\]", line)
                self.assertIsNotNone(match)
                tag, path = match.groups()
                self.assertIn(path, self.elves)
                elf = self.elves[path]
                if elf.dynamic:
                    # Fortified, but with no call the compiler could not prove safe.
                    symbols = run("readelf", "--wide", "--dyn-syms", os.path.join(self.root, path))
                    self.assertEqual(tag, "hardening-no-fortify-functions")
                    self.assertIsNone(re.search(r"UND __\w+_chk@", symbols.replace("__stack_chk_fail@", "")))
                    continue
                self.assertEqual(tag, "shared-library-lacks-prerequisites" if elf.position_independent
                                 else "statically-linked-binary")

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


class LibraryPackage(unittest.TestCase):
    """The library's package."""

    @classmethod
    def setUpClass(cls):
        cls.deb, cls.root = unpack(LIBRARY_PACKAGE)
        cls.libdir = f"usr/lib/{ARGS.multiarch}"
        build_type = ARGS.build_type.lower() or "noconfig"
        cmake = f"{cls.libdir}/cmake/public_suffix"
        cls.files = sorted([
            "usr/include/public_suffix/public_suffix.hpp",
            f"{cls.libdir}/libpublic_suffix.a",
            f"{cls.libdir}/pkgconfig/public_suffix.pc",
            f"{cmake}/public_suffix-config.cmake",
            f"{cmake}/public_suffix-config-version.cmake",
            f"{cmake}/public_suffix-targets.cmake",
            f"{cmake}/public_suffix-targets-{build_type}.cmake",
            f"usr/share/doc/{LIBRARY_PACKAGE}/changelog.gz",
            f"usr/share/doc/{LIBRARY_PACKAGE}/copyright",
        ] + ([f"{cls.libdir}/libpublic_suffix_url.a", "usr/include/public_suffix/url.hpp",
              f"{cls.libdir}/pkgconfig/public_suffix_url.pc"] if ARGS.url_library == "1" else []))

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).strip()

    def test_metadata(self):
        self.assertEqual(self.field("Package"), LIBRARY_PACKAGE)
        self.assertEqual(self.field("Version"), ARGS.version)
        self.assertEqual(self.field("Source"), COMMAND_PACKAGE)
        self.assertEqual(self.field("Architecture"), run("dpkg", "--print-architecture").strip())
        self.assertEqual(self.field("Section"), "libdevel")
        # A static library needs nothing at run time; the URL library links
        # ICU, whose library and header a program that links it needs.
        self.assertEqual(self.field("Depends"), "libicu-dev" if ARGS.url_library == "1" else "")
        self.assertEqual(self.field("Built-Using"), "")
        description = run("dpkg-deb", "-f", self.deb, "Description").splitlines()
        self.assertIn("library", description[0])
        self.assertNotEqual(description[0],
                            run("dpkg-deb", "-f", package_file(COMMAND_PACKAGE), "Description")
                            .splitlines()[0])
        self.assertGreater(len(description), 5)
        self.assertLessEqual(max(len(line) for line in description), 80)
        self.assertIn(ARGS.revision, " ".join(description))

    def test_files(self):
        # The multiarch folder, where pkg-config finds the file when cross
        # compiling too; no lintian overrides.
        self.assertEqual(listed_files(self.deb), self.files)

    def test_header_is_the_source_tree_one(self):
        with open(os.path.join(self.root, "usr/include/public_suffix/public_suffix.hpp"), "rb") as packaged, \
                open(os.path.join(ARGS.source_dir, "public_suffix/include/public_suffix/public_suffix.hpp"),
                     "rb") as source:
            self.assertEqual(packaged.read(), source.read())

    def test_static_library_is_stripped_as_debian_strips_one(self):
        archive = os.path.join(self.root, self.libdir, "libpublic_suffix.a")
        sections = run("readelf", "--wide", "--section-headers", archive)
        members = re.findall(r"^File: \S+\((\S+)\)$", sections, re.M)
        self.assertIn("lookup.cpp.o", members)
        names = set(re.findall(r"\]\s+(\.\S+)", sections))
        for unneeded in (".comment", ".note", ".debug_info"):
            self.assertNotIn(unneeded, names)
        self.assertIn(".note.GNU-stack", names)  # kept: it marks the stack not executable
        symbols = run("readelf", "--wide", "--symbols", archive)
        self.assertRegex(symbols, r"\bGLOBAL\s+DEFAULT\s+\d+\s+_ZN13public_suffix18registrable_domain")

    def pkg_config_fields(self):
        with open(os.path.join(self.root, self.libdir, "pkgconfig/public_suffix.pc")) as pc:
            lines = [line for line in pc.read().splitlines() if line]
        variables = dict(line.split("=", 1) for line in lines if re.match(r"^\w+=", line))
        keywords = dict(line.split(": ", 1) for line in lines if re.match(r"^\w+: ", line))
        self.assertEqual(len(variables) + len(keywords), len(lines), lines)
        return variables, keywords

    def test_pkg_config_file(self):
        variables, keywords = self.pkg_config_fields()
        self.assertEqual(variables, {"prefix": "/usr", "libdir": f"${{prefix}}/lib/{ARGS.multiarch}",
                                     "includedir": "${prefix}/include"})
        self.assertEqual(keywords["Name"], "public_suffix")
        self.assertEqual(keywords["Version"], ARGS.library_version)
        self.assertIn(ARGS.revision, keywords["Description"])
        # The include folder alone: the header asks for C++17 itself.
        self.assertEqual(keywords["Cflags"], "-I${includedir}")
        self.assertEqual(keywords["Libs"], "-L${libdir} -lpublic_suffix")

    def test_copyright_is_machine_readable(self):
        header, *paragraphs = copyright_paragraphs(
            self, os.path.join(self.root, f"usr/share/doc/{LIBRARY_PACKAGE}/copyright"))
        self.assertEqual(header["Format"],
                         "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        self.assertIn("library", header["Comment"])
        files = {p["Files"]: p for p in paragraphs if "Files" in p}
        licenses = {p["License"].split("\n")[0] for p in paragraphs if "Files" not in p}
        self.assertEqual(sorted(files), ["*", "public_suffix/public_suffix_list.dat"])
        self.assertEqual(files["*"]["License"], "Expat")
        self.assertEqual(files["public_suffix/public_suffix_list.dat"]["License"], "MPL-2.0")
        self.assertIn(ARGS.revision, files["public_suffix/public_suffix_list.dat"]["Comment"])
        self.assertEqual(licenses, {"Expat", "MPL-2.0"})

    def run_example(self, program):
        result = subprocess.run([program], input="www.example.co.uk\nco.uk\n a.b.ck \n",
                                capture_output=True, text=True)
        self.assertEqual((result.stdout, result.stderr, result.returncode),
                         ("example.co.uk\n-\na.b.ck\n", "", 0))

    def test_a_program_builds_by_pkg_config_against_the_package(self):
        pkg_config = shutil.which("pkg-config")
        if pkg_config is None:
            self.skipTest("pkg-config not found")
        pc_dir = os.path.join(self.root, self.libdir, "pkgconfig")
        # Only the package's file, with its prefix moved to where it is unpacked.
        environment = dict(os.environ, PKG_CONFIG_PATH="", PKG_CONFIG_LIBDIR=pc_dir)
        flags = run(pkg_config, "--define-variable=prefix=" + os.path.join(self.root, "usr"),
                    "--cflags", "--libs", "public_suffix", env=environment).split()
        self.assertEqual(run(pkg_config, "--modversion", "public_suffix", env=environment).strip(),
                         ARGS.library_version)
        program = os.path.join(ARGS.work_dir, "pkg_config_example")
        run(ARGS.cxx, *shlex.split(ARGS.cxx_flags), "-std=c++17",
            os.path.join(ARGS.source_dir, "examples/registrable_domain.cpp"), *flags,
            *shlex.split(ARGS.link_flags), "-o", program)
        self.run_example(program)

    def test_a_program_builds_by_find_package_against_the_package(self):
        build = os.path.join(ARGS.work_dir, "cmake_example")
        run(ARGS.cmake, "-S", os.path.join(ARGS.source_dir, "examples"), "-B", build,
            # After the package, /usr for ICU, which the package depends on
            # for its URL library.
            "-G", ARGS.cmake_generator,
            "-DCMAKE_PREFIX_PATH=" + os.path.join(self.root, "usr") + (";/usr" if ARGS.url_library == "1" else ""),
            "-DCMAKE_CXX_COMPILER=" + ARGS.cxx, "-DCMAKE_CXX_FLAGS=" + ARGS.cxx_flags,
            "-DCMAKE_EXE_LINKER_FLAGS=" + ARGS.link_flags, "-DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF")
        run(ARGS.cmake, "--build", build)
        with open(os.path.join(build, "CMakeCache.txt")) as cache:
            self.assertIn("public_suffix_DIR:PATH=" + os.path.join(self.root, self.libdir,
                                                                   "cmake/public_suffix"),
                          cache.read())
        self.run_example(os.path.join(build, "registrable_domain"))
        # The URL library, public_suffix::url, from the same package.
        url_domain = os.path.join(build, "url_domain")
        self.assertEqual(os.path.exists(url_domain), ARGS.url_library == "1")
        if ARGS.url_library == "1":
            result = subprocess.run([url_domain], input="https://WWW.Example.CO.UK/x\nhttp://0x7f.1/\n",
                                    capture_output=True, text=True)
            self.assertEqual((result.stdout, result.returncode), ("example.co.uk\n-\n", 0))


class PythonPackage(unittest.TestCase):
    """The Python module's package."""

    @classmethod
    def setUpClass(cls):
        if not ARGS.python:
            raise unittest.SkipTest("the Python module is not built (-DDOMAINCHECK_PYTHON=ON)")
        cls.deb, cls.root = unpack(PYTHON_PACKAGE)
        cls.dist_packages = "usr/lib/python3/dist-packages"
        suffix = run(ARGS.python, "-c", "import sysconfig; print(sysconfig.get_config_var('EXT_SUFFIX'))").strip()
        cls.extension = f"{cls.dist_packages}/public_suffix/_public_suffix{suffix}"

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).strip()

    def test_metadata(self):
        self.assertEqual(self.field("Package"), PYTHON_PACKAGE)
        self.assertEqual(self.field("Version"), ARGS.version)
        self.assertEqual(self.field("Source"), COMMAND_PACKAGE)
        self.assertEqual(self.field("Section"), "python")
        self.assertEqual(self.field("Built-Using"), "")
        # The Python the extension was built for, and the C and C++ run-time
        # libraries it loads (dpkg-shlibdeps).
        major, minor = run(ARGS.python, "-c", "import sys; print(*sys.version_info[:2])").split()
        depends = self.field("Depends").split(", ")
        self.assertEqual(depends[:2], [f"python3 (>= {major}.{minor}~)", f"python3 (<< {major}.{int(minor) + 1})"])
        self.assertTrue(any(d.startswith("libc6 ") for d in depends), depends)
        self.assertTrue(any(d.startswith("libstdc++6 ") for d in depends), depends)
        description = run("dpkg-deb", "-f", self.deb, "Description").splitlines()
        self.assertIn("Python", description[0])
        self.assertGreater(len(description), 5)
        self.assertLessEqual(max(len(line) for line in description), 80)
        self.assertIn(ARGS.revision, " ".join(description))

    def test_files(self):
        package = f"{self.dist_packages}/public_suffix"
        expected = [f"{package}/__init__.py", f"{package}/__init__.pyi", f"{package}/py.typed", self.extension,
                    f"usr/share/doc/{PYTHON_PACKAGE}/changelog.gz", f"usr/share/doc/{PYTHON_PACKAGE}/copyright"]
        overrides = f"usr/share/lintian/overrides/{PYTHON_PACKAGE}"
        files = listed_files(self.deb)
        self.assertEqual([f for f in files if f != overrides], sorted(expected))
        for name in ("__init__.py", "__init__.pyi"):
            with open(os.path.join(self.root, package, name), "rb") as packaged, \
                    open(os.path.join(ARGS.source_dir, "python/public_suffix", name), "rb") as source:
                self.assertEqual(packaged.read(), source.read())

    def test_overrides_are_only_those_that_apply(self):
        # A checking function imported would make lintian raise no tag, and
        # the override would be one it has no use for.
        path = os.path.join(self.root, f"usr/share/lintian/overrides/{PYTHON_PACKAGE}")
        lines = []
        if os.path.exists(path):
            with open(path) as overrides:
                lines = [line for line in overrides.read().splitlines()
                         if not line.startswith("#") and not is_table_spelling(line, self.root)]
        symbols = run("readelf", "--wide", "--dyn-syms", os.path.join(self.root, self.extension))
        checked = re.search(r"UND __\w+_chk@", symbols.replace("__stack_chk_fail@", ""))
        self.assertEqual(lines, [] if checked else
                         [f"{PYTHON_PACKAGE}: hardening-no-fortify-functions [{self.extension}]"])

    def test_the_extension_is_stripped_and_exports_its_entry_point_alone(self):
        elf = Elf(os.path.join(self.root, self.extension))
        self.assertTrue(elf.dynamic)
        self.assertNotIn(".comment", elf.sections)
        self.assertNotIn(".symtab", elf.sections)
        exported = run("nm", "-D", "--defined-only", os.path.join(self.root, self.extension)).split()
        self.assertEqual([word for word in exported if word.startswith(("Py", "_Z"))], ["PyInit__public_suffix"])

    def test_copyright_is_machine_readable(self):
        header, *paragraphs = copyright_paragraphs(
            self, os.path.join(self.root, f"usr/share/doc/{PYTHON_PACKAGE}/copyright"))
        self.assertIn("Python", header["Comment"])
        files = {p["Files"]: p for p in paragraphs if "Files" in p}
        self.assertEqual(sorted(files), ["*", "public_suffix/public_suffix_list.dat"])
        self.assertIn(ARGS.revision, files["public_suffix/public_suffix_list.dat"]["Comment"])

    def test_python_imports_the_packaged_module(self):
        # The unpacked folder alone, as Debian's python3 finds the installed one.
        code = ("import public_suffix as p; print(p.__file__); print(p.look_up('www.example.co.uk')); "
                "print(p.list_revision())")
        environment = dict(os.environ, PYTHONPATH=os.path.join(self.root, self.dist_packages))
        lines = run(ARGS.python, "-c", code, env=environment, cwd=ARGS.work_dir).splitlines()
        self.assertEqual(lines[0], os.path.join(self.root, self.dist_packages, "public_suffix", "__init__.py"))
        self.assertEqual(lines[1:], ["Match(suffix='co.uk', domain='example.co.uk', section='icann', "
                                     "verdict='subdomain', subdomain='www')", ARGS.revision])


def is_table_spelling(line, root):
    """Whether `line` overrides a word the compiled-in table's bytes happen
    to spell, in a binary that holds that word (else it would go unused)."""
    match = re.fullmatch(r"\S+: spelling-error-in-binary (\w+) \w+ \[(\S+)\]", line)
    if match is None:
        return False
    word, path = match.groups()
    with open(os.path.join(root, path), "rb") as binary:
        held = re.search(rb"(?<![A-Za-z])" + word.encode() + rb"(?![A-Za-z])", binary.read())
    if held is None:
        raise AssertionError(f"{line}: the binary holds no {word!r}")
    return True


def changelog_entries(text):
    """The entries of a Debian changelog, newest first: (package, version,
    changes as lines, maintainer, date)."""
    entries = []
    pattern = re.compile(r"(\S+) \(([^()\s]+)\) unstable; urgency=medium\n\n((?:  .*\n)+)\n"
                         r" -- (.+)  (\w{3}, \d\d \w{3} \d{4} \d\d:\d\d:\d\d \+0000)\n")
    position = 0
    while position < len(text):
        match = pattern.match(text, position)
        if match is None:
            raise AssertionError(f"not a changelog entry at {text[position:position + 80]!r}")
        package, version, changes, maintainer, date = match.groups()
        entries.append((package, version, changes.splitlines(), maintainer, date))
        position = match.end()
        if position < len(text):
            if text[position] != "\n":
                raise AssertionError("entries are not separated by an empty line")
            position += 1
    return entries


def markdown_sections():
    """CHANGELOG.md's sections, newest first: (version or None for
    Unreleased, date or None, bullets as plain text)."""
    with open(os.path.join(ARGS.source_dir, "CHANGELOG.md")) as markdown:
        text = markdown.read()
    sections = []
    for block in re.split(r"^## ", text, flags=re.M)[1:]:
        heading, _, body = block.partition("\n")
        match = re.fullmatch(r"(\d+\.\d+\.\d+) — (\d{4}-\d\d-\d\d)", heading)
        version, date = match.groups() if match else (None, None)
        if match is None:
            assert heading == "Unreleased", heading
        bullets = [" ".join(b.replace("`", "").split())
                   for b in re.findall(r"^- (.*(?:\n  \S.*)*)", body, flags=re.M)]
        sections.append((version, date, bullets))
    return sections


class DebianChangelog(unittest.TestCase):
    """The changelog both packages hold, made from CHANGELOG.md."""

    @classmethod
    def setUpClass(cls):
        texts = []
        for package in packages():
            _, root = unpack(package)
            with gzip.open(os.path.join(root, f"usr/share/doc/{package}/changelog.gz"), "rt") as log:
                texts.append(log.read())
        cls.texts = texts
        cls.entries = changelog_entries(texts[0])

    def test_every_package_holds_the_same(self):
        for text in self.texts[1:]:
            self.assertEqual(text, self.texts[0])

    def test_an_entry_for_each_release(self):
        releases = [(version, date) for version, date, _ in markdown_sections() if version]
        self.assertEqual(len(self.entries), len(releases))
        self.assertEqual(self.entries[0][1], ARGS.version)
        for entry, (version, date) in zip(self.entries, releases):
            with self.subTest(version):
                package, debian_version, _, maintainer, stamp = entry
                self.assertEqual(package, COMMAND_PACKAGE)
                self.assertTrue(debian_version.startswith(version + "+psl"), debian_version)
                self.assertEqual(maintainer, ARGS.maintainer)
                # The date of the heading, its day of the week right.
                when = email.utils.parsedate_to_datetime(stamp)
                self.assertEqual(when.date(), datetime.date.fromisoformat(date))
                self.assertEqual(stamp[:3], when.strftime("%a"))

    def test_each_entry_dated_after_the_one_before(self):
        stamps = [email.utils.parsedate_to_datetime(entry[4]) for entry in self.entries]
        self.assertEqual(stamps, sorted(stamps, reverse=True))
        self.assertEqual(len(set(stamps)), len(stamps))

    def test_versions_sort_newest_first(self):
        versions = [entry[1] for entry in self.entries]
        for newer, older in zip(versions, versions[1:]):
            with self.subTest(newer=newer, older=older):
                self.assertEqual(subprocess.run(["dpkg", "--compare-versions", newer, "gt", older])
                                 .returncode, 0)

    def test_lines_fit_and_bullets_are_debian_ones(self):
        for _, version, changes, _, _ in self.entries:
            for line in changes:
                with self.subTest(version=version, line=line):
                    self.assertLessEqual(len(line), 80)
                    self.assertRegex(line, r"^(  \* \S|    (- )?\S|      \S)")
                    self.assertEqual(line, line.rstrip())

    def test_every_bullet_of_a_release_is_in_its_entry(self):
        # Unreleased bullets are in the newest entry: the package built from
        # this tree has them.
        sections = markdown_sections()
        unreleased = [bullets for version, _, bullets in sections if version is None]
        releases = [bullets for version, _, bullets in sections if version]
        if unreleased:
            releases[0] = unreleased[0] + releases[0]
        for entry, bullets in zip(self.entries, releases):
            text = " ".join(" ".join(entry[2]).split())
            for bullet in bullets:
                with self.subTest(version=entry[1], bullet=bullet):
                    self.assertIn(bullet, text)

    def test_the_newest_entry_alone_names_the_list_built_with(self):
        built_with = f"  * Built with the list of revision {ARGS.revision}."
        self.assertEqual(self.entries[0][2][-1], built_with)
        lines = [line for entry in self.entries for line in entry[2]]
        self.assertEqual(sum("Built with the list" in line for line in lines), 1)

    def test_dpkg_reads_it_without_a_complaint(self):
        parser = shutil.which("dpkg-parsechangelog")
        if parser is None:
            self.skipTest("dpkg-parsechangelog not found (dpkg-dev)")
        path = os.path.join(ARGS.work_dir, "changelog")
        with open(path, "w") as log:
            log.write(self.texts[0])
        result = subprocess.run([parser, "-l", path, "--all", "--format", "rfc822"],
                                capture_output=True, text=True)
        self.assertEqual((result.stderr, result.returncode), ("", 0))
        self.assertEqual(re.findall(r"^Version: (.*)$", result.stdout, re.M),
                         [entry[1] for entry in self.entries])
        self.assertEqual(re.findall(r"^Date: (.*)$", result.stdout, re.M),
                         [entry[4] for entry in self.entries])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--cpack", "--build-dir", "--source-dir", "--work-dir", "--version",
                   "--project-version", "--library-version", "--revision", "--maintainer", "--multiarch", "--cxx",
                   "--cmake", "--cmake-generator"):
        parser.add_argument(option, required=True)
    # The build's type and flags, which a program linking the library needs
    # too (the sanitizers' run-time libraries, say).
    for option in ("--build-type", "--cxx-flags", "--link-flags"):
        parser.add_argument(option, default="")
    # The Python the module is built for, when it is (python3-public-suffix).
    parser.add_argument("--python", default="")
    # 1 when the static batch command comes with domaincheck-batch-icu, and
    # when the URL library is built (with ICU).
    parser.add_argument("--icu-companion", default="0")
    parser.add_argument("--url-library", default="0")
    ARGS, rest = parser.parse_known_args()
    if ARGS.icu_companion == "1":
        FILES.append(ICU_COMPANION)
        FILES.sort()
        RUNS.extend(ICU_RUNS)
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
