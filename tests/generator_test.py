#!/usr/bin/env python3
"""Tests of generate_table.py: which lists it refuses, how, and what it writes."""

import argparse
import os
import random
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
    """Writes `content` to a list file and runs the generator on it."""
    path = os.path.join(ARGS.work_dir, name)
    with open(path, "wb") as out:
        out.write(content if isinstance(content, bytes) else content.encode())
    output = path + ".cpp"
    if os.path.exists(output):
        os.remove(output)
    result = subprocess.run(
        [sys.executable, ARGS.generator, path, "--output", output, *options],
        capture_output=True, text=True)
    return result, path, output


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
                    result = subprocess.run(
                        [sys.executable, ARGS.generator, path, "--revision", revision, *mode],
                        capture_output=True, text=True)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stdout, "")
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                    self.assertTrue(result.stderr.startswith(f"{path}: --revision: revision '"))

    def test_missing_file(self):
        result = subprocess.run([sys.executable, ARGS.generator, "/nonexistent/list.dat"],
                                capture_output=True, text=True)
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
                    self.assertTrue(text.startswith(f"// Generated by generate_table.py from {shown}"),
                                    text.splitlines()[0])
                    self.assertEqual(text.count("\n"), len(text.splitlines()), "a stray line break")

    def test_summary_states_the_size_of_the_table_written(self):
        # what configuring prints: nodes of 8 bytes, buckets of 2, label text
        result, path, output = generate("summary.dat", self.LIST, "--revision", "r1",
                                        "--print-summary")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(output, encoding="utf-8") as table:
            table.readline()
            rules, nodes, buckets, labels = map(int, re.findall(r"\d+", table.readline()))
        self.assertEqual(result.stdout,
                         f"revision r1; {rules} rules, a table of {8 * nodes + 2 * buckets + labels} "
                         f"bytes: {nodes} nodes of 8 bytes, {2 * buckets} bytes of hash buckets, "
                         f"{labels} bytes of label text\n")

    def test_the_longest_rule_the_dns_allows_is_accepted(self):
        for rule in (RULE_OF_253_BYTES, "*." + RULE_OF_253_BYTES[2:], "!" + RULE_OF_253_BYTES):
            with self.subTest(rule[:3]):
                result, path, _ = generate("longest.dat", wrap("b.com\n" + rule + "\n"))
                self.assertEqual(result.returncode, 0, result.stderr)

    def test_prints_rules_in_ascii_form(self):
        result, path, _ = generate("rules.dat", self.LIST)
        result = subprocess.run([sys.executable, ARGS.generator, path, "--print-rules"],
                                capture_output=True, text=True)
        self.assertEqual(result.stdout.split(),
                         ["com", "*.ck", "!www.ck", "xn--55qx5d.cn", "github.io"])

    def test_revision_comes_from_header_then_file_name(self):
        cases = [
            ("plain.dat", "// VERSION: 2025-01-02_03-04-05_UTC\n" + self.LIST,
             "2025-01-02_03-04-05_UTC"),
            ("public_suffix_list-2026-08.dat", self.LIST, "2026-08"),
            ("psl_20230209.dat", self.LIST, "2023-02-09"),
            ("list.dat", self.LIST, "unknown"),
        ]
        for name, content, revision in cases:
            with self.subTest(name):
                _, path, _ = generate(name, content)
                result = subprocess.run(
                    [sys.executable, ARGS.generator, path, "--print-revision"],
                    capture_output=True, text=True)
                self.assertEqual(result.stdout.strip(), revision)


class PerfectHash(unittest.TestCase):
    """Every long label is where its node points in the packed text, and every
    node of a list lands on its own place, where the lookup's arithmetic
    (node_position) finds it, however many nodes there are."""

    def test_places_every_node_where_its_key_points(self):
        sys.path.insert(0, os.path.dirname(ARGS.generator))
        import generate_table as gen
        words = random.Random(5)
        for size in (1, 2, 3, 4, 7, 16, 100, 1000, 4000):
            with self.subTest(rules=size):
                rules = set()
                while len(rules) < size:
                    labels = ["".join(words.choice("abcdefghij0-") for _ in range(words.randint(1, 12)))
                              .strip("-") or "a" for _ in range(words.randint(1, 3))]
                    rules.add(".".join(labels))
                text = wrap("\n".join(sorted(rules)) + "\n").encode()
                nodes = gen.breadth_first(gen.build_trie(gen.parse_list(text)))
                text = gen.pack_labels(nodes) + "\0" * 8
                for node in nodes:
                    if len(node.label) > gen.INLINE_LABEL:
                        start = node.label_field
                        self.assertEqual(text[start:start + len(node.label)], node.label)
                placed, displacements, bucket_bits, seed = gen.perfect_hash(nodes)
                self.assertEqual(len(displacements), 1 << bucket_bits)
                count = len(placed) - 1
                states = {0: gen.ROOT_STATE}
                for index, node in enumerate(placed[1:], start=1):
                    self.assertEqual(node.index, index)
                for node in sorted(placed[1:], key=lambda n: depth(placed, n)):
                    states[node.index] = gen.label_state(states[node.parent], node.label)
                    key = states[node.index]
                    displacement = displacements[gen.bucket_of(key, bucket_bits)]
                    self.assertIn(displacement, range(max(count, 1)))  # a 16-bit entry
                    self.assertEqual(gen.node_position(key, displacement, seed, count) + 1, node.index)


    def test_labels_are_packed_into_as_little_text_as_the_merge_finds(self):
        # Each label but the first that the chain reaches overlaps the one
        # before it: by four bytes (an end shorter than a label's head), by
        # six (an end that starts a head), and two labels lie inside the
        # first, one at its start. Of the two labels that start with "cccc" the chain takes
        # the least; the other follows with no overlap.
        sys.path.insert(0, os.path.dirname(ARGS.generator))
        import generate_table as gen
        labels = ["aaaabbbbcccc", "bbbbcc", "aaaabb", "ccccdddd", "cccczzzzz",
                  "ddddeeeeeffff", "eeffffgggggg"]
        nodes = gen.breadth_first(gen.build_trie(gen.parse_list(wrap("\n".join(labels) + "\n").encode())))
        text = gen.pack_labels(nodes)
        self.assertEqual(text, "aaaabbbbcccc" "dddd" "eeeeeffff" "gggggg" "cccczzzzz")
        offsets = {node.label: node.label_field for node in nodes[1:]}
        self.assertEqual(offsets["bbbbcc"], 4)
        self.assertEqual(offsets["aaaabb"], 0)
        for label in labels:
            self.assertEqual(text[offsets[label]:offsets[label] + len(label)], label)

    def test_homes_of_all_keys_at_once_are_each_keys_own(self):
        # The seed search takes each key's home from seed_homes, which must
        # give every key its own home and find every clash of two homes in
        # a bucket (which no displacement can part), and no other.
        sys.path.insert(0, os.path.dirname(ARGS.generator))
        import generate_table as gen
        draw = random.Random(9)
        for count, bits in ((1, 1), (2, 1), (7, 2), (300, 7), (65535, 17)):
            keys = {index: draw.getrandbits(64) for index in range(1, count + 1)}
            keys[count] = (1 << 64) - 1  # every bit set, where a carry would show
            buckets = gen.Buckets(keys, bits)
            for seed in (0, 1, 0xFFFFFFFF, *(draw.getrandbits(32) for _ in range(6))):
                with self.subTest(count=count, seed=seed):
                    homes = [gen.home_place(key, seed, count) for key in buckets.keys]
                    clash = len(set(zip(buckets.of_key, homes))) < count
                    got = gen.seed_homes(buckets, seed)
                    if clash or got is None:
                        self.assertEqual(got is None, clash)
                    elif got != homes:  # the first that differs: a diff of 65,535 would take minutes
                        wrong = next(i for i, (a, b) in enumerate(zip(got, homes)) if a != b)
                        self.fail(f"key {wrong}: home {got[wrong]}, not {homes[wrong]}")


def depth(nodes, node):
    levels = 0
    while node.index != 0:
        node, levels = nodes[node.parent], levels + 1
    return levels


class Configure(unittest.TestCase):
    # name, list, where and reason: whatever the generator is asked at
    # configure time (the revision or the rules), its refusal comes as one message
    CASES = [
        ("bad_rule", wrap("com\na..com\n"), ":3: empty label in rule 'a..com'"),
        ("bad_revision", "// VERSION: 2024 01\n" + wrap("com\n"), ":1: revision '2024 01' is not"),
        ("cr_only", ("// VERSION: 2024-01-02\n" + wrap("com\n")).replace("\n", "\r"),
         ": line ends are CR only"),
    ]

    def test_a_malformed_list_stops_the_configuration(self):
        for name, content, reason in self.CASES:
            with self.subTest(name):
                bad, path, _ = generate(f"bad_build_{name}.dat", content)
                build = os.path.join(ARGS.work_dir, f"bad_build_{name}")
                shutil.rmtree(build, ignore_errors=True)
                configure = subprocess.run(
                    [ARGS.cmake, "-S", ARGS.source_dir, "-B", build, "-G", ARGS.cmake_generator,
                     "-DDOMAINCHECK_BUILD_TESTS=OFF", "-DDOMAINCHECK_BUILD_BENCHMARKS=OFF",
                     f"-DPUBLIC_SUFFIX_LIST={path}"],
                    capture_output=True, text=True)
                self.assertNotEqual(configure.returncode, 0)
                self.assertRegex(configure.stderr, "The suffix list does not compile:\\s+"
                                                   + re.escape(path + reason))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--generator", "--source-dir", "--work-dir", "--cmake", "--cmake-generator"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.work_dir, exist_ok=True)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
