"""The Python module against the C++ library (domaincheck-batch's fields),
its bulk forms against its one-name ones, its errors, pickles, threads and
references."""

import ast
import gc
import inspect
import os
import pickle
import subprocess
import sys
import threading
import tracemalloc

import pytest

import public_suffix
from public_suffix import List, ListError, Match, judge, look_up, look_up_many, registrable_domain, \
    registrable_domains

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


def parts_as_bytes(match):
    """A Match's fields with the parts of the name (not the words) as bytes."""
    suffix, domain, section, verdict, subdomain = match
    return (as_bytes(suffix), as_bytes(domain), section, verdict, as_bytes(subdomain))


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
            assert [column[0] for column in columns] == list(look_up(given, **keywords))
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
    assert public_suffix.Columns._fields == Match._fields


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
        assert [Match(*row) for row in zip(*columns)] == singles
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
    for keywords, _ in support.OPTION_SETS:
        assert loaded.look_up_many(corpus, **keywords) == look_up_many(corpus, **keywords)
        assert loaded.registrable_domains(corpus, **keywords) == registrable_domains(corpus, **keywords)
        assert [loaded.look_up(n, **keywords) for n in corpus[:2000]] == [look_up(n, **keywords) for n in corpus[:2000]]
        assert [loaded.judge(n, **keywords) for n in corpus[:2000]] == [judge(n, **keywords) for n in corpus[:2000]]
        assert [loaded.registrable_domain(n, **keywords) for n in corpus[:2000]] == \
            [registrable_domain(n, **keywords) for n in corpus[:2000]]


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
        for value in (look_up("www.example.co.uk"), look_up(b"\xff.co.uk"), look_up_many(["a.b.ck", b"co.uk"])):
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


# ---------------------------------------------------------------------------
# Bad input: a clear error, never a crash.

ERRORS = [
    (lambda: look_up(None), TypeError, "look_up() argument must be str or bytes, not None"),
    (lambda: look_up(5), TypeError, "must be str or bytes, not int"),
    (lambda: registrable_domain(bytearray(b"a.com")), TypeError, "not bytearray"),
    (lambda: judge(["a.com"]), TypeError, "judge() argument must be str or bytes, not list"),
    (lambda: look_up(), TypeError, "exactly one positional argument (0 given)"),
    (lambda: look_up("a", "b"), TypeError, "exactly one positional argument (2 given)"),
    (lambda: look_up("a", trim=True), TypeError, "unexpected keyword argument 'trim'"),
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
    (lambda: List(), TypeError, "List.load_file(path) or List.load_text(text)"),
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


# ---------------------------------------------------------------------------
# References and memory over a million calls.

def test_no_reference_or_memory_leaks_over_a_million_calls():
    names = ["example.co.uk", "www.Example.co.uk", b"a.b.blogspot.com", "\udcff.example.com", "co.uk", "192.0.2.1"]
    counts = [sys.getrefcount(name) for name in names]
    loaded = List.load_text(SMALL_LIST)

    def calls():
        for _ in range(1_000_000 // (len(names) * 4)):
            for name in names:
                look_up(name, fold_case=True)
                registrable_domain(name)
                judge(name, icann_only=True)
                loaded.look_up(name)
        for _ in range(1000):
            look_up_many(names * 100, fold_case=True, trim=True)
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


# ---------------------------------------------------------------------------
# pandas, when installed; the module works without it.

def test_pandas_series():
    pandas = pytest.importorskip("pandas")
    names = pandas.Series(["www.example.co.uk", b"co.uk", "a.b.blogspot.com"], index=[10, 20, 5], name="host")
    domains = registrable_domains(names, icann_only=True)
    assert isinstance(domains, pandas.Series)
    assert list(domains.index) == [10, 20, 5] and domains.name == "host" and domains.dtype == object
    assert domains.tolist() == ["example.co.uk", None, "blogspot.com"]
    columns = look_up_many(names)
    frame = pandas.concat(columns, axis=1)
    assert list(frame.columns) == list(Match._fields)
    assert list(frame.index) == [10, 20, 5]
    assert frame.loc[5].tolist() == list(look_up("a.b.blogspot.com"))
    assert List.load_text(SMALL_LIST).registrable_domains(names).index.tolist() == [10, 20, 5]
    with pytest.raises(TypeError, match="item 1 .*keep_default_na=False"):
        registrable_domains(pandas.Series(["a.com", float("nan")]))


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

    for name in ("look_up", "registrable_domain", "judge", "registrable_domains", "look_up_many"):
        assert parameters(stubbed[name]) == runtime_parameters(getattr(public_suffix, name)), name
        methods = [n for n in stubbed["List"].body if isinstance(n, ast.FunctionDef) and n.name == name]
        for method in methods:  # each overload
            assert parameters(method) == documented_parameters(getattr(List, name)), name
    for name in ("load_file", "load_text"):
        method = next(n for n in stubbed["List"].body if isinstance(n, ast.FunctionDef) and n.name == name)
        assert parameters(method) == documented_parameters(getattr(List, name)), name


def test_the_examples_of_the_docs_print_what_they_show():
    # The package's docstring and python/README.md, as doctest reads them.
    import doctest
    failures, tried = doctest.testmod(public_suffix, verbose=False)
    assert (failures, tried > 0) == (0, True)
    readme = os.path.join(support.SOURCE_DIR, "python", "README.md")
    failures, tried = doctest.testfile(readme, module_relative=False, globs={}, verbose=False)
    assert (failures, tried > 3) == (0, True)
