"""What the module's tests share: the C++ results, as domaincheck-batch gives
them, and the benchmark corpus. CTest gives the paths in the environment
(python/CMakeLists.txt)."""

import os
import subprocess

import pytest

BATCH = os.environ.get("DOMAINCHECK_BATCH", "")
CORPUS_TOOL = os.environ.get("WRITE_NAME_CORPUS", "")
SOURCE_DIR = os.environ.get("PROJECT_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))

UNESCAPES = {"\\\\": b"\\", "\\t": b"\t", "\\n": b"\n", "\\r": b"\r"}

# The option sets every comparison runs with: keywords of the module, and
# the batch command's options for the same.
OPTION_SETS = [
    ({}, []),
    ({"icann_only": True}, ["--icann-only"]),
    ({"fold_case": True}, ["--fold-case"]),
    ({"icann_only": True, "fold_case": True}, ["--icann-only", "--fold-case"]),
    ({"url": True}, ["--url"]),
    ({"idna": True, "icann_only": True}, ["--idna", "--icann-only"]),
]


def unescaped(field):
    """A field of domaincheck-batch -o as the bytes it stands for."""
    out = bytearray()
    i = 0
    while i < len(field):
        if field[i:i + 1] == b"\\":
            out += UNESCAPES[field[i:i + 2].decode()]
            i += 2
        else:
            out += field[i:i + 1]
            i += 1
    return bytes(out)


def batch_rows(names, fields, options=(), list_file=None):
    """domaincheck-batch -o FIELDS for each of `names` (bytes without a line
    feed): a tuple of its fields, as written (escaped, bytes), a name."""
    if not BATCH:
        pytest.skip("DOMAINCHECK_BATCH is not set (the tests run under CTest)")
    argv = [BATCH, "-o", ",".join(fields), *options]
    if list_file:
        argv += ["--list", list_file]
    result = subprocess.run(argv, input=b"".join(name + b"\n" for name in names),
                            capture_output=True, check=True)
    rows = result.stdout.split(b"\n")
    assert rows.pop() == b""
    assert len(rows) == len(names)
    return [tuple(row.split(b"\t")) for row in rows]


def batch_fields(names, options=(), list_file=None):
    """The C++ library's fields for each of `names` (bytes without a line
    feed), by domaincheck-batch: (suffix, domain, section, verdict), parts as
    bytes or None, section "icann", "private" or None, of each name without
    the white space at its ends."""
    fields = []
    for verdict, domain, suffix, section in batch_rows(names, ("verdict", "domain", "suffix", "section"),
                                                       options, list_file):
        fields.append((unescaped(suffix) if suffix else None, unescaped(domain) if domain else None,
                       section.decode() if section not in (b"", b"-") else None, verdict.decode()))
    return fields


def corpus(count, seed=1):
    """`count` names of the benchmark corpus (bench/write_name_corpus), as
    bytes."""
    if not CORPUS_TOOL:
        pytest.skip("WRITE_NAME_CORPUS is not set (the benchmarks are not built)")
    text = subprocess.run([CORPUS_TOOL, str(count), str(seed)], capture_output=True, check=True).stdout
    names = text.split(b"\n")
    assert names.pop() == b""
    return names
