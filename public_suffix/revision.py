#!/usr/bin/env python3
"""What a list revision is, the one place that says so: which texts are
revisions, the package version and man page date each gives, and how they
sort. The generator and update_list.py import it; CMake runs it:

    revision.py REVISION    prints three lines: the package version's part
                            after "+psl", the date (empty if none), and why
                            REVISION is no revision (empty if it is one)

A revision goes into a C++ string, messages, a file name and a package
version as it is, so it is 1 to 64 letters, digits and "._:+-", starting with
a letter or digit. One that begins with a date (a month 01-12, a day 01-31:
2026-08-19, 20260819,
2026-08, 2026-08-01_10-00-00_UTC) gives the version part 20260819,
20260800 (a month sorts before its first day) or 20260801.100000 (the digits
after the date: a time sorts after its date alone). Any other revision gives
"0." and its text, with every character a Debian version may not hold made
a ".", which sorts before every dated one, so that it is never taken for an
upgrade; it has no date and no order.
"""

import collections
import re
import sys

Revision = collections.namedtuple("Revision", "problem version date order")

WORD = re.compile(r"[0-9A-Za-z][0-9A-Za-z._:+-]{0,63}\Z")
DATED = re.compile(r"([0-9]{4})-?([0-9]{2})(?:-?([0-9]{2}))?(.*)\Z", re.DOTALL)


def read_revision(text):
    """Revision(problem, version, date, order) for the revision `text`:
    problem is None for a good revision, else why it is none; version is the
    package version's part after "+psl"; date is "YYYY-MM-DD" or "YYYY-MM",
    or None for a revision that does not begin with a date; order is
    (year, month, day, time) to compare dated revisions by, else None."""
    problem = None if WORD.match(text) else (
        "is not 1 to 64 letters, digits and '._:+-' starting with a letter or digit")
    dated = DATED.match(text)
    if dated and not (1 <= int(dated[2]) <= 12 and (dated[3] is None or 1 <= int(dated[3]) <= 31)):
        dated = None  # digits that are no date: a commit hash, a build number
    if not dated:
        return Revision(problem, re.sub(r"[^A-Za-z0-9.+~]", ".", "0." + text), None, None)
    year, month, day, rest = dated.groups()
    time = re.sub(r"[^0-9]", "", rest)
    version = year + month + (day or "00") + ("." + time if time else "")
    date = f"{year}-{month}" + (f"-{day}" if day else "")
    return Revision(problem, version, date, (int(year), int(month), int(day or 0), int(time or 0)))


def main(argv):
    if len(argv) != 1:
        sys.exit("usage: revision.py REVISION")
    revision = read_revision(argv[0])
    print(revision.version, revision.date or "", revision.problem or "", sep="\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
