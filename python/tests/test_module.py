"""The Python module against the C++ library (domaincheck-batch's fields),
its bulk forms against its one-name ones, its errors, pickles, threads and
references."""

import ast
import gc
import inspect
import os
import pickle
import signal
import subprocess
import sys
import threading
import time
import tracemalloc

import pytest

import public_suffix
from public_suffix import Columns, FullMatch, List, ListError, Match, judge, look_up, look_up_full, look_up_many, \
    registrable_domain, registrable_domains, rows, rows_of_text

import support

HUGE_LABELS = "a." * 300_000 + "example.co.uk"  # 600 kB, 300,002 labels
HUGE_LABEL = "X" * 1_000_000 + ".Example.COM"

# name, keywords, then the Match: suffix, domain, section, verdict, subdomain.
CASES = [
    ("www.example.co.uk", {}, ("co.uk", "example.co.uk", "icann", "subdomain", "www")),
    ("example.co.uk", {}, ("co.uk", "example.co.uk", "icann", "valid", "")),
    ("co.uk", {}, ("co.uk", None, "icann", "invalid", None)),
    ("a.b.blogspot.com", {}, ("blogspot.com", "b.blogspot.com", "private", "subdomain", "a")),
    ("a.b.blogspot.com", {"icann_only": True}, ("com", "blogspot.com", "icann", "subdomain", "a.b")),
    ("blogspot.com", {}, ("blogspot.com", None, "private", "invalid", None)),
    ("blogspot.com", {"icann_only": True}, ("com", "blogspot.com", "icann", "valid", "")),
    # The default rule: the last label is the suffix, of no section.
    ("x.example.qzx", {}, ("qzx", "example.qzx", None, "subdomain", "x")),
    # Wildcard and exception (*.ck, !www.ck).
    ("a.b.ck", {}, ("b.ck", "a.b.ck", "icann", "valid", "")),
    ("x.www.ck", {}, ("ck", "www.ck", "icann", "subdomain", "x")),
    # Case: no rule is upper case; fold_case reads A-Z as a-z and no other byte.
    ("WWW.Example.COM", {}, ("COM", "Example.COM", None, "subdomain", "WWW")),
    ("WWW.Example.COM", {"fold_case": True}, ("com", "example.com", "icann", "subdomain", "www")),
    ("CO.UK", {}, ("UK", "CO.UK", None, "valid", "")),
    ("CO.UK", {"fold_case": True}, ("co.uk", None, "icann", "invalid", None)),
    ("ÉCOLE.Example.FR", {"fold_case": True}, ("fr", "example.fr", "icann", "subdomain", "École")),
    # Internationalised labels match in their xn-- form alone.
    ("mail.岐阜.jp", {}, ("jp", "岐阜.jp", "icann", "subdomain", "mail")),
    ("mail.xn--nit225k.jp", {}, ("xn--nit225k.jp", "mail.xn--nit225k.jp", "icann", "valid", "")),
    # Empty labels, IP addresses and looser forms of them.
    ("", {}, (None, None, None, "invalid", None)),
    ("example.com.", {}, (None, None, None, "invalid", None)),
    (".example.com", {}, (None, None, None, "invalid", None)),
    ("a..com", {}, (None, None, None, "invalid", None)),
    ("192.0.2.1", {}, (None, None, None, "invalid", None)),
    ("::1", {}, (None, None, None, "invalid", None)),
    ("fe80::1%eth0", {}, (None, None, None, "invalid", None)),
    ("1.2.3", {}, ("3", "2.3", None, "subdomain", "1")),
    # Every byte but the dot belongs to a label: NUL, white space (look_up
    # does not trim), bytes that are not UTF-8 (here as surrogateescape reads them).
    ("exa\0mple.com", {}, ("com", "exa\0mple.com", "icann", "valid", "")),
    ("a\0.b.com", {}, ("com", "b.com", "icann", "subdomain", "a\0")),
    (" example.com", {}, ("com", " example.com", "icann", "valid", "")),
    ("\udcff.example.co.uk", {}, ("co.uk", "example.co.uk", "icann", "subdomain", "\udcff")),
    ("example.\udce9", {}, ("\udce9", "example.\udce9", None, "valid", "")),
    # Huge names: linear in their length, whole.
    (HUGE_LABELS, {}, ("co.uk", "example.co.uk", "icann", "subdomain", HUGE_LABELS[:-len(".example.co.uk")])),
    (HUGE_LABEL, {"fold_case": True}, ("com", "example.com", "icann", "subdomain", "x" * 1_000_000)),
]


def as_bytes(value):
    return value.encode("utf-8", "surrogateescape") if isinstance(value, str) else value


PARTS = {"suffix", "domain", "subdomain", "icann_suffix", "icann_domain", "host"}  # of the name: str or bytes


def parts_as_bytes(match):
    """The fields of a Match, FullMatch or row of Columns, with the parts of
    the name (not the words, nor the rule) as bytes."""
    assert len(match) in (len(Match._fields), len(FullMatch._fields))
    return tuple(as_bytes(value) if field in PARTS else value for field, value in zip(FullMatch._fields, match))


def case_id(case):
    name, keywords, _ = case
    return (repr(name) if len(name) < 40 else f"{len(name)}-byte name") + "".join(f",{k}" for k in keywords)


@pytest.mark.parametrize("case", CASES, ids=[case_id(c) for c in CASES])
class TestCases:
    def test_look_up(self, case):
        name, keywords, expected = case
        assert look_up(name, **keywords) == Match(*expected)
        assert tuple(look_up(as_bytes(name), **keywords)) == parts_as_bytes(expected)

    def test_the_other_forms_agree(self, case):
        name, keywords, expected = case
        suffix, domain, section, verdict, subdomain = expected
        for given, wanted in ((name, domain), (as_bytes(name), as_bytes(domain))):
            assert registrable_domain(given, **keywords) == wanted
            columns = look_up_many([given], **keywords)
            assert [column[0] for column in columns[:5]] == list(look_up(given, **keywords))
            icann = look_up(given, icann_only=True, fold_case=keywords.get("fold_case", False))
            assert (columns.icann_suffix[0], columns.icann_domain[0]) == icann[:2]
            if not keywords.get("icann_only"):
                assert [column[0] for column in columns] == list(look_up_full(given, **keywords))
            assert registrable_domains([given], **keywords) == [registrable_domain(given, **keywords)]
            if name == name.strip(" "):
                assert judge(given, **keywords) == verdict


def test_the_cases_are_the_libraries_results():
    """The table above holds what the C++ library finds: domaincheck-batch
    gives the same fields for every name, by each option set."""
    for keywords, options in support.OPTION_SETS:
        names = [case[0] for case in CASES if case[1] == keywords]
        found = support.batch_fields([as_bytes(name) for name in names], options)
        # The command judges each name without the white space at its ends.
        trimmed = look_up_many([as_bytes(name) for name in names], trim=True, **keywords)
        assert [row[:4] for row in zip(*trimmed)] == found, options


def test_results_are_of_the_names_type():
    assert type(look_up("www.example.com").domain) is str
    assert type(look_up(b"www.example.com").domain) is bytes
    assert type(look_up(b"www.example.com").section) is str  # words, not parts of the name
    assert type(judge(b"example.com")) is str
    # A name that is its registrable domain comes back as itself.
    name = "www.example.com"[4:]
    assert registrable_domain(name) is name
    # Of a subclass of str, a plain str.
    class Name(str):
        pass
    assert type(registrable_domain(Name("example.com"))) is str
    assert {type(part) for part in look_up_full(Name("example.com")) if part is not None} == {str}
    class Raw(bytes):
        pass
    for name in (Name("a.b.ck"), Raw(b"a.b.ck"), Raw(b"foo.github.io")):
        row = [column[0] for column in look_up_many([name, name])]
        wanted = bytes if isinstance(name, bytes) else str
        assert [type(row[Columns._fields.index(field)]) for field in sorted(PARTS)] == [wanted] * len(PARTS)
        assert type(row[Columns._fields.index("rule")]) is str


def test_a_str_is_judged_by_its_utf8():
    for name in ("mail.岐阜.jp", "ÉCOLE.Example.FR", "x.\udcff.com", HUGE_LABELS):
        for keywords, _ in support.OPTION_SETS:
            assert parts_as_bytes(look_up(name, **keywords)) == tuple(look_up(as_bytes(name), **keywords))


def test_judge_trims_as_the_command():
    names = [" example.com", "example.com\r", "\t www.example.com\u00a0", "\u3000co.uk", " ", "",
             "\u200bexample.com", "\xff example.com ".encode("latin-1").decode("utf-8", "surrogateescape")]
    verdicts = [fields[3] for fields in support.batch_fields([as_bytes(n) for n in names])]
    assert [judge(n) for n in names] == verdicts
    assert [judge(as_bytes(n)) for n in names] == verdicts
    assert verdicts[:4] == ["valid", "valid", "subdomain", "invalid"]
    assert look_up_many(names, trim=True).verdict == verdicts
    assert look_up_many(names).verdict[0] == "valid"  # " example.com" as it stands


def test_module_facts():
    assert public_suffix.list_revision() == os.environ.get("PUBLIC_SUFFIX_LIST_REVISION",
                                                           public_suffix.list_revision())
    assert public_suffix.__version__ == os.environ.get("PUBLIC_SUFFIX_MODULE_VERSION", public_suffix.__version__)
    assert Match._fields == ("suffix", "domain", "section", "verdict", "subdomain")
    assert FullMatch._fields == Match._fields + ("icann_suffix", "icann_domain", "rule", "host")
    assert Columns._fields == FullMatch._fields


# ---------------------------------------------------------------------------
# look_up_full: both rule sets and the prevailing rule.

# name, keywords, then rule, icann_suffix, icann_domain.
FULL_CASES = [
    ("www.example.co.uk", {}, ("co.uk", "co.uk", "example.co.uk")),
    ("co.uk", {}, ("co.uk", "co.uk", None)),
    ("a.b.ck", {}, ("*.ck", "b.ck", "a.b.ck")),
    ("b.ck", {}, ("*.ck", "b.ck", None)),
    ("x.www.ck", {}, ("!www.ck", "ck", "www.ck")),
    ("www.ck", {}, ("!www.ck", "ck", "www.ck")),
    # A private rule prevails by both sections; the ICANN section alone has its own.
    ("foo.github.io", {}, ("github.io", "io", "github.io")),
    ("a.b.blogspot.com", {}, ("blogspot.com", "com", "blogspot.com")),
    ("blogspot.com", {}, ("blogspot.com", "com", "blogspot.com")),
    # The default rule: '' (no rule of the list), of no section.
    ("example.unknowntld", {}, ("", "unknowntld", "example.unknowntld")),
    ("unknowntld", {}, ("", "unknowntld", None)),
    ("CO.UK", {}, ("", "UK", "CO.UK")),
    ("CO.UK", {"fold_case": True}, ("co.uk", "co.uk", None)),
    ("WWW.B.CK", {"fold_case": True}, ("*.ck", "b.ck", "www.b.ck")),
    # Rules as the list holds them: labels in their xn-- form.
    ("mail.岐阜.jp", {}, ("jp", "jp", "岐阜.jp")),
    ("mail.xn--nit225k.jp", {}, ("xn--nit225k.jp", "xn--nit225k.jp", "mail.xn--nit225k.jp")),
    ("a.b.kawasaki.jp", {}, ("*.kawasaki.jp", "b.kawasaki.jp", "a.b.kawasaki.jp")),
    ("x.city.kawasaki.jp", {}, ("!city.kawasaki.jp", "kawasaki.jp", "city.kawasaki.jp")),
    # Labels that are not ASCII, or not UTF-8: the rule is still ASCII text.
    ("\udcff.b.ck", {}, ("*.ck", "b.ck", "\udcff.b.ck")),
    ("école.example.com", {}, ("com", "com", "example.com")),
    # No suffix at all: no rule.
    ("192.0.2.1", {}, (None, None, None)),
    ("::1", {}, (None, None, None)),
    ("a..com", {}, (None, None, None)),
    ("example.com.", {}, (None, None, None)),
    ("", {}, (None, None, None)),
]


@pytest.mark.parametrize("case", FULL_CASES, ids=[case_id(c) for c in FULL_CASES])
def test_look_up_full_cases(case):
    name, keywords, (rule, icann_suffix, icann_domain) = case
    for given in (name, as_bytes(name)):
        full = look_up_full(given, **keywords)
        assert type(full) is FullMatch
        assert Match(*full[:5]) == look_up(given, **keywords)
        assert full[5:7] == look_up(given, icann_only=True, **keywords)[:2]
        assert (full.rule, as_bytes(full.icann_suffix), as_bytes(full.icann_domain)) == \
            (rule, as_bytes(icann_suffix), as_bytes(icann_domain))
        assert type(full.rule) is (type(None) if rule is None else str)  # a str for bytes names too
        for part in (full.icann_suffix, full.icann_domain):
            assert part is None or type(part) is type(given)
        assert List.builtin().look_up_full(given, **keywords) == full


def test_the_rules_are_the_libraries():
    """The rule texts of the table are those domaincheck-batch gives."""
    for keywords, options in support.OPTION_SETS:
        if keywords.get("icann_only"):
            continue
        names = [case[0] for case in FULL_CASES if case[1] == keywords]
        found = support.batch_rows([as_bytes(name) for name in names], ("rule", "icann_suffix", "icann_domain"),
                                   options)
        for (rule, suffix, domain), case in zip(found, (c for c in FULL_CASES if c[1] == keywords)):
            wanted_rule, wanted_suffix, wanted_domain = case[2]
            assert (rule.decode(), support.unescaped(suffix) or None, support.unescaped(domain) or None) == \
                (wanted_rule or "", as_bytes(wanted_suffix), as_bytes(wanted_domain)), case


def test_the_rule_is_what_made_the_suffix(corpus):
    """Over the corpus, each rule accounts for its suffix: a plain rule is
    the suffix, a wildcard one label less, an exception one label more
    (and the domain), the default rule the last label, of no section."""
    texts = [name.decode("utf-8", "surrogateescape") for name in corpus]
    kinds = set()
    for fold_case in (False, True):
        for name in texts:
            full = look_up_full(name, fold_case=fold_case)
            suffix, rule = full.suffix, full.rule
            if suffix is None:
                assert (rule, full.section, full.icann_suffix, full.icann_domain) == (None, None, None, None)
                kinds.add("none")
            elif rule == "":
                assert full.section is None and "." not in suffix
                kinds.add("default")
            elif rule.startswith("!"):
                assert (suffix, full.domain) == (rule[1:].split(".", 1)[1], rule[1:])
                kinds.add("exception")
            elif rule.startswith("*."):
                assert suffix.split(".", 1)[1] == rule[2:]
                kinds.add("wildcard")
            else:
                assert rule == suffix and full.section is not None
                kinds.add("plain")
    assert kinds == {"none", "default", "exception", "wildcard", "plain"}


@pytest.mark.parametrize("fold_case", [False, True])
def test_look_up_full_is_look_up_by_both_rule_sets(corpus, fold_case):
    texts = [name.decode("utf-8", "surrogateescape") for name in corpus]
    for names in (corpus, texts):
        fulls = [look_up_full(name, fold_case=fold_case) for name in names]
        assert [Match(*full[:5]) for full in fulls] == [look_up(name, fold_case=fold_case) for name in names]
        assert [full[5:7] for full in fulls] == \
            [look_up(name, icann_only=True, fold_case=fold_case)[:2] for name in names]
        # The columns are the same fields, in one walk a name.
        columns = look_up_many(names, fold_case=fold_case)
        assert [FullMatch(*row) for row in zip(*columns)] == fulls
    assert [parts_as_bytes(full) for full in map(look_up_full, texts)] == list(map(tuple, map(look_up_full, corpus)))


@pytest.mark.parametrize("keywords", [k for k, _ in support.OPTION_SETS], ids=str)
def test_every_function_takes_the_same_keywords(corpus, keywords):
    """trim, icann_only and fold_case mean the same to the one-name forms as
    to the bulk ones, by the module and by a List; judge trims unless told
    not to."""
    names = [b" " + name + b"\t" for name in corpus[:3000]] + [b"\xe3\x80\x80WWW.Example.COM\n"]
    for trim in (False, True):
        columns = look_up_many(names, trim=trim, **keywords)
        for source in (public_suffix, List.builtin()):
            assert [source.look_up_full(n, trim=trim, **keywords) for n in names] == \
                [FullMatch(*row) for row in zip(*columns)]
            assert [source.look_up(n, trim=trim, **keywords) for n in names] == \
                [Match(*row[:5]) for row in zip(*columns)]
            assert [source.registrable_domain(n, trim=trim, **keywords) for n in names] == columns.domain
            assert [source.judge(n, trim=trim, **keywords) for n in names] == columns.verdict
    assert [judge(n, **keywords) for n in names] == look_up_many(names, trim=True, **keywords).verdict
    assert judge(" co.uk ") == "invalid" and judge(" co.uk ", trim=False) == "valid"  # "uk " is no rule


@pytest.mark.parametrize("keywords,options", support.OPTION_SETS, ids=[str(o) for _, o in support.OPTION_SETS])
def test_look_up_full_is_the_batch_commands_fields(corpus, keywords, options):
    """With icann_only, look_up_full's first five fields and its rule are
    those of the ICANN section, as domaincheck-batch --icann-only gives them."""
    fields = ("domain", "suffix", "section", "verdict", "icann_domain", "icann_suffix", "rule")
    expected = support.batch_rows(corpus[:5000], fields, options)
    found = [look_up_full(n, trim=True, **keywords) for n in corpus[:5000]]
    assert [(support.unescaped(domain) or None, support.unescaped(suffix) or None,
             section.decode() if section not in (b"", b"-") else None, verdict.decode(),
             support.unescaped(icann_domain) or None, support.unescaped(icann_suffix) or None,
             rule.decode() if suffix else None)
            for domain, suffix, section, verdict, icann_domain, icann_suffix, rule in expected] == \
        [(f.domain, f.suffix, f.section, f.verdict, f.icann_domain, f.icann_suffix, f.rule) for f in found]


@pytest.mark.parametrize("keywords,options", support.OPTION_SETS, ids=[str(o) for _, o in support.OPTION_SETS])
def test_the_new_columns_against_the_library(corpus, keywords, options):
    """icann_suffix, icann_domain and rule of look_up_many, by every option
    set: with icann_only, the rule is the one that prevailed in the ICANN
    section, as domaincheck-batch --icann-only gives it."""
    found = look_up_many(corpus, trim=True, **keywords)
    rows = support.batch_rows(corpus, ("icann_suffix", "icann_domain", "rule"), options)
    assert list(zip(found.icann_suffix, found.icann_domain, found.rule)) == \
        [(support.unescaped(suffix) or None, support.unescaped(domain) or None, rule.decode() or ("" if s else None))
         for (suffix, domain, rule), s in zip(rows, found.suffix)]
    # No rule exactly where there is no suffix; the ICANN fields are those of icann_only.
    assert [rule is None for rule in found.rule] == [suffix is None for suffix in found.suffix]
    icann = look_up_many(corpus, trim=True, **{**keywords, "icann_only": True})
    assert (found.icann_suffix, found.icann_domain) == (icann.suffix, icann.domain)
    if keywords.get("icann_only"):
        assert found.rule == icann.rule


# ---------------------------------------------------------------------------
# The corpus: bulk forms against one-name ones, str against bytes, and the
# C++ library's fields.

@pytest.fixture(scope="module")
def corpus():
    return support.corpus(60_000)


@pytest.mark.parametrize("keywords", [k for k, _ in support.OPTION_SETS], ids=str)
def test_bulk_forms_agree_with_the_single_ones(corpus, keywords):
    texts = [name.decode("utf-8", "surrogateescape") for name in corpus]
    for names in (corpus, texts):
        columns = look_up_many(names, **keywords)
        singles = [look_up(name, **keywords) for name in names]
        assert [Match(*row[:5]) for row in zip(*columns)] == singles
        assert registrable_domains(names, **keywords) == [m.domain for m in singles]
        assert registrable_domains(iter(names), **keywords) == columns.domain  # any iterable
        assert registrable_domains(tuple(names), **keywords) == columns.domain
        assert [judge(name, **keywords) for name in names] == look_up_many(names, trim=True, **keywords).verdict
    assert [parts_as_bytes(m) for m in zip(*look_up_many(texts, **keywords))] == \
        list(zip(*look_up_many(corpus, **keywords)))


@pytest.mark.parametrize("keywords,options", support.OPTION_SETS, ids=[str(o) for _, o in support.OPTION_SETS])
def test_corpus_against_the_library(corpus, keywords, options):
    found = look_up_many(corpus, trim=True, **keywords)
    assert list(zip(found.suffix, found.domain, found.section, found.verdict)) == \
        support.batch_fields(corpus, options)


def test_a_loaded_list_judges_as_the_list_compiled_in(corpus):
    path = os.path.join(support.SOURCE_DIR, "public_suffix", "public_suffix_list.dat")
    loaded = List.load_file(path)
    assert loaded.source == path
    assert loaded.rule_count > 9000
    assert [loaded.look_up_full(n) for n in corpus] == [look_up_full(n) for n in corpus]
    assert [loaded.look_up_full(n, fold_case=True) for n in corpus[:2000]] == \
        [look_up_full(n, fold_case=True) for n in corpus[:2000]]
    for keywords, _ in support.OPTION_SETS:
        assert loaded.look_up_many(corpus, **keywords) == look_up_many(corpus, **keywords)
        assert loaded.registrable_domains(corpus, **keywords) == registrable_domains(corpus, **keywords)
        assert [loaded.look_up(n, **keywords) for n in corpus[:2000]] == [look_up(n, **keywords) for n in corpus[:2000]]
        assert [loaded.judge(n, **keywords) for n in corpus[:2000]] == [judge(n, **keywords) for n in corpus[:2000]]
        assert [loaded.registrable_domain(n, **keywords) for n in corpus[:2000]] == \
            [registrable_domain(n, **keywords) for n in corpus[:2000]]


# ---------------------------------------------------------------------------
# rows: the batch command's own lines.

# Lines the command reads in ways of its own: white space at the ends (its
# own and Unicode's), CRLF and a lone CR, the bytes it escapes, NUL, bytes
# that are not UTF-8, case and blank lines; the test adds a last line
# without its line feed.
ROW_LINES = [b"www.example.co.uk\n", b"\n", b"   \n", b" a.b.blogspot.com \r\n", b"lone\rcr.example.com\n",
             b"tab\there.co.uk\n", b"back\\slash.com\n", b"nul\0inside.com\n", b"\xff\xfe.example.jp\n",
             b"WWW.Example.COM\n", b"\xc2\xa0example.org\xe3\x80\x80\n", b"192.0.2.1\n", b"x.www.ck\n",
             b"a.b.ck\n", b"co.uk\r\n"]
ROW_FIELDS = ["verdict", "domain,suffix,section,name", "name,verdict",
              "rule,icann_domain,icann_suffix,suffix,domain,section,verdict,name"]


def batch_output(lines, fields, options=(), list_file=None):
    argv = [support.BATCH, "-o", fields, *options] + (["--list", list_file] if list_file else [])
    if not support.BATCH:
        pytest.skip("DOMAINCHECK_BATCH is not set (the tests run under CTest)")
    return subprocess.run(argv, input=b"".join(lines), capture_output=True, check=True).stdout


@pytest.mark.parametrize("keywords,options", support.OPTION_SETS, ids=[str(o) for _, o in support.OPTION_SETS])
def test_rows_are_the_batch_commands_lines(corpus, keywords, options):
    lines = ROW_LINES + [name + b"\n" for name in corpus[:20_000]] + [b"last.co.uk\r"]
    texts = [line.decode("utf-8", "surrogateescape") for line in lines]
    for fields in ROW_FIELDS:
        expected = batch_output(lines, fields, options)
        assert rows(lines, fields, **keywords) == expected
        assert rows(texts, fields, **keywords) == expected  # a str by its bytes
        assert rows(iter(lines), fields, **keywords) == expected
    # A line feed of its own is the same line without it.
    assert rows([line.rstrip(b"\n") for line in lines], "domain,name", **keywords) == \
        batch_output(lines, "domain,name", options)


def test_rows_of_text_are_the_batch_commands_for_a_file_of_it(corpus):
    # A lone CR, a CRLF and no line feed at the end: lines split at line feeds alone.
    text = b"".join(ROW_LINES) + b"".join(name + b"\n" for name in corpus[:20_000]) + b"lone\rcr.example.com\r"
    for keywords, options in support.OPTION_SETS:
        for fields in ROW_FIELDS:
            expected = batch_output([text], fields, options)
            assert rows_of_text(text, fields, **keywords) == expected
            assert rows_of_text(text.decode("utf-8", "surrogateescape"), fields, **keywords) == expected
    assert rows_of_text(b"", "domain") == b""
    assert rows_of_text(b"\n\n", "verdict") == b"invalid\ninvalid\n"
    assert List.builtin().rows_of_text(text, "domain,rule") == rows_of_text(text, "domain,rule")
    with pytest.raises(TypeError, match="text must be str or bytes, not list"):
        rows_of_text([b"a.com"], "domain")
    with pytest.raises(ValueError, match="unknown output field 'x'"):
        rows_of_text(b"a.com", "x")


def test_rows_of_text_of_every_length_near_the_end():
    """The lines of a text are judged where they lie but for the last few
    bytes, which are copied: every cut of a text, the last line whole or
    not, gives the command's lines for a file of it."""
    text = b"www.example.co.uk\nverylonglabel-of-forty-bytes-and-more.example.com\na.b\n\nx.www.ck\n"
    for size in range(len(text) + 1):
        part = text[:size]
        expected = batch_output([part], "name,domain,rule") if part else b""
        assert rows_of_text(part, "name,domain,rule") == expected, size


def test_rows_of_a_loaded_list_are_those_of_list(tmp_path):
    path = tmp_path / "small.dat"
    path.write_text(SMALL_LIST)
    lines = [b"a.b.wild.test\n", b"x.keep.wild.test\n", b"a.hosted.test\n", b"b.test\n", b"c.org\n"]
    fields = "domain,suffix,section,icann_domain,rule"
    for keywords, options in support.OPTION_SETS:
        expected = batch_output(lines, fields, options, str(path))
        assert List.load_file(str(path)).rows(lines, fields, **keywords) == expected
        assert List.load_file(str(path)).rows_of_text(b"".join(lines), fields, **keywords) == expected
    assert List.builtin().rows(lines, fields) == rows(lines, fields)


@pytest.mark.parametrize("call,error,message", [
    (lambda: rows(["a.com"], "domian"), ValueError, "unknown output field 'domian'"),
    (lambda: rows(["a.com"], "domain,domain"), ValueError, "output field 'domain' given twice"),
    (lambda: rows(["a.com"], ""), ValueError, "empty output field"),
    (lambda: rows(["a.com", "b.com\nc.com"], "domain"), ValueError, "item 1 of rows() is more than one line"),
    (lambda: rows("a.com", "domain"), TypeError, "an iterable of lines, not one str"),
    (lambda: rows(["a.com", 7], "domain"), TypeError, "item 1 of rows() is int"),
    (lambda: rows(None, "domain"), TypeError, "not iterable"),
], ids=["unknown field", "field twice", "no field", "two lines", "a str", "an int", "None"])
def test_rows_refuses_what_the_command_would(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)


def ticks_during(call):
    """What `call` returns, and how often a thread that needs the GIL ticked
    (a millisecond apart) while it ran: held all along, the GIL would let it
    tick only before the call and after."""
    ticks = []
    calling = threading.Event()
    done = threading.Event()

    def ticker():
        calling.wait()
        while not done.is_set():
            ticks.append(None)
            time.sleep(0.001)

    thread = threading.Thread(target=ticker)
    thread.start()
    calling.set()
    try:
        result = call()
    finally:
        done.set()
        thread.join()
    return result, len(ticks)


def test_rows_judges_with_the_gil_released():
    lines = ["www.example.co.uk"] * 3_000_000
    out, ticks = ticks_during(lambda: rows(lines, "domain"))
    assert out == b"example.co.uk\n" * len(lines)
    assert ticks >= 10


# ---------------------------------------------------------------------------
# The list compiled in, as a List.

def test_the_builtin_list_is_the_module_functions(corpus):
    builtin = List.builtin()
    assert builtin is List.builtin()
    assert type(builtin) is List
    assert (builtin.source, builtin.revision) == ("", public_suffix.list_revision())
    path = os.path.join(support.SOURCE_DIR, "public_suffix", "public_suffix_list.dat")
    assert builtin.rule_count == List.load_file(path).rule_count
    assert repr(builtin) == f"<public_suffix.List compiled in, revision {public_suffix.list_revision()}, " \
        f"{builtin.rule_count} rules>"
    texts = [name.decode("utf-8", "surrogateescape") for name in corpus[:5000]]
    for names in (corpus, texts):
        for keywords, _ in support.OPTION_SETS:
            assert builtin.look_up_many(names, trim=True, **keywords) == look_up_many(names, trim=True, **keywords)
            assert builtin.registrable_domains(names, **keywords) == registrable_domains(names, **keywords)
        few = names[:3000]
        for keywords, _ in support.OPTION_SETS:
            assert [builtin.look_up(n, **keywords) for n in few] == [look_up(n, **keywords) for n in few]
            assert [builtin.judge(n, **keywords) for n in few] == [judge(n, **keywords) for n in few]
            assert [builtin.registrable_domain(n, **keywords) for n in few] == \
                [registrable_domain(n, **keywords) for n in few]
        assert [builtin.look_up_full(n) for n in few] == [look_up_full(n) for n in few]


def test_the_builtin_list_pickles_as_itself():
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        data = pickle.dumps(List.builtin(), protocol)
        assert pickle.loads(data) is List.builtin()
        assert len(data) < 200  # a reference, not the list's text
    # As a worker of another process unpickles it.
    code = "import pickle, sys; l = pickle.loads(sys.stdin.buffer.read()); " \
        "print(repr(l.source), l.look_up_full('a.b.ck').rule)"
    result = subprocess.run([sys.executable, "-c", code], input=pickle.dumps(List.builtin()), capture_output=True)
    assert (result.stdout, result.stderr) == (b"'' *.ck\n", b"")


# ---------------------------------------------------------------------------
# Loaded lists.

SMALL_LIST = """// VERSION: 2001-02-03
// ===BEGIN ICANN DOMAINS===
test
*.wild.test
!keep.wild.test
// ===END ICANN DOMAINS===
// ===BEGIN PRIVATE DOMAINS===
hosted.test
// ===END PRIVATE DOMAINS===
"""


def test_a_list_from_text():
    loaded = List.load_text(SMALL_LIST, "small.dat")
    assert (loaded.source, loaded.revision, loaded.rule_count) == ("small.dat", "2001-02-03", 4)
    assert loaded.look_up("x.my.hosted.test") == Match("hosted.test", "my.hosted.test", "private", "subdomain", "x")
    assert loaded.look_up("x.my.hosted.test", icann_only=True).domain == "hosted.test"
    assert loaded.registrable_domains([b"a.x.wild.test", "keep.wild.test", "example.com"]) == \
        [b"a.x.wild.test", "keep.wild.test", "example.com"]
    assert loaded.judge(" x.wild.test ") == "invalid"
    assert List.load_text(SMALL_LIST.encode()).source == "<text>"
    assert List.load_text(SMALL_LIST.replace("// VERSION: 2001-02-03\n", ""),
                          "public_suffix_list-2024-05-06.dat").revision == "2024-05-06"
    assert "small.dat" in repr(loaded) and "2001-02-03" in repr(loaded)


# A "*" rule of the list is a rule of its section, unlike the default rule.
WILDCARD_LIST = """// ===BEGIN ICANN DOMAINS===
com
*.ck
// ===END ICANN DOMAINS===
// ===BEGIN PRIVATE DOMAINS===
*
// ===END PRIVATE DOMAINS===
"""


def test_a_star_rule_is_of_its_section():
    loaded = List.load_text(WILDCARD_LIST, "star.dat")
    assert loaded.look_up("a.b.zz") == Match("zz", "b.zz", "private", "subdomain", "a")
    assert loaded.look_up("a.b.zz", icann_only=True) == Match("zz", "b.zz", None, "subdomain", "a")
    assert loaded.look_up_full("a.b.zz") == FullMatch("zz", "b.zz", "private", "subdomain", "a", "zz", "b.zz", "*", "a.b.zz")
    assert loaded.look_up_full(b"a.com").rule == "com"
    columns = loaded.look_up_many(["a.b.zz", b"x.y.ck", "1.2.3.4"])
    assert (columns.section, columns.rule) == (["private", "icann", None], ["*", "*.ck", None])
    columns = loaded.look_up_many(["a.b.zz", b"x.y.ck", "1.2.3.4"], icann_only=True)
    assert (columns.section, columns.rule) == ([None, "icann", None], ["", "*.ck", None])
    assert columns.icann_domain == ["b.zz", b"x.y.ck", None]


@pytest.mark.parametrize("text,line,reason", [
    ("<!DOCTYPE html>\n<html></html>\n", 0, "no '===BEGIN ICANN DOMAINS===' line"),
    (SMALL_LIST.replace("hosted.test", "a..test"), 8, "empty label"),
    (SMALL_LIST.replace("hosted.test", "Hosted.test"), 8, "holds bytes other than a-z"),
])
def test_an_unusable_list_raises_list_error(text, line, reason):
    with pytest.raises(ListError) as raised:
        List.load_text(text, "bad.dat")
    error = raised.value
    assert isinstance(error, ValueError)
    assert (error.file, error.line) == ("bad.dat", line)
    assert reason in error.reason
    assert str(error) == f"bad.dat:{line}: {error.reason}" if line else f"bad.dat: {error.reason}"


TOO_LARGE = (16 << 20) + 1  # one byte more than any list may hold


@pytest.fixture(scope="module")
def too_large_reason():
    """Why a list of TOO_LARGE bytes is refused, as load_text says it."""
    with pytest.raises(ListError) as raised:
        List.load_text(b"a" * TOO_LARGE, "big.dat")
    assert (raised.value.file, raised.value.line) == ("big.dat", 0)
    return raised.value.reason


def open_descriptors():
    return len(os.listdir("/proc/self/fd")) if os.path.isdir("/proc/self/fd") else None


@pytest.mark.parametrize("size", [17 << 20, TOO_LARGE, 1 << 30])
def test_a_file_too_large_is_refused_by_its_size(tmp_path, too_large_reason, size):
    path = tmp_path / "public_suffix_list.dat"
    with open(path, "wb") as out:
        out.truncate(size)  # sparse: no disk taken
    with pytest.raises(ListError) as raised:
        List.load_file(path)
    error = raised.value
    assert (error.file, error.line, error.reason) == (str(path), 0, too_large_reason)
    assert str(error) == f"{path}: {too_large_reason}"


def test_a_file_of_the_largest_size_is_read(tmp_path, too_large_reason):
    # Refused for what it holds (NUL bytes), not for its size.
    path = tmp_path / "public_suffix_list.dat"
    with open(path, "wb") as out:
        out.truncate(TOO_LARGE - 1)
    with pytest.raises(ListError) as raised:
        List.load_file(path)
    assert raised.value.reason != too_large_reason


def test_a_device_without_end_is_refused_by_size(too_large_reason):
    if not os.path.exists("/dev/zero"):
        pytest.skip("no /dev/zero")
    # In a process of its own, limited in memory and time: a reader that
    # does not stop would fill memory rather than fail the test.
    code = """
import resource, sys, time
resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
import public_suffix
start = time.monotonic()
try:
    public_suffix.List.load_file("/dev/zero")
except public_suffix.ListError as error:
    print(error.file, error.line, error.reason, sep="|")
print(time.monotonic() - start < 10)
"""
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert (result.stdout, result.stderr) == (f"/dev/zero|0|{too_large_reason}\nTrue\n", "")


def test_reading_a_list_leaves_no_descriptor_open(tmp_path):
    before = open_descriptors()
    if before is None:
        pytest.skip("no /proc/self/fd")
    large = tmp_path / "large.dat"
    with open(large, "wb") as out:
        out.truncate(17 << 20)
    good = tmp_path / "good.dat"
    good.write_text(SMALL_LIST)
    for _ in range(50):
        for path in (tmp_path, large, tmp_path / "missing.dat"):
            with pytest.raises(ListError):
                List.load_file(path)
        List.load_file(good)
    assert open_descriptors() == before


def test_a_path_that_is_not_utf8(tmp_path):
    # The file's path comes back as os.fsdecode gives it, in the error and
    # as the source, and goes through a pickle unchanged.
    folder = os.fsencode(tmp_path) + b"/\xff\xfe"
    os.mkdir(folder)
    with pytest.raises(ListError) as raised:
        List.load_file(folder + b"/missing.dat")
    assert raised.value.file == os.fsdecode(folder + b"/missing.dat")
    assert str(raised.value) == os.fsdecode(folder + b"/missing.dat") + ": No such file or directory"
    with open(folder + b"/list.dat", "w") as out:
        out.write(SMALL_LIST)
    loaded = List.load_file(folder + b"/list.dat")
    assert loaded.source == os.fsdecode(folder + b"/list.dat")
    assert repr(os.fsdecode(folder))[1:-1] in repr(loaded)
    assert pickle.loads(pickle.dumps(loaded)).source == loaded.source


def test_want_of_memory_while_loading_is_a_memory_error():
    """A list that cannot be compiled for want of memory raises MemoryError,
    as Python does, not a ListError of no file."""
    script = """if True:
        import resource, sys
        import public_suffix
        text = open(sys.argv[1], "rb").read()
        with open("/proc/self/status") as status:
            size = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
        resource.setrlimit(resource.RLIMIT_AS, (size + (2 << 20), size + (2 << 20)))
        try:
            public_suffix.List.load_text(text, "public_suffix_list.dat")
        except MemoryError:
            print("MemoryError")
        except public_suffix.ListError as error:
            print("ListError", error)
        else:
            print("loaded")
    """
    path = os.path.join(support.SOURCE_DIR, "public_suffix", "public_suffix_list.dat")
    result = subprocess.run([sys.executable, "-c", script, path], capture_output=True, text=True)
    assert result.stdout.strip() == "MemoryError", result.stdout + result.stderr


def test_a_file_that_cannot_be_read(tmp_path):
    missing = tmp_path / "missing.dat"
    with pytest.raises(ListError, match=r"missing\.dat: No such file or directory$") as raised:
        List.load_file(missing)  # os.PathLike
    assert (raised.value.file, raised.value.line) == (str(missing), 0)
    with pytest.raises(ListError, match="Is a directory"):
        List.load_file(os.fsencode(tmp_path))  # bytes
    listed = tmp_path / "public_suffix_list-2030-01-02.dat"
    listed.write_text(SMALL_LIST.replace("// VERSION: 2001-02-03\n", ""))
    assert List.load_file(str(listed)).revision == "2030-01-02"


# ---------------------------------------------------------------------------
# Pickles: Dask sends results and lists to workers.

def test_results_and_lists_pickle(tmp_path):
    path = tmp_path / "public_suffix_list-2030-01-02.dat"
    path.write_text(SMALL_LIST)
    loaded = List.load_file(path)
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        for value in (look_up("www.example.co.uk"), look_up(b"\xff.co.uk"), look_up_many(["a.b.ck", b"co.uk"]),
                      look_up_full("x.www.ck"), look_up_full(b"\xff.b.ck"), look_up_full("::1")):
            copy = pickle.loads(pickle.dumps(value, protocol))
            assert copy == value and type(copy) is type(value)
        copy = pickle.loads(pickle.dumps(loaded, protocol))
        assert (copy.source, copy.revision, copy.rule_count) == (loaded.source, loaded.revision, loaded.rule_count)
    # The text goes with the list: the file is not read again.
    data = pickle.dumps(loaded)
    path.unlink()
    assert pickle.loads(data).registrable_domain("a.b.hosted.test") == "b.hosted.test"


def test_results_are_immutable():
    match = look_up("www.example.com")
    with pytest.raises(AttributeError):
        match.domain = "other.com"
    assert match._replace(domain="x")._asdict()["domain"] == "x"
    full = look_up_full("www.example.com")
    with pytest.raises(AttributeError):
        full.rule = "*"
    assert full._replace(rule="x").rule == "x"


def test_results_of_names_alone_are_not_tracked_by_the_collector():
    # Match and FullMatch hold str, bytes and None alone, which make no
    # cycle: untracked, a million of them trigger no collections. Columns
    # holds lists, which may be filled with anything.
    loaded = List.load_text(SMALL_LIST)
    for result in (look_up("www.example.com"), look_up(b"a.b.ck", icann_only=True), look_up("::1"),
                   look_up_full("www.example.com"), look_up_full(b"\xff.b.ck"), look_up_full(""),
                   loaded.look_up("x.hosted.test"), loaded.look_up_full("x.hosted.test"),
                   List.builtin().look_up_full("a.b.blogspot.com")):
        assert not gc.is_tracked(result), result
        assert all(not gc.is_tracked(item) for item in result)
    assert gc.is_tracked(look_up_many(["a.com"]))
    assert gc.is_tracked(Match("a", "b", None, "valid", ""))  # made in Python, as tuple.__new__ makes it


# ---------------------------------------------------------------------------
# Bad input: a clear error, never a crash.

ERRORS = [
    (lambda: look_up(None), TypeError, "look_up() argument must be str or bytes, not None"),
    (lambda: look_up(5), TypeError, "must be str or bytes, not int"),
    (lambda: registrable_domain(bytearray(b"a.com")), TypeError, "not bytearray"),
    (lambda: judge(["a.com"]), TypeError, "judge() argument must be str or bytes, not list"),
    (lambda: look_up(), TypeError, "exactly one positional argument (0 given)"),
    (lambda: look_up("a", "b"), TypeError, "exactly one positional argument (2 given)"),
    (lambda: rows(["a"], "domain", trim=True), TypeError, "unexpected keyword argument 'trim'"),
    (lambda: registrable_domain("a", name="b"), TypeError, "unexpected keyword argument 'name'"),
    (lambda: look_up("\ud800.com"), UnicodeEncodeError, "surrogate"),  # not one surrogateescape makes
    (lambda: registrable_domains("www.example.com"), TypeError, "not one str (for one name, registrable_domain)"),
    (lambda: look_up_many(b"co.uk"), TypeError, "not one bytes (for one name, look_up)"),
    (lambda: registrable_domains(None), TypeError, "takes an iterable of str or bytes, not None"),
    (lambda: look_up_many(7), TypeError, "not int"),
    (lambda: registrable_domains(["a.com", None]), TypeError, "item 1 of registrable_domains() is None"),
    (lambda: look_up_many(["a.com"] * 5000 + [3]), TypeError, "item 5000 of look_up_many() is int"),
    (lambda: registrable_domains(["a", float("nan")]), TypeError, "keep_default_na=False"),
    (lambda: registrable_domains(["a", "\udfff"]), UnicodeEncodeError, "surrogate"),
    (lambda: look_up_full(None), TypeError, "look_up_full() argument must be str or bytes, not None"),
    (lambda: rows(["a"]), TypeError, "rows() takes exactly two positional arguments (1 given)"),
    (lambda: rows(["a"], 3), TypeError, "rows() fields must be str, not int"),
    (lambda: look_up_full("a.com", "b"), TypeError, "exactly one positional argument (2 given)"),
    (lambda: List.builtin().look_up_full(b"a", only=True), TypeError, "unexpected keyword argument 'only'"),
    (lambda: List.builtin().rows_of_text(b"a", "domain", trim=False), TypeError, "'trim'"),
    (lambda: List.builtin().look_up(3), TypeError, "not int"),
    (lambda: List(), TypeError, "List.load_file(path) or List.load_text(text)"),
    (lambda: List.__new__(List), TypeError, "List.load_file(path) or List.load_text(text)"),
    (lambda: List.load_text(SMALL_LIST, None), TypeError, "name must be str, not None"),
    (lambda: List.load_file(None), TypeError, "path must be str, bytes or os.PathLike, not None"),
    (lambda: List.load_file(3.5), TypeError, "not float"),
    (lambda: List.load_text(None), TypeError, "text must be str or bytes, not None"),
    (lambda: List.load_text(SMALL_LIST).look_up(None), TypeError, "not None"),
    (lambda: List.load_text(SMALL_LIST).registrable_domains(["x", 1]), TypeError, "item 1"),
    (lambda: pickle.loads(pickle.dumps(List.load_text(SMALL_LIST)).replace(b"hosted.test", b"hosted..tes")),
     ListError, "empty label"),
]


@pytest.mark.parametrize("call,error,message", ERRORS, ids=[e[2] for e in ERRORS])
def test_bad_input_raises(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)


def test_an_iterator_or_option_that_raises_is_passed_on():
    def names():
        yield "a.com"
        raise KeyError("from the generator")

    class Untrue:
        def __bool__(self):
            raise ZeroDivisionError("no truth")

    with pytest.raises(KeyError, match="from the generator"):
        registrable_domains(names())
    with pytest.raises(ZeroDivisionError):
        look_up("a.com", fold_case=Untrue())
    with pytest.raises(ZeroDivisionError):
        look_up_many(["a.com"], trim=Untrue())


class Boasting:
    """Two names, and a length hint no memory could hold."""

    def __iter__(self):
        return iter(["www.example.co.uk", "co.uk"])

    def __length_hint__(self):
        return 2**62


class Modest:
    """The names of `make` (ten thousand unless given), and a length hint
    far above it, or below."""

    def __init__(self, make=None, hint=1):
        self.make = make or (lambda: iter([f"www.example{i}.co.uk" for i in range(10_000)]))
        self.hint = hint

    def __iter__(self):
        return self.make()

    def __length_hint__(self):
        return self.hint


def test_python_code_run_mid_call_finds_no_half_made_result():
    """An iterator's code runs while a bulk call fills its result lists:
    the collector's objects hold none of them while they have empty items,
    and a crash would follow reading one."""
    def names():
        for i in range(20_000):
            if i == 10_000:
                for found in gc.get_objects():
                    if type(found) is list and len(found) >= 5_000:
                        assert all(item is None or isinstance(item, (str, bytes)) for item in found)
            yield f"www.example{i}.co.uk"

    for call in (registrable_domains, look_up_many):
        result = call(Modest(names, hint=20_000))
        assert len(result if call is registrable_domains else result.rule) == 20_000


def test_a_length_hint_is_only_a_hint():
    assert registrable_domains(Boasting()) == ["example.co.uk", None]
    assert look_up_many(Boasting()).rule == ["co.uk", "co.uk"]
    assert List.builtin().registrable_domains(Boasting()) == ["example.co.uk", None]
    expected = [f"example{i}.co.uk" for i in range(10_000)]
    assert registrable_domains(Modest()) == expected
    assert look_up_many(Modest()).domain == expected


class Alarm(Exception):
    pass


def test_a_signal_stops_a_bulk_call_between_chunks():
    # The names come from a list's iterator, which runs no Python code, so
    # only the call itself can let the handler run: stopped at its signal,
    # it leaves names unread.
    def alarm(signum, frame):
        raise Alarm()

    for call in (registrable_domains, look_up_many):
        names = iter(["www.example.co.uk"] * 3_000_000)
        previous = signal.signal(signal.SIGALRM, alarm)
        try:
            signal.setitimer(signal.ITIMER_REAL, 0.001)
            with pytest.raises(Alarm):
                call(names)
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
            signal.signal(signal.SIGALRM, previous)
        assert names.__length_hint__() > 0, call.__name__


# ---------------------------------------------------------------------------
# References and memory over a million calls.

def test_no_reference_or_memory_leaks_over_a_million_calls():
    names = ["example.co.uk", "www.Example.co.uk", b"a.b.blogspot.com", "\udcff.example.com", "co.uk", "192.0.2.1"]
    counts = [sys.getrefcount(name) for name in names]
    loaded = List.load_text(SMALL_LIST)

    def calls():
        for _ in range(1_000_000 // (len(names) * 6)):
            for name in names:
                look_up(name, fold_case=True)
                look_up_full(name, fold_case=True)
                registrable_domain(name)
                judge(name, icann_only=True)
                loaded.look_up(name)
                loaded.look_up_full(name)
        for _ in range(1000):
            look_up_many(names * 100, fold_case=True, trim=True)
            look_up_many(names * 100, icann_only=True)
            registrable_domains(iter(names * 100))
            try:
                registrable_domains(names + [None])
            except TypeError:
                pass

    calls()  # once before measuring, so that caches and free lists are filled
    gc.collect()
    tracemalloc.start()
    before = tracemalloc.get_traced_memory()[0]
    calls()
    gc.collect()
    grown = tracemalloc.get_traced_memory()[0] - before
    tracemalloc.stop()
    assert [sys.getrefcount(name) for name in names] == counts
    assert grown < 64 * 1024, f"{grown} bytes more after a million calls"


# ---------------------------------------------------------------------------
# Threads: the bulk forms release the GIL; any number may judge at once.

def test_threads_in_parallel(corpus):
    loaded = List.load_text(SMALL_LIST)
    expected = look_up_many(corpus, fold_case=True)
    expected_loaded = loaded.registrable_domains(corpus)
    expected_single = [registrable_domain(n) for n in corpus[:5000]]
    failures = []
    barrier = threading.Barrier(8)

    def work(index):
        try:
            barrier.wait()
            for _ in range(3):
                if index % 2:
                    assert look_up_many(corpus, fold_case=True) == expected
                    assert [registrable_domain(n) for n in corpus[:5000]] == expected_single
                else:
                    assert loaded.registrable_domains(corpus) == expected_loaded
        except BaseException as error:  # pragma: no cover - reported below
            failures.append(error)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not failures


def test_a_list_changed_by_another_thread_while_judged():
    # The bulk loop holds the names it has read; a list emptied meanwhile
    # ends the iteration as a list iterator would, without a crash.
    names = [f"www.example{i}.com" for i in range(200_000)]
    stop = threading.Event()

    def clear():
        while not stop.is_set():
            names[len(names) // 2:] = []
            if len(names) < 10:
                break

    thread = threading.Thread(target=clear)
    thread.start()
    try:
        for _ in range(20):
            result = registrable_domains(names)
            assert all(domain.startswith("example") for domain in result)
    finally:
        stop.set()
        thread.join()


def test_names_replaced_by_another_thread_while_judged():
    """The bulk loop holds the objects of the names it has read while it
    judges them: a name replaced (and freed by the list) meanwhile gives the
    domain of the name as read, never another's, nor a crash."""
    names = [f"example{i}.com" for i in range(300_000)]
    stop = threading.Event()

    def replace():
        k = 0
        while not stop.is_set():
            for _ in range(1000):
                i = k % len(names)
                names[i] = f"changed{i}.com" if names[i].startswith("example") else f"example{i}.com"
                k += 7919

    thread = threading.Thread(target=replace)
    thread.start()
    try:
        for _ in range(10):
            for index, domain in enumerate(registrable_domains(names)):
                assert domain in (f"example{index}.com", f"changed{index}.com")
    finally:
        stop.set()
        thread.join()


def test_bulk_calls_judge_with_the_gil_released():
    """A thread that needs the GIL runs while a bulk call judges."""
    names = [f"www.example{i % 1000}.co.uk" for i in range(2_000_000)]
    result, ticks = ticks_during(lambda: registrable_domains(names))
    assert result[:2] == ["example0.co.uk", "example1.co.uk"]
    assert ticks >= 10


# ---------------------------------------------------------------------------
# pandas, when installed; the module works without it.

def test_pandas_series():
    pandas = pytest.importorskip("pandas")
    names = pandas.Series(["www.example.co.uk", b"co.uk", "a.b.blogspot.com"], index=[10, 20, 5], name="host")
    domains = registrable_domains(names, icann_only=True)
    assert isinstance(domains, pandas.Series)
    assert list(domains.index) == [10, 20, 5] and domains.name == "host" and domains.dtype == object
    assert domains.tolist() == ["example.co.uk", None, "blogspot.com"]
    frame = look_up_many(names)
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame.columns) == list(Columns._fields)
    assert list(frame.index) == [10, 20, 5]
    assert (frame.dtypes == object).all()
    assert frame.loc[5].tolist() == list(look_up_full("a.b.blogspot.com"))
    assert frame.loc[20].tolist() == list(look_up_full(b"co.uk"))
    assert List.load_text(SMALL_LIST).registrable_domains(names).index.tolist() == [10, 20, 5]
    with pytest.raises(TypeError, match="item 1 .*keep_default_na=False"):
        registrable_domains(pandas.Series(["a.com", float("nan")]))


def test_a_dataframe_names_its_columns_whatever_columns_says(monkeypatch):
    pandas = pytest.importorskip("pandas")
    fields = Columns._fields
    monkeypatch.setattr(Columns, "_fields", ())
    assert list(look_up_many(pandas.Series(["www.example.co.uk"])).columns) == list(fields)


def test_a_series_whose_values_cannot_be_had_raises_what_pandas_raised():
    pandas = pytest.importorskip("pandas")

    class Broken(pandas.Series):
        def to_numpy(self, *args, **kwargs):
            raise RuntimeError("no values")

    for call in (registrable_domains, look_up_many):
        with pytest.raises(RuntimeError, match="no values"):
            call(Broken(["a.example.com"]))


def test_a_series_of_every_kind_gives_what_its_values_give(corpus):
    """A Series' values are read where they are when they are objects laid
    out one after another; a slice of one with a step, pandas' string
    dtype, a categorical Series and one of a million names give what the
    list of their values gives, with their index and name."""
    pandas = pytest.importorskip("pandas")
    texts = [name.decode("utf-8", "surrogateescape") for name in corpus]
    whole = pandas.Series(texts, index=range(7, 7 + len(texts)), name="host")
    kinds = [whole, whole.iloc[::3], whole.astype("string"), whole.iloc[:500].astype("category"),
             pandas.Series(texts * 17)]
    for series in kinds:
        for keywords, _ in support.OPTION_SETS:
            domains = registrable_domains(series, **keywords)
            assert domains.tolist() == registrable_domains(series.tolist(), **keywords)
            assert domains.index.equals(series.index) and domains.name == series.name
        assert domains.equals(series.map(lambda name: registrable_domain(name, **keywords)).astype(object))
        frame = look_up_many(series)
        columns = look_up_many(series.tolist())
        assert [frame[field].tolist() for field in Columns._fields] == list(columns)
        assert frame.index.equals(series.index)


def test_the_module_needs_no_pandas():
    # In a process where pandas cannot be imported, every function works and
    # nothing tries to import it.
    code = """
import sys
sys.modules["pandas"] = None
import public_suffix as p
assert p.registrable_domains(["www.example.com"]) == ["example.com"]
assert p.look_up_many(("a.b.ck",)).domain == ["a.b.ck"]
assert p.List.load_text(open(sys.argv[1]).read()).registrable_domains(["www.example.com"]) == ["example.com"]
print("ok")
"""
    path = os.path.join(support.SOURCE_DIR, "public_suffix", "public_suffix_list.dat")
    result = subprocess.run([sys.executable, "-c", code, path], capture_output=True, text=True)
    assert (result.stdout, result.stderr) == ("ok\n", "")


# ---------------------------------------------------------------------------
# The type stubs name what the module holds, with the same parameters.

@pytest.mark.parametrize("on_path", [False, True], ids=["nothing on the path", "a build on the path"])
def test_the_top_of_the_clone_gives_the_package_or_says_how(on_path):
    """From the top of the clone the C++ folder public_suffix/ comes first on
    the path: it gives the package found elsewhere, or an ImportError that
    names the fix, never an empty namespace package."""
    environment = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    if not on_path:
        environment.pop("PYTHONPATH", None)
    script = ("import public_suffix; print(public_suffix.__file__); "
              "print(public_suffix.registrable_domain('a.example.com'))")
    result = subprocess.run([sys.executable, "-c", script], cwd=support.SOURCE_DIR, env=environment,
                            capture_output=True, text=True)
    if result.returncode == 0:
        where, domain = result.stdout.split("\n")[:2]
        assert domain == "example.com"
        assert os.path.dirname(where) != os.path.join(os.path.realpath(support.SOURCE_DIR), "public_suffix")
        if on_path:
            assert where == public_suffix.__file__
    else:
        assert not on_path
        assert "ImportError: public_suffix is not installed" in result.stderr
        assert "pip install" in result.stderr and "PYTHONPATH=" in result.stderr


def test_stubs_match_the_module():
    stub_path = os.path.join(os.path.dirname(public_suffix.__file__), "__init__.pyi")
    with open(stub_path) as stub:
        tree = ast.parse(stub.read())
    stubbed = {node.name: node for node in tree.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    assert set(public_suffix.__all__) <= set(stubbed) | {"__version__"}

    def parameters(function):
        arguments = function.args
        return ([a.arg for a in arguments.posonlyargs], [a.arg for a in arguments.args],
                [a.arg for a in arguments.kwonlyargs])

    def runtime_parameters(function):
        signature = inspect.signature(function)
        kinds = {inspect.Parameter.POSITIONAL_ONLY: 0, inspect.Parameter.POSITIONAL_OR_KEYWORD: 1,
                 inspect.Parameter.KEYWORD_ONLY: 2}
        out = ([], [], [])
        for parameter in signature.parameters.values():
            out[kinds[parameter.kind]].append(parameter.name)
        return out

    def documented_parameters(method):
        # pybind11 gives the signature as the first line of the docstring.
        line = method.__doc__.split("\n")[0]
        return parameters(ast.parse(f"def {line.rsplit(' -> ', 1)[0]}: pass").body[0])

    for name in ("look_up", "look_up_full", "registrable_domain", "judge", "registrable_domains", "look_up_many",
                 "rows", "rows_of_text"):
        assert parameters(stubbed[name]) == runtime_parameters(getattr(public_suffix, name)), name
        methods = [n for n in stubbed["List"].body if isinstance(n, ast.FunctionDef) and n.name == name]
        assert methods, name
        for method in methods:  # each overload
            assert parameters(method) == runtime_parameters(getattr(List, name)), name
    for name in ("builtin", "load_file", "load_text"):
        method = next(n for n in stubbed["List"].body if isinstance(n, ast.FunctionDef) and n.name == name)
        assert parameters(method) == documented_parameters(getattr(List, name)), name
    # The named tuples' fields, in order.
    for name in ("Match", "FullMatch", "Columns"):
        fields = tuple(node.target.id for node in stubbed[name].body if isinstance(node, ast.AnnAssign))
        assert fields == getattr(public_suffix, name)._fields, name


def test_the_examples_of_the_docs_print_what_they_show():
    # The package's docstring and python/README.md, as doctest reads them.
    import doctest
    failures, tried = doctest.testmod(public_suffix, verbose=False)
    assert (failures, tried > 0) == (0, True)
    readme = os.path.join(support.SOURCE_DIR, "python", "README.md")
    failures, tried = doctest.testfile(readme, module_relative=False, globs={}, verbose=False)
    assert (failures, tried > 3) == (0, True)


# ---------------------------------------------------------------------------
# url and idna: the host a browser's URL parser reads, judged.

URL_CASES = [
    # input, url=True's (host, domain, suffix, verdict), idna=True's
    ("https://user@WWW.Example.COM:8080/x?y#z", ("www.example.com", "example.com", "com", "subdomain"),
     (None, None, None, "invalid")),
    ("example.co.uk/path", ("example.co.uk", "example.co.uk", "co.uk", "valid"), (None, None, None, "invalid")),
    ("BÜCHER.de", ("xn--bcher-kva.de", "xn--bcher-kva.de", "de", "valid"),
     ("xn--bcher-kva.de", "xn--bcher-kva.de", "de", "valid")),
    ("http://0x7f.1/", ("127.0.0.1", None, None, "invalid"), (None, None, None, "invalid")),
    ("0x7f.1", ("127.0.0.1", None, None, "invalid"), ("127.0.0.1", None, None, "invalid")),
    ("[::1]", ("[::1]", None, None, "invalid"), ("[::1]", None, None, "invalid")),
    ("git://example.com/", (None, None, None, "invalid"), (None, None, None, "invalid")),
    ("a b.com", (None, None, None, "invalid"), (None, None, None, "invalid")),
]


@pytest.mark.parametrize("case", URL_CASES, ids=[c[0] for c in URL_CASES])
def test_url_and_idna_judge_the_host_a_browser_reads(case):
    given, by_url, by_idna = case
    for keywords, (host, domain, suffix, verdict) in (({"url": True}, by_url), ({"idna": True}, by_idna)):
        for name, kind in ((given, str), (given.encode(), bytes)):
            full = look_up_full(name, **keywords)
            wanted = tuple(None if v is None else kind(v, "ascii") if kind is bytes else v
                           for v in (host, domain, suffix))
            assert (full.host, full.domain, full.suffix, full.verdict) == wanted + (verdict,), keywords
            assert look_up(name, **keywords) == Match(*full[:5])
            assert registrable_domain(name, **keywords) == full.domain
            assert judge(name, **keywords) == verdict
            columns = look_up_many([name, name], **keywords)
            assert [FullMatch(*row) for row in zip(*columns)] == [full, full]
            assert registrable_domains([name], **keywords) == [full.domain]
    # url counts where both are given, as --url does.
    assert look_up_full(given, url=True, idna=True) == look_up_full(given, url=True)


def test_url_hosts_come_as_the_batch_command_writes_them():
    lines = [case[0] for case in URL_CASES]
    for keywords, flags in (({"url": True}, ["--url"]), ({"idna": True}, ["--idna"])):
        fields = ("verdict", "host", "domain", "suffix", "name")
        written = rows(lines, ",".join(fields), **keywords)
        assert [tuple(line.split(b"\t")) for line in written.split(b"\n")[:-1]] == \
            support.batch_rows([line.encode() for line in lines], fields, flags)
        assert rows_of_text("\n".join(lines), ",".join(fields), **keywords) == written


def test_url_of_a_series_gives_a_host_column():
    pandas = pytest.importorskip("pandas")
    series = pandas.Series(["https://a.b.example.co.uk/x", "http://[::1]/"], index=[7, 8], name="referrer")
    frame = look_up_many(series, url=True)
    assert list(frame.index) == [7, 8]
    assert list(frame["host"]) == ["a.b.example.co.uk", "[::1]"]
    assert list(registrable_domains(series, url=True)) == ["example.co.uk", None]
