#!/usr/bin/env python3
"""build_table against generate_table.py: the same table and rule texts,
byte for byte below the first line (which names the tool that wrote them),
for the vendored list, the tests' lists and made-up lists of every rule
kind; and the same refusal, message for message, for every malformed list
of the generator's tests."""

import argparse
import glob
import os
import random
import subprocess
import sys
import unittest

ARGS = None


def run(command, path, work, *options):
    """(status, stderr, {output: text below its first line}) of one run."""
    outputs = {name: os.path.join(work, f"{os.path.basename(path)}.{name}.cpp") for name in ("table", "rules")}
    for output in outputs.values():
        if os.path.exists(output):
            os.remove(output)
    result = subprocess.run(command + [path, "--output", outputs["table"], "--rules-output", outputs["rules"],
                                       "--namespace", "a::b", *options],
                            capture_output=True)
    texts = {}
    for name, output in outputs.items():
        if os.path.exists(output):
            with open(output, "rb") as written:
                texts[name] = written.read().split(b"\n", 1)[1]
    return result.returncode, result.stderr, texts, result.stdout


def made_up_list(seed):
    """A list of a few hundred rules of every kind in both sections, with
    labels that share starts and ends (the label text overlaps them) and
    some that are not ASCII."""
    rng = random.Random(seed)
    syllables = ["a", "ab", "abc", "co", "com", "net", "bar", "foo", "xyz", "\u00e4", "\u00fc", "\u516c\u53f8",
                 "\u00df", "k\u00f6ln", "exam", "ample", "example", "-"]
    def label():
        text = "".join(rng.choice(syllables) for _ in range(rng.randint(1, 4))).strip("-")
        return text or "x"
    rules, seen = {0: [], 1: []}, set()
    tops = [label() for _ in range(12)]
    for _ in range(rng.randint(50, 600)):
        labels = [label() for _ in range(rng.randint(0, 2))] + [rng.choice(tops)]
        kind = rng.random()
        if kind < 0.15:
            labels = ["*"] + labels
        elif kind < 0.25 and len(labels) > 1:
            labels[0] = "!" + labels[0]
        rule = ".".join(labels)
        if rule not in seen:
            seen.add(rule)
            rules[rng.randint(0, 1)].append(rule)
    return ("// ===BEGIN ICANN DOMAINS===\n" + "\n".join(rules[0]) + "\n// ===END ICANN DOMAINS===\n"
            "// ===BEGIN PRIVATE DOMAINS===\n" + "\n".join(rules[1]) + "\n// ===END PRIVATE DOMAINS===\n")


class Agreement(unittest.TestCase):
    def setUp(self):
        os.makedirs(ARGS.work_dir, exist_ok=True)
        self.python = [sys.executable, ARGS.generator]
        self.native = [ARGS.builder]

    def assert_same(self, path, *options):
        python = run(self.python, path, ARGS.work_dir, *options)
        native = run(self.native, path, ARGS.work_dir, *options)
        self.assertEqual(native[0], python[0], native[1].decode(errors="replace"))
        self.assertEqual(native[1], python[1])
        self.assertEqual(native[3], python[3])
        for name in ("table", "rules"):
            self.assertEqual(name in native[2], name in python[2], name)
            if name in python[2]:
                self.assertTrue(native[2][name] == python[2][name], f"{path}: the {name} differs")

    def test_the_same_output_for_real_and_test_lists(self):
        lists = [os.path.join(ARGS.source_dir, "public_suffix", "public_suffix_list.dat")]
        lists += sorted(glob.glob(os.path.join(ARGS.source_dir, "tests", "data", "*.dat")))
        for path in lists:
            with self.subTest(os.path.basename(path)):
                self.assert_same(path, "--revision", "r1", "--print-summary")
                self.assert_same(path, "--print-revision")

    def test_the_same_output_for_made_up_lists(self):
        for seed in range(40):
            with self.subTest(seed=seed):
                path = os.path.join(ARGS.work_dir, f"made_up_{seed}.dat")
                with open(path, "w", encoding="utf-8") as out:
                    out.write(made_up_list(seed))
                self.assert_same(path, "--print-summary")

    def test_the_same_refusals(self):
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import generator_test  # its table of malformed lists
        for name, content, _, _ in generator_test.Refusals.CASES:
            with self.subTest(name):
                path = os.path.join(ARGS.work_dir, name + ".dat")
                with open(path, "wb") as out:
                    out.write(content if isinstance(content, bytes) else content.encode())
                self.assert_same(path)
        for revision in ("", "a b", "_x", "x" * 65, "2024\"x"):
            with self.subTest(revision=revision):
                self.assert_same(os.path.join(ARGS.source_dir, "tests", "data", "small_list.dat"),
                                 "--revision", revision)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--builder", required=True)
    parser.add_argument("--generator", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
