#!/usr/bin/env python3
"""The examples of the README and of the man pages, run as a reader would
copy them, against the commands just built.

README.md: every `console` block is a session: a line `$ COMMAND` is run by
bash in a scratch folder, and the lines up to the next `$` are what it must
print. A `$ cat FILE` of a file that is not there yet makes FILE from the
lines shown, so the README's own input files are the fixtures. The `cpp`
block is the library snippet, built by CMake from this file: what it prints
must be the comments on its output lines. The `sh` blocks build, install
and uninstall, which a scratch folder cannot do: each must sit in a section
that tests/fresh_machine.sh runs on a bare system.

The man pages: every example (.EX to .EE) of their EXAMPLES sections and
the rest is run the same way, after the README's sessions have made the
input files, and must print what EXPECTED_MAN below says.

The outputs follow the list compiled in; the test is for a build of the
list kept in the source tree. An example that reads Debian's copy of the
list (DEBIAN_LIST) reads that vendored list instead, so that it runs, and
prints the same, on a machine without the package."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None

# Sections of the README whose sh blocks tests/fresh_machine.sh runs.
SECTIONS_RUN_ON_A_FRESH_MACHINE = {"Quick start", "Install", "The library"}

HOST = "www.example.co.uk"

DEBIAN_LIST = "/usr/share/publicsuffix/public_suffix_list.dat"

# What each man page example prints, with the README's hosts.txt and
# host=www.example.co.uk; {version} and {revision} are the build's.
EXPECTED_MAN = {
    'if domaincheck "$host" >/dev/null; then\n'
    '    echo "$host has a registrable domain"\n'
    'fi':
        "www.example.co.uk has a registrable domain\n",
    'case $(domaincheck "$host") in\n'
    '    valid)     echo "$host is registrable" ;;\n'
    '    subdomain) echo "$host lies below a registrable domain" ;;\n'
    '    *)         echo "$host has no registrable domain" ;;\n'
    'esac':
        "www.example.co.uk lies below a registrable domain\n",
    "while IFS= read -r host; do\n"
    "    printf '%s %s\\n' \"$(domaincheck \"$host\")\" \"$host\"\n"
    "done < hosts.txt":
        "subdomain www.example.co.uk\ninvalid co.uk\nsubdomain WWW.Example.COM\n"
        "subdomain mail.example.com\ninvalid 192.0.2.1\nsubdomain mail.\u5c90\u961c.jp\n"
        "subdomain a.b.blogspot.com\n",
    "domaincheck-batch --list /usr/share/publicsuffix/public_suffix_list.dat -n hosts.txt | head -n 2":
        "subdomain\twww.example.co.uk\ninvalid\tco.uk\n",
    "domaincheck-batch --version":
        "domaincheck-batch {version}\npublic suffix list revision {revision} (compiled in, {rules} rules)\n",
    "domaincheck-batch hosts.txt | paste - hosts.txt":
        "subdomain\twww.example.co.uk\ninvalid\tco.uk\nsubdomain\tWWW.Example.COM\n"
        "subdomain\tmail.example.com\ninvalid\t192.0.2.1\nsubdomain\tmail.\u5c90\u961c.jp\n"
        "subdomain\ta.b.blogspot.com\n",
    "domaincheck-batch --fold-case -o domain hosts.txt | sort | uniq -c | sort -rn":
        "      2 example.com\n      2 \n      1 \u5c90\u961c.jp\n      1 example.co.uk\n"
        "      1 b.blogspot.com\n",
    "domaincheck-batch --icann-only --fold-case -o domain hosts.txt |\n"
    "    sort | uniq -c | sort -rn":
        "      2 example.com\n      2 \n      1 \u5c90\u961c.jp\n      1 example.co.uk\n"
        "      1 blogspot.com\n",
    "domaincheck-batch -o name,domain,icann_domain,rule hosts.txt | tail -n 2":
        "mail.\u5c90\u961c.jp\t\u5c90\u961c.jp\t\u5c90\u961c.jp\tjp\n"
        "a.b.blogspot.com\tb.blogspot.com\tblogspot.com\tblogspot.com\n",
    "domaincheck-batch -n hosts.txt | grep '^invalid' | cut -f 2":
        "co.uk\n192.0.2.1\n",
    "domaincheck-batch --idna -o domain,host,name hosts.txt":
        "example.co.uk\twww.example.co.uk\twww.example.co.uk\n\tco.uk\tco.uk\n"
        "example.com\twww.example.com\tWWW.Example.COM\nexample.com\tmail.example.com\tmail.example.com\n"
        "\t192.0.2.1\t192.0.2.1\nmail.xn--nit225k.jp\tmail.xn--nit225k.jp\tmail.\u5c90\u961c.jp\n"
        "b.blogspot.com\ta.b.blogspot.com\ta.b.blogspot.com\n",
    "printf 'https://me@Mail.Example.COM:8080/inbox\\nexample.co.uk/a?b\\n' |\n"
    "    domaincheck-batch --url -o domain,host":
        "example.com\tmail.example.com\nexample.co.uk\texample.co.uk\n",
    "find sites -mindepth 1 -maxdepth 1 -printf '%f\\0' | sort -z |\n"
    "    domaincheck-batch -z -n | tr '\\0' '\\n'":
        "valid\texample.org\nsubdomain\twww.example.org\n",
    "printf 'a\\tb.example.com\\nc\\\\d.example.com\\n' | domaincheck-batch -n |\n"
    "    while IFS=$'\\t' read -r verdict name; do\n"
    "        printf '%s %b\\n' \"$verdict\" \"$name\"\n"
    "    done":
        "subdomain a\tb.example.com\nsubdomain c\\d.example.com\n",
}

ROFF_ESCAPES = {r"\-": "-", r"\(aq": "'", r"\(dq": '"', r"\e": "\\", r"\&": "", r"\(ti": "~"}


def fenced_blocks(markdown):
    """(section, language, text) of every fenced block, in order."""
    section = None
    blocks = []
    for match in re.finditer(r"^## ([^\n]*)$|^```(\w*)\n(.*?)^```$", markdown, re.M | re.S):
        if match.group(1) is not None:
            section = match.group(1).strip()
        else:
            blocks.append((section, match.group(2), match.group(3)))
    return blocks


def console_session(text):
    """The (command, expected output) pairs of a console block."""
    steps = []
    for line in text.splitlines(keepends=True):
        if line.startswith("$ "):
            steps.append([line[2:].rstrip("\n"), ""])
        elif steps:
            steps[-1][1] += line
        else:
            raise ValueError(f"output before the first command: {line!r}")
    return steps


def roff_text(line):
    line = re.sub(r"\\\[u([0-9A-F]{4,6})\]", lambda m: chr(int(m.group(1), 16)), line)
    return re.sub(r"\\\(..|\\.", lambda m: ROFF_ESCAPES.get(m.group(0), m.group(0)), line)


def man_examples(source):
    """The text of every .EX/.EE example of a man page source."""
    return ["\n".join(roff_text(line) for line in body.splitlines())
            for body in re.findall(r"^\.EX\n(.*?)\n\.EE$", source, re.M | re.S)]


def vendored_rule_count():
    """The rules of the vendored list: its lines that are neither blank nor comments."""
    with open(os.path.join(ARGS.source_dir, "public_suffix", "public_suffix_list.dat"), encoding="utf-8") as file:
        return sum(1 for line in file if line.strip() and not line.startswith("//"))


def needs_missing_tool(command):
    return "idn2" in command and shutil.which("idn2") is None


class Examples(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="docs_test.")
        cls.env = {"PATH": os.pathsep.join(ARGS.path + [os.environ.get("PATH", "/usr/bin:/bin")]),
                   "LC_ALL": "C.UTF-8", "HOME": cls.scratch, "host": HOST}
        with open(os.path.join(ARGS.source_dir, "README.md"), encoding="utf-8") as readme:
            cls.readme = fenced_blocks(readme.read())
        cls.skipped = []
        # The README's sessions make the input files the man pages use too.
        cls.readme_results = [cls.run_example(command, expected)
                              for section, language, text in cls.readme if language == "console"
                              for command, expected in console_session(text)]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    @classmethod
    def run_example(cls, command, expected):
        """(command, what it printed, what it should have), or None when skipped."""
        if needs_missing_tool(command):
            cls.skipped.append(command)
            return None
        made = re.fullmatch(r"cat ([\w.]+)", command)
        if made and not os.path.exists(os.path.join(cls.scratch, made.group(1))):
            with open(os.path.join(cls.scratch, made.group(1)), "w", encoding="utf-8") as file:
                file.write(expected)
        vendored_list = os.path.join(ARGS.source_dir, "public_suffix", "public_suffix_list.dat")
        result = subprocess.run(["bash", "-c", command.replace(DEBIAN_LIST, vendored_list)],
                                cwd=cls.scratch, env=cls.env,
                                capture_output=True, text=True, encoding="utf-8")
        return command, result.stdout + result.stderr, expected

    def test_readme_sessions_print_what_they_show(self):
        self.assertGreater(len(self.readme_results), 10)
        for result in filter(None, self.readme_results):
            with self.subTest(command=result[0]):
                self.assertEqual(result[1], result[2])

    def test_readme_snippet_prints_its_comments(self):
        [snippet] = [text for _, language, text in self.readme if language == "cpp"]
        expected = "".join(re.search(r"// (.*)$", line).group(1).rstrip() + "\n"
                           for line in snippet.splitlines() if "std::cout" in line)
        printed = subprocess.run([ARGS.snippet], capture_output=True, text=True, check=True).stdout
        self.assertEqual(printed, expected)

    def test_readme_commands_elsewhere_run_on_a_fresh_machine(self):
        languages = {language for _, language, _ in self.readme}
        self.assertEqual(languages, {"sh", "console", "cpp"})
        for section, language, text in self.readme:
            if language == "sh":
                with self.subTest(text=text):
                    self.assertIn(section, SECTIONS_RUN_ON_A_FRESH_MACHINE)

    def test_man_page_examples_print_what_is_expected(self):
        examples = []
        for page in ("domaincheck", "domaincheck-batch"):
            with open(os.path.join(ARGS.source_dir, "doc", page + ".1.in"), encoding="utf-8") as source:
                examples += man_examples(source.read())
        self.assertEqual(sorted(examples), sorted(EXPECTED_MAN), "an example without its output here")
        for example in examples:
            result = self.run_example(example, EXPECTED_MAN[example].format(
                version=ARGS.version, revision=ARGS.revision, rules=vendored_rule_count()))
            if result:
                with self.subTest(example=example):
                    self.assertEqual(result[1], result[2])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--path", action="append", required=True,
                        help="a folder holding a command the examples run (again for more)")
    parser.add_argument("--snippet", required=True, help="the README's C++ snippet, built")
    parser.add_argument("--version", required=True)
    parser.add_argument("--revision", required=True)
    ARGS, rest = parser.parse_known_args()
    program = unittest.main(argv=[sys.argv[0], *rest], verbosity=2, exit=False)
    if not program.result.wasSuccessful():
        sys.exit(1)
    if Examples.skipped:
        print("idn2 is not installed (apt-get install idn2); not run:", *Examples.skipped, sep="\n  ")
        sys.exit(77)


if __name__ == "__main__":
    main()
