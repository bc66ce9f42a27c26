#!/usr/bin/env python3
"""Tests of build_table, the list compiler the build runs: which lists it
refuses, how, and what it writes; what configuring and building do with a
list it refuses; and the revision CMake reads from a list (revision.cmake)
against the one build_table reads."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import unittest

ARGS = None
HEAD = "// ===BEGIN ICANN DOMAINS===\n"
MIDDLE = "// ===END ICANN DOMAINS===\n// ===BEGIN PRIVATE DOMAINS===\n"
TAIL = "// ===END PRIVATE DOMAINS===\n"



# Three labels of 63 bytes and one of 61 or 62, with their dots: 253 and
# 254 bytes in all.
RULE_OF_253_BYTES = ".".join(["a" * 63] * 3 + ["b" * 61])
RULE_OF_254_BYTES = ".".join(["a" * 63] * 3 + ["b" * 62])

def wrap(icann, private=""):
    return HEAD + icann + MIDDLE + private + TAIL


def generate(name, content, *options):
    """Writes `content` to a list file and runs build_table on it."""
    path = os.path.join(ARGS.work_dir, name)
    with open(path, "wb") as out:
        out.write(content if isinstance(content, bytes) else content.encode())
    output = path + ".cpp"
    if os.path.exists(output):
        os.remove(output)
    result = build_table(path, "--output", output, *options)
    return result, path, output


def build_table(*arguments):
    return subprocess.run([*ARGS.launcher, ARGS.build_table, *arguments], capture_output=True, text=True)


class Refusals(unittest.TestCase):
    CASES = [
        # name, list, line, part of the reason
        ("empty_label", wrap("com\na..com\n"), 3, "empty label in rule 'a..com'"),
        ("leading_dot", wrap(".com\n"), 2, "empty label"),
        ("trailing_dot", wrap("com.\n"), 2, "empty label"),
        ("inner_wildcard", wrap("a.*.com\n"), 2, "'*' is not the leftmost label"),
        ("double_wildcard", wrap("*.*.com\n"), 2, "'*' is not the leftmost label"),
        ("wildcard_exception", wrap("!*.com\n"), 2, "is a wildcard"),
        ("bare_exception", wrap("!\n"), 2, "'!' with no rule after it"),
        ("exception_without_parent", wrap("!com\n"), 2, "has no label under it"),
        ("upper_case", wrap("Com\n"), 2, "bytes other than a-z, 0-9 and '-'"),
        ("underscore", wrap("a_b.com\n"), 2, "bytes other than a-z, 0-9 and '-'"),
        ("star_inside_label", wrap("a*.com\n"), 2, "bytes other than"),
        ("unicode_upper_case", wrap("Ä.com\n"), 2, "not lower case"),
        ("duplicate", wrap("com\nnet\n", "com\n"), 6, "duplicate rule 'com' (first on line 2)"),
        ("duplicate_idn", wrap("公司.cn\nxn--55qx5d.cn\n"), 3, "duplicate rule 'xn--55qx5d.cn'"),
        ("html_page", "<!DOCTYPE html>\n<html><body>Not found</body></html>\n", None,
         "no '===BEGIN ICANN DOMAINS===' line"),
        ("no_private_section", HEAD + "com\n// ===END ICANN DOMAINS===\n", None,
         "no '===BEGIN PRIVATE DOMAINS===' line"),
        ("truncated", (HEAD + "com\n" + MIDDLE + "github.io\n"), None,
         "no '===END PRIVATE DOMAINS===' line"),
        ("empty_file", "", None, "no '===BEGIN ICANN DOMAINS===' line"),
        ("markers_out_of_order", MIDDLE + HEAD + TAIL, None, "out of order"),
        ("rule_outside_sections", "com\n" + wrap("net\n"), 1, "outside the ICANN and private"),
        ("long_label", wrap("a" * 64 + ".com\n"), 2, "longer than 63 bytes"),
        ("long_rule", wrap(".".join(["a"] * 300) + "\n"), 2, "longer than 253 bytes"),
        # a name the DNS can carry has at most 253 bytes: one more is refused
        ("rule_of_254_bytes", wrap(RULE_OF_253_BYTES + "\n" + RULE_OF_254_BYTES + "\n"), 3,
         "longer than 253 bytes"),
        ("exception_of_254_bytes", wrap("!" + RULE_OF_254_BYTES + "\n"), 2, "longer than 253 bytes"),
        ("long_label_under_wildcard", wrap("*." + "a" * 64 + ".com\n"), 2, "longer than 63 bytes"),
        ("long_label_when_converted", wrap("\u00fc" * 60 + ".com\n"), 2, "longer than 63 bytes"),
        ("first_of_two_faults", wrap("a" * 64 + ".C_m\n"), 2, "longer than 63 bytes"),
        ("long_label_of_bad_bytes", wrap("A" * 64 + ".com\n"), 2, "holds bytes other than"),
        ("second_exception_mark", wrap("!!a.com\n"), 2, "label '!a' holds bytes other than"),
        ("invalid_utf8", wrap("com\n").encode().replace(b"com", b"c\xffm"), 2, "invalid UTF-8"),
        ("no_rules", wrap(""), None, "holds no rules"),
        # a character that is no part of a rule, where a split on any white
        # space would cut the rule short and keep "com"
        ("unit_separator", wrap("net\ncom\x1fjunk\n"), 3,
         "rule 'com\\x1fjunk' holds the control or white-space character U+001F"),
        ("vertical_tab", wrap("com\x0bjunk\n"), 2, "character U+000B"),
        ("no_break_space", wrap("com\u00a0junk\n"), 2, "character U+00A0"),
        ("ideographic_space", wrap("\u516c\u53f8\u3000junk.cn\n"), 2, "character U+3000"),
        ("nul", wrap("com\x00\n"), 2, "character U+0000"),
        ("delete", wrap("com\x7fjunk\n"), 2, "character U+007F"),
        # a C1 control is not ASCII, so it would otherwise be encoded as IDN
        ("c1_control", wrap("com\u0080junk\n"), 2, "character U+0080"),
        # a revision ends up in a C++ string literal
        ("quote_in_version", "// VERSION: 2024\"x\n" + wrap("com\n"), 1, "revision '2024\"x'"),
        ("escape_in_version", "// VERSION: 2024\\n01\n" + wrap("com\n"), 1, "revision '2024\\n01'"),
        ("space_in_version", "\n// VERSION: 2024 01\n" + wrap("com\n"), 2, "revision '2024 01'"),
        ("empty_version", "// VERSION:\n" + wrap("com\n"), 1, "revision ''"),
        # a line is read up to its first white space, so an indented line
        # holds no rule word; one that is no comment was meant to hold one
        ("indented_rule", wrap("com\n  co.uk\n"), 3,
         "'co.uk' after white space at the start of the line"),
        ("tab_indented_wildcard", wrap("\t*.ck  // comment\n"), 2, "'*.ck' after white space"),
        ("indented_exception", wrap("*.ck\n \t!www.ck\n"), 3, "'!www.ck' after white space"),
        ("indented_rule_crlf", wrap("com\n").replace("\n", "\r\n").replace("com", " com"), 2,
         "'com' after white space"),
        # CR-only line ends make the whole file one line: a comment, or with a
        # header a revision holding all the rest
        ("cr_only_line_ends", wrap("com\n").replace("\n", "\r"), None, "line ends are CR only"),
        ("cr_only_line_ends_with_version",
         ("// VERSION: 2024-01-02\n" + wrap("com\n")).replace("\n", "\r"), None,
         "line ends are CR only"),
        # a CR alone among LF line ends hides the rest of its line in a comment
        ("lone_cr_in_comment", wrap("// note\rnet\ncom\n"), 2, "a CR that ends no line"),
        # invisible characters and full stops that are not "." would be
        # encoded into an xn-- label that no registered domain has
        ("zero_width_space", wrap("com\nex\u200bample.com\n"), 3,
         "rule 'ex\\u200bample.com' holds the invisible format character U+200B"),
        ("soft_hyphen", wrap("ex\u00adample.com\n"), 2, "U+00AD SOFT HYPHEN"),
        ("zero_width_joiner", wrap("\u516c\u200d\u53f8.cn\n"), 2, "U+200D"),
        ("byte_order_mark_inside_rule", wrap("com\n\ufeffnet\n"), 3, "U+FEFF"),
        ("word_joiner_under_wildcard", wrap("*.a\u2060b.com\n"), 2, "U+2060"),
        ("ideographic_full_stop", wrap("\u516c\u53f8\u3002cn\n"), 2,
         "holds U+3002 IDEOGRAPHIC FULL STOP, not the full stop '.'"),
        ("fullwidth_full_stop", wrap("example\uff0ecom\n"), 2, "U+FF0E"),
        ("halfwidth_ideographic_full_stop", wrap("!www\uff61ck.x\n"), 2, "U+FF61"),
        # too many nodes for 16-bit indices: refused before the table is built
        ("too_many_nodes", wrap("".join(f"n{i}.t{i}\n" for i in range(33000))), None,
         "nodes do not fit the table's 16-bit node indices"),
    ]

    def test_each_malformed_list_is_refused_with_one_line(self):
        for name, content, line, reason in self.CASES:
            with self.subTest(name):
                result, path, output = generate(name + ".dat", content)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "")
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                where = path if line is None else f"{path}:{line}"
                self.assertTrue(lines[0].startswith(f"{where}: "), lines[0])
                self.assertIn(reason, lines[0])
                self.assertFalse(os.path.exists(output), "a table was written")

    def test_a_revision_given_is_checked_too(self):
        _, path, _ = generate("good.dat", wrap("com\n"))
        for revision in ('2024"x', "2024\\n01", "a\nb", ""):
            for mode in (["--print-revision"], ["--output", path + ".cpp"]):
                with self.subTest(revision=revision, mode=mode[0]):
                    result = build_table(path, "--revision", revision, *mode)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stdout, "")
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                    self.assertTrue(result.stderr.startswith(f"{path}: --revision: revision '"))

    def test_missing_file(self):
        result = build_table("/nonexistent/list.dat")
        self.assertEqual(result.returncode, 1)
        self.assertIn("/nonexistent/list.dat: ", result.stderr)


class Accepted(unittest.TestCase):
    # Blank lines, lines of white space only and indented comments hold no
    # rule; so does the text after a rule and white space.
    LIST = wrap("com\n*.ck\n!www.ck\n公司.cn  // comment\n\n  // indented comment\n"
                " \t \n\t//tab-indented comment\n// a comment with U+200B\u200b and U+3002\u3002\n",
                "github.io\n")

    def table(self, name, content):
        result, _, output = generate(name, content, "--revision", "r1")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(output, encoding="utf-8") as table:
            return table.read()

    def test_crlf_and_byte_order_mark_give_the_same_table(self):
        plain = self.table("same.dat", self.LIST)
        crlf = self.table("same.dat", self.LIST.replace("\n", "\r\n"))
        bom = self.table("same.dat", b"\xef\xbb\xbf" + self.LIST.encode())
        self.assertEqual(plain, crlf)
        self.assertEqual(plain, bom)

    def test_output_is_deterministic_and_names_no_path(self):
        first = self.table("det.dat", self.LIST)
        second = self.table("det.dat", self.LIST)
        self.assertEqual(first, second)
        self.assertNotIn(ARGS.work_dir, first)
        self.assertIn("from det.dat (revision r1)", first)

    def test_a_file_name_cannot_end_the_comment_it_is_named_in(self):
        # name, how the first line of each output shows it
        cases = [("line\nbreak.dat", "line\\x0abreak.dat"),
                 ("carriage\rreturn.dat", "carriage\\x0dreturn.dat"),
                 ("line\u2028separator.dat", "line\\u2028separator.dat")]
        for name, shown in cases:
            with self.subTest(name=name):
                result, path, output = generate(name, self.LIST, "--revision", "r1",
                                                "--rules-output", os.path.join(ARGS.work_dir, "rules.cpp"))
                self.assertEqual(result.returncode, 0, result.stderr)
                for written in (output, os.path.join(ARGS.work_dir, "rules.cpp")):
                    with open(written, encoding="utf-8", newline="") as source:
                        text = source.read()
                    self.assertTrue(text.startswith(f"// Generated by build_table from {shown}"),
                                    text.splitlines()[0])
                    self.assertEqual(text.count("\n"), len(text.splitlines()), "a stray line break")

    def test_summary_states_the_size_of_the_table_written(self):
        # what configuring prints: nodes of 8 bytes, buckets of 2, label text
        result, path, output = generate("summary.dat", self.LIST, "--revision", "r1",
                                        "--print-summary")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(output, encoding="utf-8") as table:
            table.readline()
            rules, nodes, buckets, labels, named, text = map(int, re.findall(r"\d+", table.readline()))
        named_bytes = 8 * (named + 1) + text  # and the entry that ends them
        self.assertEqual(result.stdout,
                         f"revision r1; {rules} rules, a table of "
                         f"{8 * nodes + 2 * buckets + labels + named_bytes} "
                         f"bytes: {nodes} nodes of 8 bytes, {2 * buckets} bytes of hash buckets, "
                         f"{labels} bytes of label text, {named_bytes} bytes of wildcard and exception rules\n")

    def test_the_longest_rule_the_dns_allows_is_accepted(self):
        for rule in (RULE_OF_253_BYTES, "*." + RULE_OF_253_BYTES[2:], "!" + RULE_OF_253_BYTES):
            with self.subTest(rule[:3]):
                result, path, _ = generate("longest.dat", wrap("b.com\n" + rule + "\n"))
                self.assertEqual(result.returncode, 0, result.stderr)

    def test_prints_rules_in_ascii_form(self):
        result, path, _ = generate("rules.dat", self.LIST)
        result = build_table(path, "--print-rules")
        self.assertEqual(result.stdout.split(),
                         ["com", "*.ck", "!www.ck", "xn--55qx5d.cn", "github.io"])


class Revisions(unittest.TestCase):
    """CMake reads the revision a list states when the build is configured
    (public_suffix/revision.cmake); build_table reads it the same way when it
    is given none. Both must give each list the same revision, or refuse it
    with the same message."""

    SCRIPT = None  # set in main()

    def cmake_lines(self, **definitions):
        result = subprocess.run([ARGS.cmake, *(f"-D{name}={value}" for name, value in definitions.items()),
                                 "-P", self.SCRIPT], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.split("\n")[:-1]

    # file name (a folder before it is made), list, what build_table prints:
    # the revision, or (None, part of the refusal)
    L = wrap("com\n")
    LISTS = [
        ("plain.dat", "// VERSION: 2025-01-02_03-04-05_UTC\n" + L, "2025-01-02_03-04-05_UTC"),
        ("spaced.dat", "\n//  VERSION: r7 \t\r\n" + L, "r7"),
        ("tight.dat", "//VERSION:r8\n" + L, "r8"),
        ("separator.dat", "//\x1f\x0bVERSION: r9\n" + L, "r9"),
        ("first_of_two.dat", "// VERSION: r1\n// VERSION: r2\n" + L, "r1"),
        ("line_50.dat", "\n" * 49 + "// VERSION: r50\n" + L, "r50"),
        ("line_51-2020-01-02.dat", "\n" * 50 + "// VERSION: r51\n" + L, "2020-01-02"),
        ("lower_case.dat", "// version: r1\n" + L, "unknown"),
        ("not_a_comment.dat", " // VERSION: r1\n" + L, "unknown"),
        ("bom-2021-02.dat", "\ufeff// VERSION: r1\n" + L, "2021-02"),
        ("header_before_name_2020-01-01.dat", "// VERSION: r1\n" + L, "r1"),
        ("nul_in_a_comment.dat", "// a\0b\n// VERSION: r3\n" + L, "r3"),
        ("public_suffix_list-2026-08.dat", L, "2026-08"),
        ("psl_20230209.dat", L, "2023-02-09"),
        ("a-2024-0101.dat", L, "2024-01-01"),
        ("x1234567.dat", L, "1234-56"),
        ("2024-1-02.dat", L, "unknown"),
        ("2024-01-01/list.dat", L, "unknown"),
        ("list.dat", L, "unknown"),
        ("bad.dat", "// VERSION: 2024 01\n" + L, (1, "revision '2024 01' is not 1 to 64 letters")),
        ("empty.dat", "\n\n// VERSION:\n" + L, (3, "revision '' is not")),
        ("quote.dat", "// VERSION: 2024\"x\n" + L, (1, "revision '2024\"x' is not")),
        ("controls.dat", "// VERSION: a\tb\x7fc\x01\n" + L, (1, "revision 'a\\x09b\\x7fc\\x01' is not")),
        ("nul.dat", "// VERSION: 20\0x\n" + L, (1, "revision '20\\x00x' is not")),
        ("long.dat", "// VERSION: " + "a" * 65 + "\n" + L, (1, "is not 1 to 64")),
        ("cr_only.dat", ("// VERSION: 2024-01-02\n" + L).replace("\n", "\r"), (0, "line ends are CR only")),
        ("lone_cr.dat", "// VERSION: 2024-01-02\n" + L.replace("com\n", "com\n// a\rb\n"), (4, "a CR that ends no line")),
        ("crlf-2022-03-04.dat", L.replace("\n", "\r\r\n"), "2022-03-04"),
    ]

    def test_cmake_reads_each_list_as_build_table_does(self):
        for name, content, expected in self.LISTS:
            with self.subTest(name):
                path = os.path.join(ARGS.work_dir, "revisions", name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as out:
                    out.write(content.encode())
                result = build_table(path, "--print-revision")
                if isinstance(expected, str):
                    self.assertEqual((result.returncode, result.stdout), (0, expected + "\n"), result.stderr)
                    said = [expected, ""]
                else:
                    line, reason = expected
                    where = path if line == 0 else f"{path}:{line}"
                    self.assertEqual(result.returncode, 1)
                    self.assertTrue(result.stderr.startswith(f"{where}: "), result.stderr)
                    self.assertIn(reason, result.stderr)
                    said = ["", result.stderr.rstrip("\n")]
                self.assertEqual(self.cmake_lines(LIST=path), said)

    def test_cmake_takes_the_revisions_build_table_takes(self):
        # revision, whether it is one; the command line keeps none of its
        # trailing white space, so no case ends with any
        cases = [("2026-08-19", True), ("r", True), ("a" * 64, True), ("2026-08-01_10-00-00_UTC", True),
                 ("v1.2+3:4", True), ("9", True), ("a" * 65, False), ("", False), ("_x", False),
                 (".x", False), ("-x", False), ("x y", False), ('a"b', False), ("x;y", False),
                 ("x\\y", False), ("a\nb", False), ("\u00fc", False), ("git:abc/1", False)]
        _, path, _ = generate("revisions.dat", wrap("com\n"))
        for revision, good in cases:
            with self.subTest(revision=revision):
                result = build_table(path, "--revision", revision, "--print-revision")
                self.assertEqual(result.returncode == 0, good, result.stderr)
                problem = self.cmake_lines(REVISION=revision)[2]
                self.assertEqual(problem == "", good, problem)
                if not good:
                    self.assertTrue(result.stderr.rstrip("\n").endswith("' " + problem), result.stderr)


class Stages(unittest.TestCase):
    # name, list, where it stops ("configure", "build" or None) and what it
    # says there: a revision that cannot be read stops the configuration,
    # which needs it; every other fault stops the build, where build_table
    # compiles the list
    CASES = [
        ("bad_rule", wrap("com\na..com\n"), "build", ":3: empty label in rule 'a..com'"),
        ("html_page", "<!DOCTYPE html>\n<html><body>Not found</body></html>\n", "build",
         ": no '===BEGIN ICANN DOMAINS===' line"),
        ("bad_revision", "// VERSION: 2024 01\n" + wrap("com\n"), "configure", ":1: revision '2024 01' is not"),
        ("cr_only", ("// VERSION: 2024-01-02\n" + wrap("com\n")).replace("\n", "\r"), "configure",
         ": line ends are CR only"),
        ("good", "// VERSION: 2024-01-02\n" + wrap("com\n"), None, ""),
    ]

    def test_a_malformed_list_stops_the_configuration_or_the_build(self):
        # One build folder for all, so that build_table is built once; the
        # last list, a good one, builds where the others failed.
        build = os.path.join(ARGS.work_dir, "stages")
        shutil.rmtree(build, ignore_errors=True)
        for name, content, stage, reason in self.CASES:
            with self.subTest(name):
                _, path, _ = generate(f"stage_{name}.dat", content)
                configure = subprocess.run(
                    [ARGS.cmake, "-S", ARGS.source_dir, "-B", build, "-G", ARGS.cmake_generator,
                     "-DDOMAINCHECK_BUILD_TESTS=OFF", "-DDOMAINCHECK_BUILD_BENCHMARKS=OFF",
                     f"-DPUBLIC_SUFFIX_LIST={path}"],
                    capture_output=True, text=True)
                if stage == "configure":
                    self.assertNotEqual(configure.returncode, 0)
                    self.assertRegex(configure.stderr, "The suffix list's revision cannot be read:\\s+"
                                                       + re.escape(path + reason))
                    continue
                self.assertEqual(configure.returncode, 0, configure.stderr)
                # Twice: a refused list leaves no table behind that a second
                # build would take.
                for _ in range(1 if stage is None else 2):
                    built = subprocess.run([ARGS.cmake, "--build", build, "--target", "public_suffix"],
                                           capture_output=True, text=True)
                    if stage is None:
                        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)
                    else:
                        self.assertNotEqual(built.returncode, 0)
                        self.assertIn(path + reason, built.stdout + built.stderr)

def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--build-table", "--source-dir", "--work-dir", "--cmake", "--cmake-generator"):
        parser.add_argument(option, required=True)
    parser.add_argument("--launcher", action="append", default=[],
                        help="a word of the command that runs build_table (an emulator), one at a time")
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.work_dir, exist_ok=True)
    Revisions.SCRIPT = os.path.join(ARGS.source_dir, "public_suffix", "revision.cmake")
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
