#!/usr/bin/env python3
"""Writes unicode_data.cpp, the character tables of unicode.cpp, from the
Unicode Character Database.

    apt-get install unicode-data
    python3 public_suffix/make_unicode_data.py /usr/share/unicode > public_suffix/unicode_data.cpp

It reads UnicodeData.txt, SpecialCasing.txt and DerivedNormalizationProps.txt
from the folder given (Debian's unicode-data package puts them in
/usr/share/unicode). The build does not run it: its output is committed, and
written again only when the database is brought to a new version. The same
files give the same bytes: the output names the database's version, read from
the files' own headers, and nothing else about the run.

The tables, each sorted by its first column so that a lookup is a binary
search (the types are in unicode_data.hpp):

  kFormat           CodeRange {first, last}: general category Cf.
  kSpace            CodeRange: what str.isspace() takes for white space,
                    general category Zs or bidirectional class WS, B or S
                    (so U+001C-001F too, which White_Space leaves out).
  kLowerChanges     SteppedRange {first, last, step}: the characters whose
                    full lower-case mapping is not the character itself
                    (SpecialCasing's unconditional mappings, else
                    UnicodeData's simple one). Step 2 covers the runs of
                    alternating capital and small letters; a range holds
                    first, first + step, ... up to last.
  kCombiningClass   ClassRange {first, last, combining_class}: the non-zero
                    canonical combining classes; a character in none has 0.
  kDecomposition    Decomposition {code, first, second}: every canonical
                    decomposition mapping, one level deep (a mapping holds
                    one or two characters; second is 0 for one). Hangul
                    syllables are not listed: they decompose by arithmetic.
  kComposition      Composition {first, second, composite}: the pairs that
                    canonical composition joins, which are the two-character
                    mappings above less Full_Composition_Exclusion.

The script stops with an error when the database breaks an assumption the
tables or unicode.cpp rely on (a longer mapping, a listed Hangul syllable, a
combining class over 254, a range whose expansion is not the set it was made
from).
"""

import argparse
import pathlib
import re
import sys

HANGUL_FIRST, HANGUL_LAST = 0xAC00, 0xD7A3
MAX_CODE_POINT = 0x10FFFF


class DataError(Exception):
    pass


def version_of(path):
    """The version that a derived file states on its first line
    ("# SpecialCasing-15.0.0.txt" -> "15.0.0")."""
    with path.open(encoding="utf-8") as file:
        match = re.match(r"#\s*[A-Za-z]+-(\d+\.\d+\.\d+)\.txt", file.readline())
    if not match:
        raise DataError(f"{path}: the first line names no version")
    return match.group(1)


def data_lines(path):
    """The fields of each line of a semicolon-separated file, comments removed."""
    with path.open(encoding="utf-8") as file:
        for line in file:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def code_points(text):
    """ "0041 030A" -> [0x41, 0x30A]"""
    return [int(word, 16) for word in text.split()]


def unicode_data(path):
    """{code point: fields} for every character UnicodeData.txt lists, its
    <..., First>/<..., Last> ranges expanded."""
    records = {}
    first = None
    with path.open(encoding="utf-8") as file:
        lines = [line.rstrip("\n").split(";") for line in file if line.strip()]
    for fields in lines:
        code, name = int(fields[0], 16), fields[1]
        if name.endswith(", First>"):
            first = code
            continue
        if name.endswith(", Last>"):
            for member in range(first, code + 1):
                records[member] = fields
            first = None
            continue
        records[code] = fields
    return records


def lower_changes(records, casing_file):
    """The code points whose full lower-case mapping is not themselves."""
    full_lower = {}
    for fields in data_lines(casing_file):
        if len(fields) > 4 and fields[4]:  # a condition: of a language or a context
            continue
        full_lower[int(fields[0], 16)] = code_points(fields[1])
    changes = set()
    for code, fields in records.items():
        simple = [int(fields[13], 16)] if fields[13] else [code]
        if full_lower.get(code, simple) != [code]:
            changes.add(code)
    return changes


def derived_property(path, name):
    """{code point: value} of one property of DerivedNormalizationProps.txt
    (True for a binary property)."""
    values = {}
    for fields in data_lines(path):
        if fields[1] != name:
            continue
        bounds = [int(bound, 16) for bound in fields[0].split("..")]
        for code in range(bounds[0], bounds[-1] + 1):
            values[code] = fields[2] if len(fields) > 2 else True
    return values


def ranges(codes, value=lambda code: None):
    """[(first, last, value)] over the sorted codes, a range running while
    the codes are consecutive and of one value."""
    result = []
    for code in sorted(codes):
        if result and result[-1][1] == code - 1 and result[-1][2] == value(code):
            result[-1][1] = code
        else:
            result.append([code, code, value(code)])
    return [tuple(entry) for entry in result]


def stepped_ranges(codes):
    """[(first, last, step)] over the codes: a run of consecutive codes has
    step 1, a run of every other code step 2, a lone code step 1."""
    codes = sorted(codes)
    result = []
    start = 0
    while start < len(codes):
        end = start
        step = 1
        if start + 1 < len(codes) and codes[start + 1] - codes[start] in (1, 2):
            step = codes[start + 1] - codes[start]
            while end + 1 < len(codes) and codes[end + 1] - codes[end] == step:
                end += 1
        result.append((codes[start], codes[end], step))
        start = end + 1
    expanded = {code for first, last, step in result for code in range(first, last + 1, step)}
    if expanded != set(codes):
        raise DataError("the stepped ranges do not cover the set they were made from")
    return result


def decompositions(records):
    """[(code, first, second)] for every canonical decomposition mapping."""
    result = []
    for code, fields in sorted(records.items()):
        mapping = fields[5]
        if not mapping or mapping.startswith("<"):  # none, or a compatibility one
            continue
        if HANGUL_FIRST <= code <= HANGUL_LAST:
            raise DataError(f"U+{code:04X}: a Hangul syllable with a listed decomposition")
        mapped = code_points(mapping)
        if len(mapped) > 2:
            raise DataError(f"U+{code:04X}: a canonical mapping of {len(mapped)} characters")
        result.append((code, mapped[0], mapped[1] if len(mapped) == 2 else 0))
    return result


def compositions(decomposed, excluded):
    """[(first, second, composite)] that canonical composition joins."""
    pairs = [(first, second, code) for code, first, second in decomposed
             if second and code not in excluded]
    return sorted(pairs)


def combining_classes(records):
    classes = {code: int(fields[3]) for code, fields in records.items() if fields[3] != "0"}
    if any(value > 254 for value in classes.values()):
        raise DataError("a canonical combining class over 254")
    return ranges(classes, classes.get)


def hex_code(code):
    return f"0x{code:04X}"


def table(name, entry_type, rows):
    """The C++ definition of one table."""
    lines = [f"constexpr {entry_type} {name}Entries[] = {{"]
    for row in rows:
        lines.append("    {" + ", ".join(row) + "},")
    lines.append("};")
    lines.append(f"const Table<{entry_type}> {name} = {{{name}Entries, std::size({name}Entries)}};")
    return "\n".join(lines)


def generate(folder):
    versions = {version_of(folder / name)
                for name in ("SpecialCasing.txt", "DerivedNormalizationProps.txt")}
    if len(versions) != 1:
        raise DataError(f"the files are of different versions: {', '.join(sorted(versions))}")
    version = versions.pop()
    records = unicode_data(folder / "UnicodeData.txt")
    normalization = folder / "DerivedNormalizationProps.txt"
    excluded = derived_property(normalization, "Full_Composition_Exclusion")

    format_codes = [code for code, fields in records.items() if fields[2] == "Cf"]
    space_codes = [code for code, fields in records.items()
                   if fields[2] == "Zs" or fields[4] in ("WS", "B", "S")]
    decomposed = decompositions(records)

    def code_rows(entries):
        return [(hex_code(first), hex_code(last)) for first, last, _ in entries]

    definitions = [
        table("kFormat", "CodeRange", code_rows(ranges(format_codes))),
        table("kSpace", "CodeRange", code_rows(ranges(space_codes))),
        table("kLowerChanges", "SteppedRange",
              [(hex_code(first), hex_code(last), str(step))
               for first, last, step in stepped_ranges(
                   lower_changes(records, folder / "SpecialCasing.txt"))]),
        table("kCombiningClass", "ClassRange",
              [(hex_code(first), hex_code(last), str(value))
               for first, last, value in combining_classes(records)]),
        table("kDecomposition", "Decomposition",
              [(hex_code(code), hex_code(first), hex_code(second))
               for code, first, second in decomposed]),
        table("kComposition", "Composition",
              [(hex_code(first), hex_code(second), hex_code(code))
               for first, second, code in compositions(decomposed, excluded)]),
    ]
    return (
        "// Generated by public_suffix/make_unicode_data.py from the Unicode Character\n"
        f"// Database {version} (UnicodeData.txt, SpecialCasing.txt,\n"
        "// DerivedNormalizationProps.txt). DO NOT EDIT: run the script again.\n"
        "// The tables' columns are described in the script.\n"
        "#include <iterator>\n\n"
        '#include "unicode_data.hpp"\n\n'
        "namespace public_suffix::unicode::tables {\n\n"
        f'const char kVersion[] = "{version}";\n\n'
        + "\n\n".join(definitions)
        + "\n\n}  // namespace public_suffix::unicode::tables\n"
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", type=pathlib.Path,
                        help="the folder holding the database's files (/usr/share/unicode)")
    arguments = parser.parse_args()
    try:
        text = generate(arguments.folder)
    except (DataError, OSError) as error:
        print(f"{sys.argv[0]}: {error}", file=sys.stderr)
        return 1
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
