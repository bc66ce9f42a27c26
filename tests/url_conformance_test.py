#!/usr/bin/env python3
"""The URL and IDNA conformance suites of web-platform-tests, run against
HostParser through tests/url_probe.

- urltestdata.json: every case whose input has a special scheme and whose
  base is null or about:blank; the host must equal `hostname`, or fail
  where the case fails.
- toascii.json and IdnaTestV2.json: every case, as web-platform-tests runs
  them, as the host of "https://" + input + "/x" (the empty input aside,
  which makes no such URL); the host must equal `output`, or fail where it
  is null.

The files are for Unicode 16 and 17, ICU here for 15.0. A case that differs
is set aside only when it holds a code point whose UTS #46 status changed
after 15.0 (SET_ASIDE, with the version of each change); every other
difference is a fault, and so is an entry of SET_ASIDE that no case needs
any more.

usage: url_conformance_test.py URL_PROBE DATA_DIR
"""
import json
import os
import subprocess
import sys

SPECIAL = ("http", "https", "ws", "wss", "ftp", "file")

# Code points whose UTS #46 status changed after Unicode 15.0: the first and
# last of each run, the version of UTS #46 that changed them, and how.
SET_ASIDE = [
    (0x1E9E, 0x1E9E, "15.1", "LATIN CAPITAL LETTER SHARP S maps to U+00DF, no longer to \"ss\""),
    (0x115F, 0x1160, "15.1", "Hangul fillers, default ignorable: ignored, no longer disallowed"),
    (0x17B4, 0x17B5, "15.1", "Khmer inherent vowels, default ignorable: ignored"),
    (0x180E, 0x180E, "15.1", "MONGOLIAN VOWEL SEPARATOR, default ignorable: ignored"),
    (0x2065, 0x206F, "15.1", "invisible operators and format controls, default ignorable: ignored"),
    (0xFFA0, 0xFFA0, "15.1", "HALFWIDTH HANGUL FILLER, default ignorable: ignored"),
    (0x1D173, 0x1D17A, "15.1", "musical symbol format controls, default ignorable: ignored"),
    (0x04C0, 0x04C0, "16.0", "CYRILLIC LETTER PALOCHKA maps to its small letter U+04CF, no longer disallowed"),
    (0x10A0, 0x10C5, "16.0", "Georgian capital letters map to their small letters, no longer disallowed"),
    (0x2132, 0x2132, "16.0", "TURNED CAPITAL F maps to U+214E, no longer disallowed"),
    (0x2183, 0x2183, "16.0", "ROMAN NUMERAL REVERSED ONE HUNDRED maps to U+2184, no longer disallowed"),
    (0x2F868, 0x2F868, "16.0", "a CJK compatibility ideograph: mapped, no longer disallowed"),
    (0x2F874, 0x2F874, "16.0", "a CJK compatibility ideograph: mapped, no longer disallowed"),
    (0x2F91F, 0x2F91F, "16.0", "a CJK compatibility ideograph: mapped, no longer disallowed"),
    (0x2F95F, 0x2F95F, "16.0", "a CJK compatibility ideograph: mapped, no longer disallowed"),
    (0x2F9BF, 0x2F9BF, "16.0", "a CJK compatibility ideograph: mapped, no longer disallowed"),
    (0x323B0, 0x3347F, "17.0", "CJK Unified Ideographs Extension J: new, valid"),
]


def set_aside_runs(text):
    """The entries of SET_ASIDE whose code points `text` holds."""
    return {i for i, (first, last, _, _) in enumerate(SET_ASIDE) for c in text if first <= ord(c) <= last}


def strip_url(text):
    """The input as the URL parser starts on it: C0 controls and spaces at
    its ends stripped, tabs and newlines removed."""
    text = text.strip("".join(chr(c) for c in range(0x21)))
    return "".join(c for c in text if c not in "\t\n\r")


def has_special_scheme(text):
    head, colon, _ = strip_url(text).partition(":")
    return colon == ":" and head.lower() in SPECIAL


def cases(data_dir):
    """(suite, input, URL to parse, expected host or None for failure)."""
    with open(os.path.join(data_dir, "urltestdata.json"), encoding="utf-8") as f:
        for case in json.load(f):
            if isinstance(case, str) or case.get("base") not in (None, "about:blank"):
                continue
            if not has_special_scheme(case["input"]):
                continue
            yield "urltestdata", case["input"], case["input"], None if case.get("failure") else case["hostname"]
    for name in ("toascii.json", "IdnaTestV2.json"):
        with open(os.path.join(data_dir, name), encoding="utf-8") as f:
            for case in json.load(f):
                if isinstance(case, str) or case["input"] == "":
                    continue
                yield name, case["input"], "https://" + case["input"] + "/x", case["output"]


def run_probe(probe, urls):
    text = "".join("url " + url.encode("utf-8", "surrogatepass").hex() + "\n" for url in urls)
    out = subprocess.run([probe], input=text.encode(), capture_output=True, check=True).stdout
    answers = []
    for line in out.decode().splitlines():
        word, _, rest = line.partition(" ")
        answers.append(rest.partition(" ")[2] if word == "ok" else None)
    return answers


def main():
    probe, data_dir = sys.argv[1], sys.argv[2]
    all_cases = list(cases(data_dir))
    answers = run_probe(probe, [url for _, _, url, _ in all_cases])
    assert len(answers) == len(all_cases)
    faults, set_aside, needed = [], 0, set()
    counts = {}
    for (suite, given, _, expected), got in zip(all_cases, answers):
        counts[suite] = counts.get(suite, 0) + 1
        if got == expected:
            continue
        holds = set_aside_runs(given)
        if holds:
            set_aside += 1
            needed |= holds
        else:
            faults.append(f"{suite}: {given!r}: expected {expected!r}, got {got!r}")
    for suite, count in sorted(counts.items()):
        print(f"{suite}: {count} cases")
    print(f"set aside: {set_aside} cases that differ, each holding a code point of SET_ASIDE")
    for i in sorted(set(range(len(SET_ASIDE))) - needed):
        first, last, _, _ = SET_ASIDE[i]
        faults.append(f"U+{first:04X}..U+{last:04X} is set aside, but no case that holds it differs")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} faults")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
