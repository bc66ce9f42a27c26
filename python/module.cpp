// public_suffix._public_suffix: the library's lookups for Python.
//
// Every function, and every method of List, is a plain CPython function on
// the vectorcall protocol, whose arguments call() reads one way: a lookup
// costs about 40 ns, less than pybind11's dispatch of one call. The bulk
// forms take the names out of their Python objects, judge them with the GIL
// released, then build the results (bulk.cpp). Every lookup goes through a
// public_suffix::List: the module's functions through List::builtin(), a
// List's methods through its own. The List type and the module itself are
// pybind11's (lists.cpp, and below).
//
// A str is judged by its UTF-8 bytes and gives str results; bytes are judged
// as they are and give bytes. A str may hold the lone surrogates U+DC80 to
// U+DCFF that errors="surrogateescape" makes of bytes that are not UTF-8:
// they stand for those bytes again, so that lines read from a file with that
// handler are judged as the file holds them, and come back as they were read.
#include "module.hpp"

#include <exception>
#include <new>
#include <string>

namespace public_suffix_python {

// ---------------------------------------------------------------------------
// What each function does, by the list it is given.

PyObject* look_up_work(const List& list, PyObject* const* args, const Options& options) {
    // args[0] is read unchecked here and in the wrappers below: call() runs them only after
    // parse_call has confirmed the number of positional arguments. They sit outside the unnamed
    // namespace because module.hpp declares them and stores their addresses in the Function
    // constants that the module's functions and List's methods share.
    return look_up_one(list, args[0], options);
}
PyObject* look_up_full_work(const List& list, PyObject* const* args, const Options& options) {
    return look_up_full_one(list, args[0], options);
}
PyObject* registrable_domain_work(const List& list, PyObject* const* args, const Options& options) {
    return registrable_domain_one(list, args[0], options);
}
PyObject* judge_work(const List& list, PyObject* const* args, const Options& options) {
    return judge_one(list, args[0], options);
}
PyObject* registrable_domains_work(const List& list, PyObject* const* args, const Options& options) {
    // The name is passed on so that errors can say which function was called, as in "item 3 of
    // registrable_domains()". It is written out here because a Work receives the list, arguments
    // and options but not its Function, so renaming kRegistrableDomains means changing this string
    // too.
    return bulk(list, "registrable_domains", args[0], options, Bulk::kDomains);
}
PyObject* look_up_many_work(const List& list, PyObject* const* args, const Options& options) {
    // Runs the same bulk() as registrable_domains_work; the Bulk value alone decides whether the
    // caller gets one list of domains or a Columns with a list for each field.
    return bulk(list, "look_up_many", args[0], options, Bulk::kColumns);
}

// Calls `function` by `list`: its arguments read one way for every entry
// point, and no C++ exception let out into the interpreter.
PyObject* call(const Function& function, const List& list, PyObject* const* args, Py_ssize_t nargs,
               PyObject* kwnames) noexcept {
    // The defaults go in before the keywords are read, so an explicit keyword can still override
    // them: judge(name) starts with trim true, and judge(name, trim=False) turns it off. The other
    // functions start from a plain Options, where trim is false.
    Options options = function.trims ? Options::for_judge() : Options();
    // This stands outside the try block: parse_call reports failure by returning false with a
    // Python exception set, and a null return passes that exception on. Because call() is
    // noexcept, a C++ exception thrown here would end the process rather than reach a handler
    // below.
    if (!parse_call(function.name, args, nargs, kwnames, function.keywords, options, function.positional)) {
        return nullptr;
    }
    try {
        // A work function may fail in two ways: by returning null with a Python exception set,
        // which passes through as it is, or by throwing, which the handlers below turn into the
        // same form. The handlers run from the specific to the general, since the first three
        // types all derive from std::exception and would otherwise end up as RuntimeError.
        return function.work(list, args, options);
    } catch (py::error_already_set& error) {
        // The exception object has taken the Python error out of the interpreter; restore() puts
        // it back, so the caller sees the original type, value and traceback.
        error.restore();
    } catch (const py::builtin_exception& error) {
        error.set_error();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        // PyErr_SetString copies the message into a Python str, so nothing refers to error.what()
        // once the exception is destroyed.
        PyErr_SetString(PyExc_RuntimeError, error.what());
    } catch (...) {
        // Without this last handler, a thrown value that is not a std::exception would leave a
        // noexcept function and terminate the interpreter.
        PyErr_SetString(PyExc_RuntimeError, "an unknown C++ exception");
    }
    // Reached from the handlers alone, each of which has set a Python exception; returning null
    // without one would itself be reported by CPython as a SystemError.
    return nullptr;
}

namespace {

// Docstrings: the first line is the signature, as for functions written in C.
#define NAME_BYTES \
    "The name is compared with the list byte for byte: a str by its UTF-8\n" \
    "bytes, bytes as they are; no case folding (unless fold_case), no\n" \
    "conversion of internationalised labels (only their xn-- form matches\n" \
    "the list's rules), no removal of a trailing dot. Only '.' separates\n" \
    "labels; every other byte, NUL included, belongs to one. A name with an\n" \
    "empty label, or that is an IP address, has no suffix and no domain.\n" \
    "fold_case reads A-Z as a-z first (no other byte changes); the results\n" \
    "are then in lower case.\n"

// Pasted into the docstrings by the joining of adjacent string literals, so it must stay a macro;
// a constexpr array could not be joined this way. A change here shows in the help of look_up,
// look_up_full, registrable_domain and judge, while the bulk functions use BULK_RULES instead.
#define NAME_OPTIONS \
    NAME_BYTES \
    "icann_only judges by the list's ICANN section alone, as if its private\n" \
    "section were empty. trim removes the Unicode White_Space characters at\n" \
    "the name's ends first, as judge and domaincheck-batch do. url=True reads\n" \
    "the name as a URL and judges its host, as a browser's URL parser reads\n" \
    "it (percent-decoded, in lower case, Unicode in its xn-- form; a line\n" \
    "without scheme:// as http:// and the line); idna=True reads the name as\n" \
    "a URL's host is read. The parts then come from that host; one that gives\n" \
    "no host, or an IP address, is judged invalid, with no suffix.\n"

// The "\n--\n\n" after the first line is the mark by which CPython splits the signature off into
// __text_signature__, which inspect.signature() reads. Without it the signature would remain
// ordinary text in __doc__. The keywords and defaults are plain text, so they must be kept in step
// with the Function constants and Options by hand.
constexpr char kLookUpDoc[] =
    "look_up(name, /, *, icann_only=False, fold_case=False, trim=False, url=False, idna=False)\n--\n\n"
    "Everything one lookup of `name` finds, as a Match: the public suffix,\n"
    "the registrable domain, the section of the rule that made the suffix\n"
    "('icann', 'private', or None for the default rule '*' and when there\n"
    "is no suffix), the verdict ('valid', 'subdomain' or 'invalid', of the\n"
    "name as it stands) and the subdomain (what lies left of the domain,\n"
    "without the dot: '' for the domain itself, None without a domain).\n"
    "Parts of the name are of its type, str or bytes.\n\n" NAME_OPTIONS "\n"
    ">>> look_up('www.example.co.uk')\n"
    "Match(suffix='co.uk', domain='example.co.uk', section='icann', verdict='subdomain', subdomain='www')\n";

constexpr char kLookUpFullDoc[] =
    "look_up_full(name, /, *, icann_only=False, fold_case=False, trim=False, url=False, idna=False)\n--\n\n"
    "look_up by both rule sets at once, and the rules that prevailed, in one\n"
    "walk of the list: a FullMatch. Its first five fields are those of\n"
    "look_up(name); icann_suffix and icann_domain those of look_up(name,\n"
    "icann_only=True); rule is the rule that made the suffix, by both\n"
    "sections, as the list holds it (labels in their xn-- form, with its '*.'\n"
    "or '!'): 'co.uk', '*.ck', '!www.ck'; '' for the default rule '*', None\n"
    "when there is no suffix. Parts of the name are of its type, str or\n"
    "bytes; rule is always a str. With icann_only, the first five are\n"
    "look_up(name, icann_only=True)'s and rule is the rule that prevailed in\n"
    "the ICANN section (as domaincheck-batch --icann-only gives them).\n\n" NAME_OPTIONS "\n"
    ">>> look_up_full('a.b.blogspot.com')\n"
    "FullMatch(suffix='blogspot.com', domain='b.blogspot.com', section='private', verdict='subdomain', "
    "subdomain='a', icann_suffix='com', icann_domain='blogspot.com', rule='blogspot.com')\n";

constexpr char kRegistrableDomainDoc[] =
    "registrable_domain(name, /, *, icann_only=False, fold_case=False, trim=False, url=False, idna=False)\n--\n\n"
    "The registrable domain of `name` (its public suffix and one label more,\n"
    "as the trailing part of the name, of its type), or None when a label is\n"
    "empty, the name is an IP address, or the suffix is the whole name.\n\n" NAME_OPTIONS "\n"
    ">>> registrable_domain('www.example.co.uk'), registrable_domain('co.uk')\n"
    "('example.co.uk', None)\n";

// The signature says trim=True, unlike its neighbours, to match the trims flag of kJudge. In the
// example the backslash is doubled so that help() shows the two characters \n; a single one would
// break the example line in two.
constexpr char kJudgeDoc[] =
    "judge(name, /, *, icann_only=False, fold_case=False, trim=True, url=False, idna=False)\n--\n\n"
    "The verdict on `name` as the domaincheck command gives it: 'valid' for a\n"
    "registrable domain, 'subdomain' for a name below one, 'invalid' for\n"
    "none. The Unicode White_Space characters at the name's ends are\n"
    "removed first (read as UTF-8; bytes that are not UTF-8 stop the trim)\n"
    "unless trim=False.\n\n" NAME_OPTIONS "\n"
    ">>> judge(' example.com\\n'), judge('co.uk')\n"
    "('valid', 'invalid')\n";

#define BULK_RULES \
    "`names` is any iterable of str and bytes (a list, a generator, a\n" \
    "pandas Series); each is judged as the one-name function judges it,\n" \
    "with the loop in C++ and the GIL released. A Series gives results of\n" \
    "the same index.\n"

constexpr char kRegistrableDomainsDoc[] =
    "registrable_domains(names, /, *, icann_only=False, fold_case=False, trim=False, url=False, idna=False)\n--\n\n"
    "The registrable domain of each of `names`, in order: a list, with None\n"
    "where a name has none (a Series of the same index and name, for a\n"
    "Series).\n\n" BULK_RULES "\n"
    ">>> registrable_domains(['www.example.co.uk', b'co.uk'])\n"
    "['example.co.uk', None]\n";

constexpr char kLookUpManyDoc[] =
    "look_up_many(names, /, *, icann_only=False, fold_case=False, trim=False, url=False, idna=False)\n--\n\n"
    "look_up_full of each of `names`, as columns: a Columns named tuple of\n"
    "eight lists (suffix, domain, section, verdict, subdomain, icann_suffix,\n"
    "icann_domain, rule), the i-th item of each being that field of the i-th\n"
    "name. With icann_only, the first five are look_up(name, icann_only=True)'s\n"
    "and rule is the rule that prevailed in the ICANN section; icann_suffix\n"
    "and icann_domain are by the ICANN section alone either way. For a\n"
    "Series, a pandas DataFrame of its index, a column a field.\n\n" BULK_RULES "\n"
    ">>> look_up_many(['www.example.co.uk', 'co.uk']).domain\n"
    "['example.co.uk', None]\n";

// The signature has no trim because kRowsOfText leaves kTrim out of its allowed keywords. In the
// example two lines go in with a single line feed between them, and two line feeds come out, since
// the unfinished last line is closed as well.
constexpr char kRowsOfTextDoc[] =
    "rows_of_text(text, fields, /, *, icann_only=False, fold_case=False, url=False, idna=False)\n--\n\n"
    "rows of the lines of `text` (str or bytes), split at line feeds alone: what\n"
    "`domaincheck-batch -o FIELDS FILE` writes for a FILE that holds `text`. A\n"
    "last line without its line feed is a line too. The whole text is judged\n"
    "with the GIL released, in one span.\n\n"
    ">>> rows_of_text(b'www.example.co.uk\\nco.uk', 'domain,suffix')\n"
    "b'example.co.uk\\tco.uk\\n\\tco.uk\\n'\n";

// In the example the second line, co.uk, has no registrable domain: its first field is empty but
// the tab after it stays, giving "\tco.uk\n", so the columns keep their places.
constexpr char kRowsDoc[] =
    "rows(lines, fields, /, *, icann_only=False, fold_case=False, url=False, idna=False)\n--\n\n"
    "What `domaincheck-batch -o FIELDS` writes for `lines` (an iterable of str or\n"
    "bytes, each one line with or without its line feed), as bytes: one line of\n"
    "tab-separated fields for each, in order, each ending with a line feed.\n"
    "`fields` is the list -o takes ('domain,suffix,section,name,host'); icann_only,\n"
    "fold_case, url and idna are --icann-only, --fold-case, --url and --idna. As\n"
    "the command does, each name\n"
    "is judged without the white space at its ends, the name field is the line\n"
    "without the CR of a CRLF line end, and tab, line feed, CR and backslash in\n"
    "a field are written as \\t, \\n, \\r and \\\\. A str stands for its UTF-8\n"
    "bytes (surrogateescape's surrogates for the bytes they were read from).\n"
    "The lines are judged with the GIL released, in one span.\n\n"
    ">>> rows(['www.example.co.uk', 'co.uk'], 'domain,suffix')\n"
    "b'example.co.uk\\tco.uk\\n\\tco.uk\\n'\n";

// Makes one C entry point for each Function. A PyMethodDef holds a bare function pointer with no
// room for extra data, so the Function is bound at compile time as a template argument; that
// requires an object with static storage, which the inline constexpr constants are. The unnamed
// first parameter is the module object, which is not needed.
template <const Function& kFunction>
PyObject* module_function(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return call(kFunction, kBuiltinList, args, nargs, kwnames);
}

// CPython keeps pointers to these entries in the function objects it makes, so the table must live
// as long as the process and cannot be a local of the module's initialiser. The entry of nulls
// marks the end. as_cfunction hides the real signature from the compiler, so each entry must carry
// kFastCall: with other flags CPython would call it with the wrong arguments.
PyMethodDef module_functions[] = {
    {"look_up", as_cfunction(module_function<kLookUp>), kFastCall, kLookUpDoc},
    {"look_up_full", as_cfunction(module_function<kLookUpFull>), kFastCall, kLookUpFullDoc},
    {"registrable_domain", as_cfunction(module_function<kRegistrableDomain>), kFastCall, kRegistrableDomainDoc},
    {"judge", as_cfunction(module_function<kJudge>), kFastCall, kJudgeDoc},
    {"registrable_domains", as_cfunction(module_function<kRegistrableDomains>), kFastCall, kRegistrableDomainsDoc},
    {"look_up_many", as_cfunction(module_function<kLookUpMany>), kFastCall, kLookUpManyDoc},
    {"rows", as_cfunction(module_function<kRows>), kFastCall, kRowsDoc},
    {"rows_of_text", as_cfunction(module_function<kRowsOfText>), kFastCall, kRowsOfTextDoc},
    {nullptr, nullptr, 0, nullptr},
};

// A new reference to a collections.namedtuple type made in module "public_suffix".
PyTypeObject* make_named_tuple(const char* name, py::tuple fields, const char* doc) {
    // The module argument sets the type's __module__, by which pickle finds the class again. Left
    // out, namedtuple would take the name from whichever Python frame happened to be running the
    // import.
    py::object type = py::module_::import("collections")
                          .attr("namedtuple")(name, fields, py::arg("module") = "public_suffix");
    type.attr("__doc__") = doc;
    // release() gives up the py::object's ownership without dropping the count, so the caller
    // receives the reference; otherwise the type could be freed on return.
    return reinterpret_cast<PyTypeObject*>(type.release().ptr());
}

// Returns a new reference, which the constants keep for the life of the process. Equal interned
// strings are one object, so a match can be found by comparing addresses.
PyObject* interned(const char* text) {
    PyObject* const word = PyUnicode_InternFromString(text);
    if (word == nullptr) {
        // Throws instead of returning null because its callers run inside PYBIND11_MODULE, which
        // catches the exception and makes the import fail.
        throw py::error_already_set();
    }
    return word;
}

}  // namespace

}  // namespace public_suffix_python

using namespace public_suffix_python;

// Runs when the module is imported and fills the global `constants` before any function can be
// called from Python. A throw at any step abandons the import.
PYBIND11_MODULE(_public_suffix, m) {
    m.doc() = "The lookups of the public_suffix library (see the package public_suffix).";
    m.attr("__version__") = PUBLIC_SUFFIX_MODULE_VERSION;

    // The order is part of the interface: results are built by position. These five names must
    // also be the first five of full_fields, and the lengths of the two tuples must agree with
    // kMatchFields (5) and kFullFields (9) in module.hpp. A new field therefore means changing the
    // tuple, the constant and the code that fills the items together.
    const py::tuple match_fields = py::make_tuple("suffix", "domain", "section", "verdict", "subdomain");
    const py::tuple full_fields = py::make_tuple("suffix", "domain", "section", "verdict", "subdomain",
                                                 "icann_suffix", "icann_domain", "rule", "host");
    constants.match_type = make_named_tuple(
        "Match", match_fields,
        "What one lookup of a name finds (look_up). suffix, domain and subdomain are parts\n"
        "of the name judged, of its type (str or bytes), or None; section is 'icann',\n"
        "'private' or None; verdict is 'valid', 'subdomain' or 'invalid'.");
    constants.full_match_type = make_named_tuple(
        "FullMatch", full_fields,
        "What look_up_full finds: the five fields of Match by both sections of the list,\n"
        "icann_suffix and icann_domain by its ICANN section alone (parts of the name, of\n"
        "its type, or None), and rule, the prevailing rule by both sections as the list\n"
        "holds it (a str: 'co.uk', '*.ck', '!www.ck'; '' for the default rule, None when\n"
        "there is no suffix), and host, the name as judged (trimmed, folded, or the host\n"
        "that url or idna gave; None when they gave none).");
    // full_fields is a local that drops its own reference when this function ends; the extra
    // inc_ref() leaves one for constants to keep.
    constants.field_names = full_fields.inc_ref().ptr();
    constants.columns_type = make_named_tuple(
        "Columns", full_fields,
        "The fields of the lookups of many names (look_up_many), one list a field, in\n"
        "the order of the names: those of FullMatch, the first five and rule by the ICANN\n"
        "section alone with icann_only.");
    // The part before the last dot becomes the exception's __module__, and ValueError as its base
    // means that `except ValueError` catches it too.
    constants.list_error = PyErr_NewExceptionWithDoc(
        "public_suffix.ListError",
        "A list that cannot be loaded: str(error) is 'FILE:LINE: reason' (or 'FILE: reason'\n"
        "when it concerns the whole file); the attributes file, line (0 for the whole\n"
        "file) and reason hold its parts.",
        PyExc_ValueError, nullptr);
    if (constants.list_error == nullptr) {
        throw py::error_already_set();
    }
    constants.icann = interned("icann");
    constants.private_ = interned("private");
    // Indexed by the enum's numeric value, so a lookup needs no branch. The array has three
    // places, which means the values of Verdict must stay within 0 to 2.
    constants.verdicts[static_cast<int>(Verdict::kValid)] = interned("valid");
    constants.verdicts[static_cast<int>(Verdict::kSubdomain)] = interned("subdomain");
    constants.verdicts[static_cast<int>(Verdict::kInvalid)] = interned("invalid");
    constants.empty_str = PyUnicode_New(0, 0);
    constants.empty_bytes = PyBytes_FromStringAndSize(nullptr, 0);
    constants.pandas = interned("pandas");
    // The places follow the bits of Keyword: keywords[i] is the word for the bit 1 << i. So "trim"
    // at place 2 goes with kTrim = 4, and "idna" at place 4 with kIdna = 16. Reordering one
    // without the other would make a keyword set the wrong option.
    constants.keywords[0] = interned("icann_only");
    constants.keywords[1] = interned("fold_case");
    constants.keywords[2] = interned("trim");
    constants.keywords[3] = interned("url");
    constants.keywords[4] = interned("idna");
    // The two empty objects come straight from the C API, which signals failure by null, whereas
    // interned() throws by itself.
    if (constants.empty_str == nullptr || constants.empty_bytes == nullptr) {
        throw py::error_already_set();
    }

    // add_object takes a reference of its own, so those in constants remain valid even if Python
    // code deletes or replaces these attributes of the module.
    m.add_object("Match", reinterpret_cast<PyObject*>(constants.match_type));
    m.add_object("FullMatch", reinterpret_cast<PyObject*>(constants.full_match_type));
    m.add_object("Columns", reinterpret_cast<PyObject*>(constants.columns_type));
    m.add_object("ListError", constants.list_error);
    // Adds the functions through the C API rather than m.def, so that calls reach module_function
    // without pybind11's dispatcher. Failure is a nonzero result with a Python exception already
    // set, which the throw picks up.
    if (PyModule_AddFunctions(m.ptr(), module_functions) != 0) {
        throw py::error_already_set();
    }
    // Unlike the functions in the table, this one goes through pybind11's dispatcher and not
    // through call(), so pybind11 itself checks its arguments and translates exceptions. The
    // std::string is what pybind11 converts to a str.
    m.def("list_revision", [] { return std::string(public_suffix::list_revision()); },
          "list_revision()\n--\n\nThe revision of the list compiled in, as the list states it "
          "('2026-08-19').");

    // Comes last, when the result types, ListError and the interned words are in place for the
    // List type to use. It also fills constants.builtin_list, the one member not set above.
    add_list_type(m);
}
