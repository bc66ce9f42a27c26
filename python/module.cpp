// public_suffix._public_suffix: the library's lookups for Python.
//
// The functions a program calls once a name (look_up, look_up_full,
// registrable_domain, judge) are plain CPython functions on the vectorcall
// protocol: a lookup costs about 40 ns, less than pybind11's dispatch of one
// call, so they parse their own arguments. The bulk forms take the names out
// of their Python objects, judge them with the GIL released, then build the
// results. Every lookup goes through a public_suffix::List: the module's
// functions through List::builtin(), a List's methods through its own. The
// List type and the module itself are pybind11's.
//
// A str is judged by its UTF-8 bytes and gives str results; bytes are judged
// as they are and give bytes. A str may hold the lone surrogates U+DC80 to
// U+DCFF that errors="surrogateescape" makes of bytes that are not UTF-8:
// they stand for those bytes again, so that lines read from a file with that
// handler are judged as the file holds them, and come back as they were read.
#define PY_SSIZE_T_CLEAN
#include <pybind11/pybind11.h>

#include <Python.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ascii_fold.hpp"
#include "in_memory.hpp"
#include "output_buffer.hpp"
#include "list_file.hpp"
#include "public_suffix/public_suffix.hpp"

namespace py = pybind11;

namespace {

using public_suffix::FullMatch;
using public_suffix::List;
using public_suffix::Match;
using public_suffix::Rules;
using public_suffix::Section;
using public_suffix::Verdict;

// ---------------------------------------------------------------------------
// What the module keeps: its result types and the words it answers with.

struct Constants {
    PyTypeObject* match_type = nullptr;       // public_suffix.Match, a named tuple
    PyTypeObject* full_match_type = nullptr;  // public_suffix.FullMatch, a named tuple
    PyTypeObject* columns_type = nullptr;     // public_suffix.Columns, a named tuple
    PyObject* builtin_list = nullptr;         // List.builtin(), one object for every call
    PyObject* list_error = nullptr;           // public_suffix.ListError(ValueError)
    PyObject* icann = nullptr;
    PyObject* private_ = nullptr;
    PyObject* verdicts[3] = {};            // by Verdict
    PyObject* empty_str = nullptr;
    PyObject* empty_bytes = nullptr;
    PyObject* pandas = nullptr;            // "pandas", to find it in sys.modules
    PyObject* keywords[3] = {};            // icann_only, fold_case, trim
};
Constants constants;  // set once, when the module is imported

constexpr int kMatchFields = 5;  // suffix, domain, section, verdict, subdomain
constexpr int kFullFields = 8;   // those, icann_suffix, icann_domain, rule (FullMatch and Columns)

// The list the module's functions judge by. It holds no count and owns
// nothing, so it may live as long as the process.
const public_suffix::List kBuiltinList = public_suffix::List::builtin();

// ---------------------------------------------------------------------------
// Options.

struct Options {
    Rules rules = Rules::kAll;
    bool fold_case = false;
    bool trim = false;

    // judge's: trim=True unless told otherwise.
    static Options for_judge() {
        Options options;
        options.trim = true;
        return options;
    }
};

enum Keyword : unsigned { kIcannOnly = 1, kFoldCase = 2, kTrim = 4 };

// Reads the keywords of a vectorcall that `allowed` names; a keyword that is
// not allowed, or one positional argument too many or too few, is a
// TypeError naming the function.
bool parse_call(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                unsigned allowed, Options& options, Py_ssize_t positional = 1) {
    if (nargs != positional) {
        PyErr_Format(PyExc_TypeError, "%s() takes exactly %s positional argument%s (%zd given)", function,
                     positional == 1 ? "one" : "two", positional == 1 ? "" : "s", nargs);
        return false;
    }
    if (kwnames == nullptr) {
        return true;
    }
    const Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* const key = PyTuple_GET_ITEM(kwnames, i);
        unsigned which = 0;
        for (unsigned k = 0; k < 3; ++k) {
            if ((allowed & (1u << k)) != 0 &&
                (key == constants.keywords[k] || PyUnicode_Compare(key, constants.keywords[k]) == 0)) {
                which = 1u << k;
            }
        }
        if (which == 0) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%S'", function, key);
            return false;
        }
        const int truth = PyObject_IsTrue(args[nargs + i]);
        if (truth < 0) {
            return false;
        }
        switch (which) {
        case kIcannOnly: options.rules = truth ? Rules::kIcannOnly : Rules::kAll; break;
        case kFoldCase: options.fold_case = truth != 0; break;
        default: options.trim = truth != 0; break;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Names: the bytes of a str or bytes object, and results of the same type.

// One name as the lookups see it.
struct Name {
    std::string_view bytes;     // the str's UTF-8 (or the bytes escaped surrogates stand for), or the bytes
    PyObject* object = nullptr; // the str or bytes given (borrowed)
    bool is_str = false;
    bool ascii = false;         // a str of ASCII alone: its results are too
    bool exact = false;         // of type str or bytes itself, not a subclass
    // In a bulk call over a list or tuple, `object` is item `index` of
    // `sequence` when the name was read, and may be no longer: the call
    // holds no reference to it while it judges, and another thread may
    // change the sequence meanwhile. whole() then checks.
    PyObject* sequence = nullptr;
    Py_ssize_t index = 0;

    // The object given, to stand for the whole name unchanged: null when
    // it is not of type str or bytes itself, or when the sequence no longer
    // holds, at the name's place, an object of the name's bytes.
    PyObject* whole() const;
};

// Sets `name` from `object`; on a str that needs surrogateescape, `owner`
// gets the bytes object that holds its bytes (a new reference). Anything but
// a str or bytes is a TypeError, which `what` names ("look_up() argument",
// "item 3 of registrable_domains()").
// read_name of a str of type str itself that is ASCII alone (most names):
// the characters are the UTF-8, right after the header.
inline void read_ascii_str(PyObject* object, Name& name) {
    name.object = object;
    name.bytes = {static_cast<const char*>(PyUnicode_DATA(object)),
                  static_cast<std::size_t>(PyUnicode_GET_LENGTH(object))};
    name.is_str = name.ascii = name.exact = true;
}

bool read_name(PyObject* object, Name& name, PyObject*& owner, const char* what, Py_ssize_t item = -1) {
    if (PyUnicode_CheckExact(object) && PyUnicode_IS_COMPACT_ASCII(object)) {
        read_ascii_str(object, name);
        return true;
    }
    name.object = object;
    if (PyUnicode_Check(object)) {
        Py_ssize_t size = 0;
        const char* bytes = PyUnicode_AsUTF8AndSize(object, &size);
        if (bytes == nullptr) {
            if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) {
                return false;
            }
            // A lone surrogate: those of surrogateescape stand for bytes, any
            // other one stays an error (a UnicodeEncodeError, a ValueError).
            PyErr_Clear();
            owner = PyUnicode_AsEncodedString(object, "utf-8", "surrogateescape");
            if (owner == nullptr) {
                return false;
            }
            bytes = PyBytes_AS_STRING(owner);
            size = PyBytes_GET_SIZE(owner);
        }
        name.bytes = {bytes, static_cast<std::size_t>(size)};
        name.is_str = true;
        name.ascii = PyUnicode_IS_ASCII(object);
        name.exact = PyUnicode_CheckExact(object);
        return true;
    }
    if (PyBytes_Check(object)) {
        name.bytes = {PyBytes_AS_STRING(object), static_cast<std::size_t>(PyBytes_GET_SIZE(object))};
        name.exact = PyBytes_CheckExact(object);
        return true;
    }
    const char* const type = object == Py_None ? "None" : Py_TYPE(object)->tp_name;
    // pandas reads an empty field, "nan", "null" and the like as a float NaN
    // unless told otherwise.
    const char* const hint = PyFloat_Check(object)
                                 ? " (a missing value? read names with pandas' keep_default_na=False)"
                                 : "";
    if (item < 0) {
        PyErr_Format(PyExc_TypeError, "%s must be str or bytes, not %s", what, type);
    } else {
        PyErr_Format(PyExc_TypeError, "item %zd of %s() is %s, not str or bytes%s", item, what, type, hint);
    }
    return false;
}

PyObject* Name::whole() const {
    if (!exact || sequence == nullptr) {
        return exact ? object : nullptr;
    }
    const bool list = PyList_CheckExact(sequence);
    if (index >= Py_SIZE(sequence)) {
        return nullptr;
    }
    PyObject* const item = list ? PyList_GET_ITEM(sequence, index) : PyTuple_GET_ITEM(sequence, index);
    if (item != object) {
        return nullptr;
    }
    // The same address may be another object by now, made after the one
    // read was freed: equal bytes make it stand for the name all the same.
    if (is_str) {
        return PyUnicode_CheckExact(item) && PyUnicode_IS_COMPACT_ASCII(item) &&
                       static_cast<std::size_t>(PyUnicode_GET_LENGTH(item)) == bytes.size() &&
                       std::memcmp(PyUnicode_DATA(item), bytes.data(), bytes.size()) == 0
                   ? item
                   : nullptr;
    }
    return PyBytes_CheckExact(item) && static_cast<std::size_t>(PyBytes_GET_SIZE(item)) == bytes.size() &&
                   std::memcmp(PyBytes_AS_STRING(item), bytes.data(), bytes.size()) == 0
               ? item
               : nullptr;
}

// `part`, a run of bytes of `name` (or of its folded copy), as an object of
// the name's type. The whole name unfolded is the object given.
PyObject* part_object(const Name& name, std::string_view part) {
    if (part.data() == name.bytes.data() && part.size() == name.bytes.size()) {
        if (PyObject* const whole = name.whole()) {
            Py_INCREF(whole);
            return whole;
        }
    }
    if (part.empty()) {
        PyObject* const empty = name.is_str ? constants.empty_str : constants.empty_bytes;
        Py_INCREF(empty);
        return empty;
    }
    if (!name.is_str) {
        return PyBytes_FromStringAndSize(part.data(), static_cast<Py_ssize_t>(part.size()));
    }
    if (name.ascii) {
        PyObject* const text = PyUnicode_New(static_cast<Py_ssize_t>(part.size()), 127);
        if (text != nullptr) {
            std::memcpy(PyUnicode_1BYTE_DATA(text), part.data(), part.size());
        }
        return text;
    }
    // Labels split at dots, so a part of valid UTF-8 is valid too; escaped
    // bytes come back as the surrogates they were read as.
    return PyUnicode_DecodeUTF8(part.data(), static_cast<Py_ssize_t>(part.size()), "surrogateescape");
}

PyObject* optional_part(const Name& name, const std::optional<std::string_view>& part) {
    if (!part) {
        Py_RETURN_NONE;
    }
    return part_object(name, *part);
}

PyObject* section_object(Section section) {
    PyObject* const word = section == Section::kIcann     ? constants.icann
                           : section == Section::kPrivate ? constants.private_
                                                          : Py_None;
    Py_INCREF(word);
    return word;
}

PyObject* verdict_object(Verdict verdict) {
    PyObject* const word = constants.verdicts[static_cast<int>(verdict)];
    Py_INCREF(word);
    return word;
}

// What lies left of the domain in `judged`, without the dot between: "www"
// of "www.example.co.uk", "" for the domain itself; nothing without one.
std::optional<std::string_view> subdomain_of(std::string_view judged, const Match& match) {
    if (!match.domain) {
        return std::nullopt;
    }
    const std::size_t left = judged.size() - match.domain->size();
    return judged.substr(0, left == 0 ? 0 : left - 1);
}

// What a result may hold, for the garbage collector: Match and FullMatch
// hold str, bytes and None alone, which can make no cycle, so they need not
// be tracked (nor make a million results trigger collections); Columns
// holds lists, which a caller may fill with anything.
enum class Tracking { kUntracked, kTracked };

// A named tuple of `type` holding `items` (new references, some perhaps
// null after a failure, which then fails the whole). Made as tuple.__new__
// makes an instance of a tuple subclass.
PyObject* named_tuple(PyTypeObject* type, PyObject* const* items, int count, Tracking tracking) {
    for (int i = 0; i < count; ++i) {
        if (items[i] == nullptr) {
            for (int j = 0; j < count; ++j) {
                Py_XDECREF(items[j]);
            }
            return nullptr;
        }
    }
    PyObject* const tuple = type->tp_alloc(type, count);
    if (tuple == nullptr) {
        for (int j = 0; j < count; ++j) {
            Py_DECREF(items[j]);
        }
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        PyTuple_SET_ITEM(tuple, i, items[i]);
    }
    if (tracking == Tracking::kUntracked) {
        PyObject_GC_UnTrack(tuple);
    }
    return tuple;
}

// A name's bytes as the lookup is to see them: trimmed when asked, folded
// into `buffer` when asked and needed.
std::string_view prepared(std::string_view bytes, const Options& options, std::string& buffer) {
    if (options.trim) {
        bytes = public_suffix::trim_white_space(bytes);
    }
    if (options.fold_case && public_suffix::ascii_fold::has_upper_case(bytes)) {
        buffer.resize(bytes.size());
        bytes = public_suffix::ascii_fold::lower_copy(bytes, buffer.data());
    }
    return bytes;
}

PyObject* match_object(const Name& name, std::string_view judged, const Match& match) {
    PyObject* const items[kMatchFields] = {
        optional_part(name, match.suffix), optional_part(name, match.domain), section_object(match.section),
        verdict_object(match.verdict), optional_part(name, subdomain_of(judged, match)),
    };
    return named_tuple(constants.match_type, items, kMatchFields, Tracking::kUntracked);
}

bool same_bytes(std::string_view a, std::string_view b) { return a.data() == b.data() && a.size() == b.size(); }

bool is_ascii(std::string_view bytes) {
    unsigned char any = 0;
    for (const char c : bytes) {
        any |= static_cast<unsigned char>(c);
    }
    return any < 0x80;
}

// ASCII bytes as a new str.
PyObject* ascii_str(std::string_view bytes) {
    PyObject* const text = PyUnicode_New(static_cast<Py_ssize_t>(bytes.size()), 127);
    if (text != nullptr) {
        std::memcpy(PyUnicode_1BYTE_DATA(text), bytes.data(), bytes.size());
    }
    return text;
}

// The suffixes and rules a bulk call has made, by their bytes: a column of
// a million suffixes holds far fewer values, which need not be a million
// objects, nor the memory they take and give back. Equal str (or bytes)
// objects stand for each other, so a row may share another's. A value not
// held (one seen once, or whose entry another took) is made as it would be
// without.
class Recent {
public:
    Recent() = default;
    Recent(const Recent&) = delete;
    Recent& operator=(const Recent&) = delete;
    ~Recent() {
        for (PyObject* entry : entries_) {
            Py_XDECREF(entry);
        }
    }

    // A new reference to `bytes` as a str (they are ASCII then) or as
    // bytes; null after a failure.
    PyObject* get(std::string_view bytes, bool is_str) {
        if (bytes.size() > kLongest) {
            return make(bytes, is_str);
        }
        std::uint32_t hash = 2166136261u ^ static_cast<std::uint32_t>(is_str);  // FNV-1a
        for (const char c : bytes) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        }
        PyObject*& entry = entries_[hash & (kEntries - 1)];
        if (entry != nullptr && holds(entry, bytes, is_str)) {
            Py_INCREF(entry);
            return entry;
        }
        PyObject* const made = make(bytes, is_str);
        if (made != nullptr) {
            Py_INCREF(made);
            Py_XSETREF(entry, made);
        }
        return made;
    }

private:
    static constexpr std::size_t kEntries = 1024;  // a power of two
    static constexpr std::size_t kLongest = 64;    // longer ones seldom repeat

    static PyObject* make(std::string_view bytes, bool is_str) {
        return is_str ? ascii_str(bytes)
                      : PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
    }

    static bool holds(PyObject* entry, std::string_view bytes, bool is_str) {
        if (is_str) {
            return PyUnicode_CheckExact(entry) &&
                   static_cast<std::size_t>(PyUnicode_GET_LENGTH(entry)) == bytes.size() &&
                   std::memcmp(PyUnicode_1BYTE_DATA(entry), bytes.data(), bytes.size()) == 0;
        }
        return PyBytes_CheckExact(entry) && static_cast<std::size_t>(PyBytes_GET_SIZE(entry)) == bytes.size() &&
               std::memcmp(PyBytes_AS_STRING(entry), bytes.data(), bytes.size()) == 0;
    }

    PyObject* entries_[kEntries] = {};  // ASCII str and bytes alone, new references
};

// `part` as optional_part makes it, or from `recent` when there is one and
// the part is not the name itself (a str's non-ASCII parts are decoded).
PyObject* recent_part(const Name& name, const std::optional<std::string_view>& part, Recent* recent) {
    if (recent == nullptr || !part || part->empty() || (name.exact && same_bytes(*part, name.bytes)) ||
        (name.is_str && !name.ascii && !is_ascii(*part))) {
        return optional_part(name, part);
    }
    return recent->get(*part, name.is_str);
}

// `part` as an object of the name's type, sharing `made` (the object of
// `other`, already made, perhaps null after a failure) when both are the
// same bytes of the name: the ICANN section's suffix and domain are most
// often those of both sections.
PyObject* shared_part(const Name& name, const std::optional<std::string_view>& part,
                      const std::optional<std::string_view>& other, PyObject* made, Recent* recent) {
    if (part && other && same_bytes(*part, *other)) {
        Py_XINCREF(made);
        return made;
    }
    return recent_part(name, part, recent);
}

// The text of a prevailing rule, always a str: None when there is no suffix
// (no rule applies at all), '' for the default rule. A rule without
// wildcard or exception is the suffix itself, whose str is shared when the
// name is one.
PyObject* rule_object(const Name& name, const std::optional<std::string_view>& suffix, std::string_view rule,
                      PyObject* suffix_object, Recent* recent) {
    if (!suffix) {
        Py_RETURN_NONE;
    }
    if (rule.empty()) {
        Py_INCREF(constants.empty_str);
        return constants.empty_str;
    }
    if (name.is_str && same_bytes(rule, *suffix)) {
        Py_XINCREF(suffix_object);
        return suffix_object;
    }
    // A list's rules are ASCII (their labels in the xn-- form); the decoder
    // is there for whatever else a table might hold.
    if (!is_ascii(rule)) {
        return PyUnicode_DecodeUTF8(rule.data(), static_cast<Py_ssize_t>(rule.size()), "surrogateescape");
    }
    return recent != nullptr ? recent->get(rule, true) : ascii_str(rule);
}

// The eight fields of FullMatch and Columns, as new references (some null
// after a failure) in `items`. The first five and the rule are by the rules
// `rules` chooses; icann_suffix and icann_domain by the ICANN section alone.
// `recent` is the bulk call's, else null.
void full_fields(const Name& name, std::string_view judged, const FullMatch& full, Rules rules, Recent* recent,
                 PyObject* (&items)[kFullFields]) {
    const bool icann_only = rules == Rules::kIcannOnly;
    const Match& match = icann_only ? full.icann : full.all;
    items[0] = recent_part(name, match.suffix, recent);
    items[1] = optional_part(name, match.domain);
    items[2] = section_object(match.section);
    items[3] = verdict_object(match.verdict);
    items[4] = optional_part(name, subdomain_of(judged, match));
    items[5] = shared_part(name, full.icann.suffix, match.suffix, items[0], recent);
    // An ICANN domain other than the domain is that of a private suffix
    // (github.io, blogspot.com), which repeats as suffixes do.
    items[6] = shared_part(name, full.icann.domain, match.domain, items[1], recent);
    items[7] = rule_object(name, match.suffix, icann_only ? full.icann_rule : full.rule, items[0], recent);
}

PyObject* full_match_object(const Name& name, std::string_view judged, const FullMatch& full, Rules rules) {
    PyObject* items[kFullFields];
    full_fields(name, judged, full, rules, nullptr, items);
    return named_tuple(constants.full_match_type, items, kFullFields, Tracking::kUntracked);
}

// ---------------------------------------------------------------------------
// One name a call.

// The work of a single-name function once its arguments are read. Releases
// `owner`.
template <typename Body>
PyObject* with_name(PyObject* object, const char* what, Body body) {
    Name name;
    PyObject* owner = nullptr;
    if (!read_name(object, name, owner, what)) {
        return nullptr;
    }
    PyObject* result = nullptr;
    try {
        result = body(name);
    } catch (const std::bad_alloc&) {
        result = PyErr_NoMemory();
    }
    Py_XDECREF(owner);
    return result;
}

PyObject* look_up_one(const List& list, PyObject* object, const Options& options) {
    return with_name(object, "look_up() argument", [&](const Name& name) {
        std::string buffer;
        const std::string_view judged = prepared(name.bytes, options, buffer);
        const Match match = list.look_up(judged, options.rules);
        return match_object(name, judged, match);
    });
}

PyObject* look_up_full_one(const List& list, PyObject* object, const Options& options) {
    return with_name(object, "look_up_full() argument", [&](const Name& name) {
        std::string buffer;
        const std::string_view judged = prepared(name.bytes, options, buffer);
        const FullMatch full = list.look_up_full(judged);
        return full_match_object(name, judged, full, options.rules);
    });
}

PyObject* registrable_domain_one(const List& list, PyObject* object, const Options& options) {
    return with_name(object, "registrable_domain() argument", [&](const Name& name) {
        std::string buffer;
        const std::string_view judged = prepared(name.bytes, options, buffer);
        return optional_part(name, options.rules == Rules::kAll ? list.registrable_domain(judged)
                                                                : list.look_up(judged, options.rules).domain);
    });
}

// Trims unless told not to (Options::for_judge), as the command judges its
// argument.
PyObject* judge_one(const List& list, PyObject* object, const Options& options) {
    return with_name(object, "judge() argument", [&](const Name& name) {
        std::string buffer;
        const std::string_view judged = prepared(name.bytes, options, buffer);
        return verdict_object(list.look_up(judged, options.rules).verdict);
    });
}

// ---------------------------------------------------------------------------
// Many names a call.

// The names judged with the GIL released at once. Alone, a chunk is small,
// so that the names, their copies and their results stay in cache between
// the passes over them. But taking the GIL back can wait a switch interval
// (5 ms) for a busy thread: once it has, each chunk holds twice the names of
// the last, up to the most, so that such a thread costs a bulk call at most
// about twice its time alone; the most is little enough (some 20 ms of
// work) for a signal's handler to run soon. The columns' results are
// larger, and take longer to make.
constexpr std::size_t kFirstChunk = 4096;
constexpr auto kContended = std::chrono::microseconds(500);
constexpr std::size_t kMostDomainsChunk = std::size_t{1} << 18;
constexpr std::size_t kMostColumnsChunk = std::size_t{1} << 16;

// What the bulk forms give: the domain alone, or every field in columns.
enum class Bulk { kDomains, kColumns };

// The names of one chunk, read with the GIL held and judged without it.
// Each name's bytes are copied, one after the other, so that the passes
// over a large chunk read them in order rather than from objects all over
// memory; no Python object is touched while the GIL is released. The
// domains need registrable_domain alone (look_up by the ICANN section
// alone); the columns take look_up_full, which gives both rule sets and the
// rule in one walk.
struct Chunk {
    std::vector<PyObject*> held;      // new references: the items of an iterator
    std::vector<Name> names;
    std::vector<std::size_t> offsets; // of each name's bytes in `copies`
    std::string copies;
    std::vector<std::string_view> judged;
    std::vector<std::optional<std::string_view>> domains;  // for Bulk::kDomains
    std::vector<FullMatch> fulls;     // for Bulk::kColumns
    std::string folded;               // the folded copies of the names that need one
    Bulk kind;
    std::size_t capacity = 0;         // names it has room for

    explicit Chunk(Bulk kind) : kind(kind) { grow(kFirstChunk); }
    ~Chunk() { clear(); }

    // Room for `size` names (a vector that grew as the chunk filled would
    // move its items).
    void grow(std::size_t size) {
        held.reserve(size);
        names.reserve(size);
        offsets.reserve(size);
        judged.reserve(size);
        if (kind == Bulk::kDomains) {
            domains.reserve(size);
        } else {
            fulls.reserve(size);
        }
        capacity = size;
    }

    // Twice the room, up to the most for its kind.
    void grow() {
        const std::size_t most = kind == Bulk::kDomains ? kMostDomainsChunk : kMostColumnsChunk;
        if (capacity < most) {
            grow(2 * capacity);
        }
    }

    bool full() const { return names.size() >= capacity; }

    // Takes the name of `object` (read by read_name, with its `owner`),
    // item `index` of `sequence` (borrowed), or an iterator's item of
    // which it takes the reference (`sequence` null).
    void add(Name name, PyObject* owner, PyObject* sequence, Py_ssize_t index) {
        offsets.push_back(copies.size());
        try {
            copies.append(name.bytes);
        } catch (...) {
            Py_XDECREF(owner);
            throw;
        }
        Py_XDECREF(owner);  // its bytes are copied
        name.sequence = sequence;
        name.index = index;
        names.push_back(name);
    }

    // The names' bytes as the copies, once every name is read (the copies
    // no longer move).
    void point_at_copies() {
        for (std::size_t i = 0; i < names.size(); ++i) {
            names[i].bytes = {copies.data() + offsets[i], names[i].bytes.size()};
        }
    }

    void clear() {
        for (PyObject* object : held) {
            Py_DECREF(object);
        }
        held.clear();
        names.clear();
        offsets.clear();
        copies.clear();
        judged.clear();
        domains.clear();
        fulls.clear();
    }

    // Trims, folds and looks up every name; touches no Python object, so it
    // runs without the GIL, and throws nothing: false when the folded
    // copies could not be had.
    bool judge_all(const List& list, const Options& options) noexcept try {
        judged.resize(names.size());  // within what the constructor reserved
        std::size_t fold_size = 0;
        for (std::size_t i = 0; i < names.size(); ++i) {
            judged[i] = options.trim ? public_suffix::trim_white_space(names[i].bytes) : names[i].bytes;
            if (options.fold_case && public_suffix::ascii_fold::has_upper_case(judged[i])) {
                fold_size += judged[i].size();
            }
        }
        if (fold_size != 0) {
            folded.resize(fold_size);
            char* at = folded.data();
            for (std::string_view& name : judged) {
                if (public_suffix::ascii_fold::has_upper_case(name)) {
                    name = public_suffix::ascii_fold::lower_copy(name, at);
                    at += name.size();
                }
            }
        }
        if (kind == Bulk::kDomains) {
            domains.resize(names.size());
            if (options.rules == Rules::kAll) {
                for (std::size_t i = 0; i < names.size(); ++i) {
                    domains[i] = list.registrable_domain(judged[i]);
                }
            } else {
                for (std::size_t i = 0; i < names.size(); ++i) {
                    domains[i] = list.look_up(judged[i], options.rules).domain;
                }
            }
        } else {
            fulls.resize(names.size());
            for (std::size_t i = 0; i < names.size(); ++i) {
                fulls[i] = list.look_up_full(judged[i]);
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
};

// The results of one field, gathered before they become a list.
struct Column {
    std::vector<PyObject*> items;  // new references

    Column() = default;
    Column(const Column&) = delete;
    Column& operator=(const Column&) = delete;
    ~Column() {
        for (PyObject* item : items) {
            Py_DECREF(item);
        }
    }

    // Takes `item`, a new reference; false when it is null (an error).
    bool add(PyObject* item) {
        if (item == nullptr) {
            return false;
        }
        try {
            items.push_back(item);  // reserved for the names the input said it holds
        } catch (...) {
            Py_DECREF(item);
            throw;
        }
        return true;
    }

    // The list of the items, which it takes over; null on an error.
    PyObject* release() {
        PyObject* const list = PyList_New(static_cast<Py_ssize_t>(items.size()));
        if (list == nullptr) {
            return nullptr;
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), items[i]);
        }
        items.clear();
        return list;
    }
};

// The pandas Series type when pandas is imported, else null (borrowed from
// the module: pandas is never imported here, so the module works without it).
PyObject* series_type() {
    PyObject* const pandas = PyImport_GetModule(constants.pandas);
    if (pandas == nullptr) {
        return nullptr;
    }
    PyObject* const series = PyObject_GetAttrString(pandas, "Series");
    Py_DECREF(pandas);
    if (series == nullptr) {
        PyErr_Clear();
        return nullptr;
    }
    Py_DECREF(series);  // the pandas module keeps it
    return series;
}

// A Series of `values` (a list) with the index of `like` and the name
// `name` (borrowed), of dtype object.
PyObject* series_like(PyObject* series, PyObject* values, PyObject* like, PyObject* name) {
    PyObject* const index = PyObject_GetAttrString(like, "index");
    if (index == nullptr) {
        return nullptr;
    }
    PyObject* const keywords = Py_BuildValue("{sOsOss}", "index", index, "name", name, "dtype", "object");
    Py_DECREF(index);
    if (keywords == nullptr) {
        return nullptr;
    }
    PyObject* const arguments = PyTuple_Pack(1, values);
    PyObject* const result = arguments != nullptr ? PyObject_Call(series, arguments, keywords) : nullptr;
    Py_XDECREF(arguments);
    Py_DECREF(keywords);
    return result;
}

// The items of a list or tuple by index, a few ahead of the one read in
// cache by then (the names of a long list lie all over memory); of any other
// iterable, by its iterator.
class Source {
public:
    explicit Source(PyObject* names) {
        if (PyList_CheckExact(names) || PyTuple_CheckExact(names)) {
            Py_INCREF(names);
            sequence_ = names;
        } else {
            iterator_ = PyObject_GetIter(names);
        }
    }
    ~Source() {
        Py_XDECREF(sequence_);
        Py_XDECREF(iterator_);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    explicit operator bool() const { return sequence_ != nullptr || iterator_ != nullptr; }

    // The next item, or null at the end (with an exception set when the
    // iterator raised one): an iterator's is a new reference (`owned`), a
    // list's or tuple's is borrowed, alive while the sequence holds it.
    PyObject* next(bool& owned) {
        owned = sequence_ == nullptr;
        if (sequence_ == nullptr) {
            return PyIter_Next(iterator_);
        }
        const bool list = PyList_CheckExact(sequence_);
        PyObject* const* const items = list ? reinterpret_cast<PyListObject*>(sequence_)->ob_item
                                            : reinterpret_cast<PyTupleObject*>(sequence_)->ob_item;
        const Py_ssize_t size = Py_SIZE(sequence_);
        if (index_ >= size) {
            return nullptr;
        }
        if (index_ + kAhead < size) {
            const char* const ahead = reinterpret_cast<const char*>(items[index_ + kAhead]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        return items[index_++];
    }

    // The list or tuple read by index (borrowed), else null.
    PyObject* sequence() const { return sequence_; }

private:
    static constexpr Py_ssize_t kAhead = 8;

    PyObject* sequence_ = nullptr;
    PyObject* iterator_ = nullptr;
    Py_ssize_t index_ = 0;
};

PyObject* bulk(const List& list, const char* function, PyObject* names, const Options& options, Bulk kind) {
    if (PyUnicode_Check(names) || PyBytes_Check(names)) {
        PyErr_Format(PyExc_TypeError,
                     "%s() takes an iterable of names, not one %s (for one name, %s)", function,
                     Py_TYPE(names)->tp_name, kind == Bulk::kDomains ? "registrable_domain" : "look_up");
        return nullptr;
    }
    // A Series is judged as the list of its values and gives Series of the
    // same index.
    PyObject* const series = series_type();
    PyObject* values = nullptr;  // the Series' values, as a list
    if (series != nullptr) {
        const int is_series = PyObject_IsInstance(names, series);
        if (is_series < 0) {
            return nullptr;
        }
        if (is_series) {
            values = PyObject_CallMethod(names, "to_list", nullptr);
            if (values == nullptr) {
                return nullptr;
            }
        }
    }
    Source source(values != nullptr ? values : names);
    if (!source) {
        Py_XDECREF(values);
        if (PyErr_ExceptionMatches(PyExc_TypeError)) {
            PyErr_Format(PyExc_TypeError, "%s() takes an iterable of str or bytes, not %s", function,
                         names == Py_None ? "None" : Py_TYPE(names)->tp_name);
        }
        return nullptr;
    }
    const int count = kind == Bulk::kDomains ? 1 : kFullFields;
    Column columns[kFullFields];
    bool ok = true;
    try {
        // A length hint is a hint (range(2**62) gives one): what is
        // reserved for it is capped, and the columns grow past it as names
        // come.
        constexpr Py_ssize_t kMostReserved = Py_ssize_t{1} << 20;
        const Py_ssize_t hint = PyObject_LengthHint(values != nullptr ? values : names, 0);
        ok = hint >= 0;
        for (int i = 0; i < count && ok; ++i) {
            columns[i].items.reserve(static_cast<std::size_t>(std::min(hint, kMostReserved)));
        }
        Chunk chunk(kind);
        Recent recent;
        Py_ssize_t item = 0;
        bool more = ok;
        bool contended = false;
        while (more) {
            chunk.clear();
            if (contended) {
                chunk.grow();
            }
            while (!chunk.full()) {
                bool owned = false;
                PyObject* const object = source.next(owned);
                if (object == nullptr) {
                    more = false;
                    ok = !PyErr_Occurred();
                    break;
                }
                if (owned) {
                    chunk.held.push_back(object);  // reserved: cannot throw
                }
                Name name;
                PyObject* owner = nullptr;
                if (PyUnicode_CheckExact(object) && PyUnicode_IS_COMPACT_ASCII(object)) {
                    read_ascii_str(object, name);  // most names, without a call
                } else if (!read_name(object, name, owner, function, item)) {
                    more = ok = false;
                    break;
                }
                chunk.add(name, owner, owned ? nullptr : source.sequence(), item);
                ++item;
            }
            if (!ok || chunk.names.empty()) {
                break;
            }
            chunk.point_at_copies();
            bool judged = false;
            std::chrono::steady_clock::time_point done;
            Py_BEGIN_ALLOW_THREADS
            judged = chunk.judge_all(list, options);
            done = std::chrono::steady_clock::now();
            Py_END_ALLOW_THREADS
            // Another thread held the GIL when this one wanted it back:
            // larger chunks, so that waiting for it costs less against the
            // work between. Alone, the chunks stay small, and in cache.
            contended = std::chrono::steady_clock::now() - done > kContended;
            if (!judged) {
                PyErr_NoMemory();
                ok = false;
                break;
            }
            // Ctrl-C, and any other signal's handler, between chunks: a
            // call over many millions of names would hold it to the end.
            if (PyErr_CheckSignals() != 0) {
                ok = false;
                break;
            }
            for (std::size_t i = 0; i < chunk.names.size() && ok; ++i) {
                const Name& name = chunk.names[i];
                if (kind == Bulk::kDomains) {
                    ok = columns[0].add(optional_part(name, chunk.domains[i]));
                    continue;
                }
                PyObject* items[kFullFields];
                full_fields(name, chunk.judged[i], chunk.fulls[i], options.rules, &recent, items);
                // Each column takes its item; once one fails (or cannot grow,
                // which lets its own item go), the rest are let go.
                int c = 0;
                try {
                    for (; c < kFullFields; ++c) {
                        if (ok) {
                            ok = columns[c].add(items[c]);
                        } else {
                            Py_XDECREF(items[c]);
                        }
                    }
                } catch (...) {
                    while (++c < kFullFields) {
                        Py_XDECREF(items[c]);
                    }
                    throw;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        ok = false;
    }
    PyObject* lists[kFullFields] = {};
    for (int i = 0; i < count && ok; ++i) {
        lists[i] = columns[i].release();
        ok = lists[i] != nullptr;
    }
    if (ok && values != nullptr) {
        // Series of the index of the one given: for the domains, of its
        // name too; for the columns, each of its field's name.
        PyObject* const fields =
            kind == Bulk::kDomains ? nullptr
                                   : PyObject_GetAttrString(reinterpret_cast<PyObject*>(constants.columns_type),
                                                            "_fields");
        PyObject* const name = kind == Bulk::kDomains ? PyObject_GetAttrString(names, "name") : nullptr;
        ok = fields != nullptr || name != nullptr;
        for (int i = 0; i < count && ok; ++i) {
            PyObject* const column = series_like(series, lists[i], names,
                                                 name != nullptr ? name : PyTuple_GET_ITEM(fields, i));
            Py_DECREF(lists[i]);
            lists[i] = column;
            ok = column != nullptr;
        }
        Py_XDECREF(fields);
        Py_XDECREF(name);
    }
    Py_XDECREF(values);
    if (!ok) {
        for (PyObject* list : lists) {
            Py_XDECREF(list);
        }
        return nullptr;
    }
    if (kind == Bulk::kDomains) {
        return lists[0];
    }
    return named_tuple(constants.columns_type, lists, kFullFields, Tracking::kTracked);
}

// ---------------------------------------------------------------------------
// The module's functions on the list compiled in.

// Every function takes the same keywords.
constexpr unsigned kKeywords = kIcannOnly | kFoldCase | kTrim;

// What a function does once its arguments are read: with the list it
// judges by, its positional arguments and its options.
using Work = PyObject* (*)(const List& list, PyObject* const* args, const Options& options);

PyObject* look_up_work(const List& list, PyObject* const* args, const Options& options) {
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
    return bulk(list, "registrable_domains", args[0], options, Bulk::kDomains);
}
PyObject* look_up_many_work(const List& list, PyObject* const* args, const Options& options) {
    return bulk(list, "look_up_many", args[0], options, Bulk::kColumns);
}

// A function of the module or a method of List: its name, its work, how
// many positional arguments it takes, and whether it trims unless told not
// to (judge).
struct Function {
    const char* name;
    Work work;
    unsigned keywords = kKeywords;
    Py_ssize_t positional = 1;
    bool trims = false;
};

// Calls `function` by `list`: its arguments read one way for every entry
// point, and no C++ exception let out into the interpreter.
PyObject* call(const Function& function, const List& list, PyObject* const* args, Py_ssize_t nargs,
               PyObject* kwnames) noexcept {
    Options options = function.trims ? Options::for_judge() : Options();
    if (!parse_call(function.name, args, nargs, kwnames, function.keywords, options, function.positional)) {
        return nullptr;
    }
    try {
        return function.work(list, args, options);
    } catch (py::error_already_set& error) {
        error.restore();
    } catch (const py::builtin_exception& error) {
        error.set_error();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "an unknown C++ exception");
    }
    return nullptr;
}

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

#define NAME_OPTIONS \
    NAME_BYTES \
    "icann_only judges by the list's ICANN section alone, as if its private\n" \
    "section were empty. trim removes the Unicode White_Space characters at\n" \
    "the name's ends first, as judge and domaincheck-batch do.\n"

constexpr char kLookUpDoc[] =
    "look_up(name, /, *, icann_only=False, fold_case=False, trim=False)\n--\n\n"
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
    "look_up_full(name, /, *, icann_only=False, fold_case=False, trim=False)\n--\n\n"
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
    "registrable_domain(name, /, *, icann_only=False, fold_case=False, trim=False)\n--\n\n"
    "The registrable domain of `name` (its public suffix and one label more,\n"
    "as the trailing part of the name, of its type), or None when a label is\n"
    "empty, the name is an IP address, or the suffix is the whole name.\n\n" NAME_OPTIONS "\n"
    ">>> registrable_domain('www.example.co.uk'), registrable_domain('co.uk')\n"
    "('example.co.uk', None)\n";

constexpr char kJudgeDoc[] =
    "judge(name, /, *, icann_only=False, fold_case=False, trim=True)\n--\n\n"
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
    "with the loop in C++ and the GIL released. A Series gives Series of\n" \
    "the same index.\n"

constexpr char kRegistrableDomainsDoc[] =
    "registrable_domains(names, /, *, icann_only=False, fold_case=False, trim=False)\n--\n\n"
    "The registrable domain of each of `names`, in order: a list, with None\n"
    "where a name has none (a Series of the same index and name, for a\n"
    "Series).\n\n" BULK_RULES "\n"
    ">>> registrable_domains(['www.example.co.uk', b'co.uk'])\n"
    "['example.co.uk', None]\n";

constexpr char kLookUpManyDoc[] =
    "look_up_many(names, /, *, icann_only=False, fold_case=False, trim=False)\n--\n\n"
    "look_up_full of each of `names`, as columns: a Columns named tuple of\n"
    "eight lists (suffix, domain, section, verdict, subdomain, icann_suffix,\n"
    "icann_domain, rule), the i-th item of each being that field of the i-th\n"
    "name. With icann_only, the first five are look_up(name, icann_only=True)'s\n"
    "and rule is the rule that prevailed in the ICANN section; icann_suffix\n"
    "and icann_domain are by the ICANN section alone either way. For a\n"
    "Series, eight Series of its index, each named after its field.\n\n" BULK_RULES "\n"
    ">>> look_up_many(['www.example.co.uk', 'co.uk']).domain\n"
    "['example.co.uk', None]\n";

// ---------------------------------------------------------------------------
// Rows: the batch command's own output lines, for lines given here.

// What `domaincheck-batch -o FIELDS` (with --icann-only, --fold-case and
// --list as `options` and `list` say) writes for the lines of `lines`, each
// a record with or without its line feed: one call's bytes, formatted by
// the command's own code with the GIL released.
// The batch command's options for a call of `function` (its fields,
// --icann-only, --fold-case, --list); a ValueError for fields -o refuses.
batch::Options run_options(const char* function, const List& list, std::string_view fields,
                           const Options& options) {
    batch::Options run;
    const std::string wrong = batch::read_fields(fields, run.fields);
    if (!wrong.empty()) {
        throw py::value_error(std::string(function) + "(): " + wrong);
    }
    run.rules = options.rules;
    run.fold_case = options.fold_case;
    run.list = list;
    return run;
}

// Judges `records` (whole lines, each ending with its line feed) with the
// GIL released: the command's output lines.
py::bytes judged_rows(const batch::Options& run, std::string& records) {
    const std::size_t size = records.size();
    records.append(batch::kReadSlack, '\0');  // what a field's copy may read past the end
    std::string out;
    {
        py::gil_scoped_release unlocked;
        batch::judge_in_memory(run, std::string_view(records.data(), size), out);
    }
    return py::bytes(out);
}

// The fields of rows and rows_of_text: a str as -o takes it.
std::string_view fields_of(const char* function, PyObject* fields) {
    if (!PyUnicode_Check(fields)) {
        throw py::type_error(std::string(function) + "() fields must be str, not " +
                             (fields == Py_None ? "None" : Py_TYPE(fields)->tp_name));
    }
    Py_ssize_t size = 0;
    const char* const bytes = PyUnicode_AsUTF8AndSize(fields, &size);
    if (bytes == nullptr) {
        throw py::error_already_set();
    }
    return {bytes, static_cast<std::size_t>(size)};
}

py::bytes rows(const List& list, py::handle lines, std::string_view fields, const Options& options) {
    const batch::Options run = run_options("rows", list, fields, options);
    if (PyUnicode_Check(lines.ptr()) || PyBytes_Check(lines.ptr())) {
        throw py::type_error(std::string("rows() takes an iterable of lines, not one ") +
                             Py_TYPE(lines.ptr())->tp_name);
    }
    Source source(lines.ptr());
    if (!source) {
        throw py::error_already_set();
    }
    std::string records;
    for (Py_ssize_t item = 0;; ++item) {
        bool owned = false;
        PyObject* const object = source.next(owned);
        if (object == nullptr) {
            if (PyErr_Occurred()) {
                throw py::error_already_set();
            }
            break;
        }
        Name name;
        PyObject* owner = nullptr;
        const bool read = read_name(object, name, owner, "rows", item);
        bool whole = true;
        if (read) {
            std::string_view line = name.bytes;
            if (!line.empty() && line.back() == '\n') {
                line.remove_suffix(1);
            }
            whole = line.find('\n') == std::string_view::npos;
            if (whole) {
                records.append(line).push_back('\n');
            }
        }
        Py_XDECREF(owner);
        if (owned) {
            Py_DECREF(object);
        }
        if (!read) {
            throw py::error_already_set();
        }
        if (!whole) {
            throw py::value_error("item " + std::to_string(item) + " of rows() is more than one line");
        }
        if (item % 65536 == 65535 && PyErr_CheckSignals() != 0) {
            throw py::error_already_set();
        }
    }
    return judged_rows(run, records);
}

// rows of the lines of `text` (str or bytes), split at line feeds as the
// command splits a file: a last line without its line feed is a line too.
py::bytes rows_of_text(const List& list, py::handle text, std::string_view fields, const Options& options) {
    const batch::Options run = run_options("rows_of_text", list, fields, options);
    if (!PyUnicode_Check(text.ptr()) && !PyBytes_Check(text.ptr())) {
        throw py::type_error(std::string("rows_of_text() text must be str or bytes, not ") +
                             (text.is_none() ? "None" : Py_TYPE(text.ptr())->tp_name));
    }
    Name name;
    PyObject* owner = nullptr;
    if (!read_name(text.ptr(), name, owner, "rows_of_text() text")) {
        throw py::error_already_set();
    }
    std::string records;
    try {
        records.reserve(name.bytes.size() + 1 + batch::kReadSlack);
        records.append(name.bytes);
    } catch (...) {
        Py_XDECREF(owner);
        throw;
    }
    Py_XDECREF(owner);
    if (!records.empty() && records.back() != '\n') {
        records.push_back('\n');
    }
    return judged_rows(run, records);
}

PyObject* rows_work(const List& list, PyObject* const* args, const Options& options) {
    return rows(list, args[0], fields_of("rows", args[1]), options).release().ptr();
}
PyObject* rows_of_text_work(const List& list, PyObject* const* args, const Options& options) {
    return rows_of_text(list, args[0], fields_of("rows_of_text", args[1]), options).release().ptr();
}

constexpr char kRowsOfTextDoc[] =
    "rows_of_text(text, fields, /, *, icann_only=False, fold_case=False)\n--\n\n"
    "rows of the lines of `text` (str or bytes), split at line feeds alone: what\n"
    "`domaincheck-batch -o FIELDS FILE` writes for a FILE that holds `text`. A\n"
    "last line without its line feed is a line too. The whole text is judged\n"
    "with the GIL released, in one span.\n\n"
    ">>> rows_of_text(b'www.example.co.uk\\nco.uk', 'domain,suffix')\n"
    "b'example.co.uk\\tco.uk\\n\\tco.uk\\n'\n";

constexpr char kRowsDoc[] =
    "rows(lines, fields, /, *, icann_only=False, fold_case=False)\n--\n\n"
    "What `domaincheck-batch -o FIELDS` writes for `lines` (an iterable of str or\n"
    "bytes, each one line with or without its line feed), as bytes: one line of\n"
    "tab-separated fields for each, in order, each ending with a line feed.\n"
    "`fields` is the list -o takes ('domain,suffix,section,name'); icann_only and\n"
    "fold_case are --icann-only and --fold-case. As the command does, each name\n"
    "is judged without the white space at its ends, the name field is the line\n"
    "without the CR of a CRLF line end, and tab, line feed, CR and backslash in\n"
    "a field are written as \\t, \\n, \\r and \\\\. A str stands for its UTF-8\n"
    "bytes (surrogateescape's surrogates for the bytes they were read from).\n"
    "The lines are judged with the GIL released, in one span.\n\n"
    ">>> rows(['www.example.co.uk', 'co.uk'], 'domain,suffix')\n"
    "b'example.co.uk\\tco.uk\\n\\tco.uk\\n'\n";

// ---------------------------------------------------------------------------
// The functions, as the module's (by the list compiled in) and as List's
// methods (by that list).

constexpr Function kLookUp{"look_up", look_up_work};
constexpr Function kLookUpFull{"look_up_full", look_up_full_work};
constexpr Function kRegistrableDomain{"registrable_domain", registrable_domain_work};
constexpr Function kJudge{"judge", judge_work, kKeywords, 1, true};
constexpr Function kRegistrableDomains{"registrable_domains", registrable_domains_work};
constexpr Function kLookUpMany{"look_up_many", look_up_many_work};
// They take the lines as the batch command reads them, trimmed.
constexpr Function kRows{"rows", rows_work, kIcannOnly | kFoldCase, 2};
constexpr Function kRowsOfText{"rows_of_text", rows_of_text_work, kIcannOnly | kFoldCase, 2};

template <const Function& kFunction>
PyObject* module_function(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return call(kFunction, kBuiltinList, args, nargs, kwnames);
}

template <typename Entry>
PyCFunction as_cfunction(Entry entry) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry));
}

constexpr int kFastCall = METH_FASTCALL | METH_KEYWORDS;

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

// ---------------------------------------------------------------------------
// The List type: the list compiled in, or one loaded at run time.

// The list, and for a loaded one the text it was loaded from, which a
// pickle carries: a worker that unpickles it compiles the same list,
// whatever files it has. The list compiled in has no text; it pickles as
// List.builtin().
struct LoadedList {
    public_suffix::List list;
    std::shared_ptr<const std::string> text;
};

// The list a List instance holds. The factories alone make instances (its
// __new__ refuses), so every instance holds one.
const LoadedList* loaded_of(PyObject* self) noexcept {
    try {
        return &py::cast<const LoadedList&>(py::handle(self));
    } catch (...) {
        PyErr_SetString(PyExc_TypeError, "the method needs a public_suffix.List");
        return nullptr;
    }
}

template <const Function& kFunction>
PyObject* list_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const LoadedList* const loaded = loaded_of(self);
    return loaded == nullptr ? nullptr : call(kFunction, loaded->list, args, nargs, kwnames);
}

#define BY_THIS_LIST(function) "\n--\n\nAs public_suffix." function ", by this list (as domaincheck-batch --list judges)."

PyMethodDef list_methods[] = {
    {"look_up", as_cfunction(list_method<kLookUp>), kFastCall,
     "look_up($self, name, /, *, icann_only=False, fold_case=False, trim=False)" BY_THIS_LIST("look_up")},
    {"look_up_full", as_cfunction(list_method<kLookUpFull>), kFastCall,
     "look_up_full($self, name, /, *, icann_only=False, fold_case=False, trim=False)" BY_THIS_LIST("look_up_full")},
    {"registrable_domain", as_cfunction(list_method<kRegistrableDomain>), kFastCall,
     "registrable_domain($self, name, /, *, icann_only=False, fold_case=False, trim=False)"
     BY_THIS_LIST("registrable_domain")},
    {"judge", as_cfunction(list_method<kJudge>), kFastCall,
     "judge($self, name, /, *, icann_only=False, fold_case=False, trim=True)" BY_THIS_LIST("judge")},
    {"registrable_domains", as_cfunction(list_method<kRegistrableDomains>), kFastCall,
     "registrable_domains($self, names, /, *, icann_only=False, fold_case=False, trim=False)"
     BY_THIS_LIST("registrable_domains")},
    {"look_up_many", as_cfunction(list_method<kLookUpMany>), kFastCall,
     "look_up_many($self, names, /, *, icann_only=False, fold_case=False, trim=False)" BY_THIS_LIST("look_up_many")},
    {"rows", as_cfunction(list_method<kRows>), kFastCall,
     "rows($self, lines, fields, /, *, icann_only=False, fold_case=False)" BY_THIS_LIST("rows")},
    {"rows_of_text", as_cfunction(list_method<kRowsOfText>), kFastCall,
     "rows_of_text($self, text, fields, /, *, icann_only=False, fold_case=False)" BY_THIS_LIST("rows_of_text")},
    {nullptr, nullptr, 0, nullptr},
};

// Text from the library (a path, a name, a reason that may quote a rule's
// bytes) as a str whatever its bytes: undecodable ones become the surrogates
// os.fsdecode would make, so that the path of a file that cannot be read
// still comes back as ListError rather than as a UnicodeDecodeError.
py::str text_str(std::string_view text) {
    PyObject* const decoded = PyUnicode_DecodeFSDefaultAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    if (decoded == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(decoded);
}

[[noreturn]] void raise_list_error(const std::string& file, std::size_t line, const std::string& reason) {
    py::object exception = py::reinterpret_borrow<py::object>(constants.list_error)(
        text_str(public_suffix::list_error_message(file, line, reason)));
    exception.attr("file") = text_str(file);
    exception.attr("line") = line;
    exception.attr("reason") = text_str(reason);
    PyErr_SetObject(constants.list_error, exception.ptr());
    throw py::error_already_set();
}

// Compiling a list takes milliseconds, which other threads need not wait.
LoadedList load_text(std::string text, const std::string& name) {
    LoadedList loaded;
    {
        py::gil_scoped_release unlocked;
        loaded.list = public_suffix::List::load_text(text, name);
    }
    if (!loaded.list.loaded()) {
        const public_suffix::ListError& error = loaded.list.error();
        if (error.file.empty() && error.line == 0 && error.reason == "out of memory") {
            throw std::bad_alloc();  // a MemoryError, as Python gives for want of memory
        }
        raise_list_error(error.file, error.line, error.reason);
    }
    loaded.text = std::make_shared<const std::string>(std::move(text));
    return loaded;
}

// The file at `path`, read as List::load_file reads it (so a file too large
// is refused with the same reason), and kept for pickles.
LoadedList load_file(const std::string& path) {
    std::string text;
    std::string reason;
    bool read = false;
    {
        py::gil_scoped_release unlocked;
        read = public_suffix::read_list_file(path, text, reason);
    }
    if (!read) {
        raise_list_error(path, 0, reason);
    }
    return load_text(std::move(text), path);
}

// The text of a list given as str (UTF-8) or bytes.
std::string list_text(py::handle text) {
    if (PyUnicode_Check(text.ptr())) {
        Py_ssize_t size = 0;
        const char* bytes = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
        if (bytes == nullptr) {
            throw py::error_already_set();
        }
        return {bytes, static_cast<std::size_t>(size)};
    }
    if (PyBytes_Check(text.ptr())) {
        return {PyBytes_AS_STRING(text.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(text.ptr()))};
    }
    throw py::type_error(std::string("List.load_text() text must be str or bytes, not ")
                             .append(text.is_none() ? "None" : Py_TYPE(text.ptr())->tp_name));
}

// The name a text is loaded under, a str as a path is (in the file
// system's encoding, so that the source of a list loaded from any path
// goes through a pickle unchanged), or bytes.
std::string list_name(py::handle name) {
    PyObject* encoded = nullptr;
    if (!(PyUnicode_Check(name.ptr()) || PyBytes_Check(name.ptr())) ||
        PyUnicode_FSConverter(name.ptr(), &encoded) == 0) {
        if (!PyErr_Occurred() || PyErr_ExceptionMatches(PyExc_TypeError)) {
            PyErr_Clear();
            throw py::type_error(std::string("List.load_text() name must be str, not ")
                                     .append(name.is_none() ? "None" : Py_TYPE(name.ptr())->tp_name));
        }
        throw py::error_already_set();
    }
    std::string bytes(PyBytes_AS_STRING(encoded), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded)));
    Py_DECREF(encoded);
    return bytes;
}

// A path as str, bytes or os.PathLike, in the file system's encoding.
std::string file_path(py::handle path) {
    PyObject* encoded = nullptr;
    if (path.is_none() || PyUnicode_FSConverter(path.ptr(), &encoded) == 0) {
        if (path.is_none() || PyErr_ExceptionMatches(PyExc_TypeError)) {
            PyErr_Clear();
            throw py::type_error(std::string("List.load_file() path must be str, bytes or os.PathLike, not ")
                                     .append(path.is_none() ? "None" : Py_TYPE(path.ptr())->tp_name));
        }
        throw py::error_already_set();
    }
    std::string bytes(PyBytes_AS_STRING(encoded), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded)));
    Py_DECREF(encoded);
    return bytes;
}

// A new reference to a collections.namedtuple type made in module "public_suffix".
PyTypeObject* make_named_tuple(const char* name, py::tuple fields, const char* doc) {
    py::object type = py::module_::import("collections")
                          .attr("namedtuple")(name, fields, py::arg("module") = "public_suffix");
    type.attr("__doc__") = doc;
    return reinterpret_cast<PyTypeObject*>(type.release().ptr());
}

PyObject* interned(const char* text) {
    PyObject* const word = PyUnicode_InternFromString(text);
    if (word == nullptr) {
        throw py::error_already_set();
    }
    return word;
}

}  // namespace

PYBIND11_MODULE(_public_suffix, m) {
    m.doc() = "The lookups of the public_suffix library (see the package public_suffix).";
    m.attr("__version__") = PUBLIC_SUFFIX_MODULE_VERSION;

    const py::tuple match_fields = py::make_tuple("suffix", "domain", "section", "verdict", "subdomain");
    const py::tuple full_fields = py::make_tuple("suffix", "domain", "section", "verdict", "subdomain",
                                                 "icann_suffix", "icann_domain", "rule");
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
        "there is no suffix).");
    constants.columns_type = make_named_tuple(
        "Columns", full_fields,
        "The fields of the lookups of many names (look_up_many), one list (or Series) a\n"
        "field, in the order of the names: those of FullMatch, the first five and rule by\n"
        "the ICANN section alone with icann_only.");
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
    constants.verdicts[static_cast<int>(Verdict::kValid)] = interned("valid");
    constants.verdicts[static_cast<int>(Verdict::kSubdomain)] = interned("subdomain");
    constants.verdicts[static_cast<int>(Verdict::kInvalid)] = interned("invalid");
    constants.empty_str = PyUnicode_New(0, 0);
    constants.empty_bytes = PyBytes_FromStringAndSize(nullptr, 0);
    constants.pandas = interned("pandas");
    constants.keywords[0] = interned("icann_only");
    constants.keywords[1] = interned("fold_case");
    constants.keywords[2] = interned("trim");
    if (constants.empty_str == nullptr || constants.empty_bytes == nullptr) {
        throw py::error_already_set();
    }

    m.add_object("Match", reinterpret_cast<PyObject*>(constants.match_type));
    m.add_object("FullMatch", reinterpret_cast<PyObject*>(constants.full_match_type));
    m.add_object("Columns", reinterpret_cast<PyObject*>(constants.columns_type));
    m.add_object("ListError", constants.list_error);
    if (PyModule_AddFunctions(m.ptr(), module_functions) != 0) {
        throw py::error_already_set();
    }
    m.def("list_revision", [] { return std::string(public_suffix::list_revision()); },
          "list_revision()\n--\n\nThe revision of the list compiled in, as the list states it "
          "('2026-08-19').");

    py::class_<LoadedList> list(m, "List", R"(A public suffix list: the one compiled in, or one loaded at run time.

List.builtin() is the list compiled in, by which the module's functions
judge: its methods are theirs. List.load_file(path) and
List.load_text(text, name='<text>') load one, and raise ListError (a
ValueError) for a file that cannot be read or is not a usable list. A
loaded list is checked as strictly as the list compiled in and judges
exactly as the module's functions do with that list, as fast. A List is
read-only; any number of threads may use it at once. A loaded List
pickles as its text and name, so a worker that unpickles it judges by the
same list whatever files that machine has; List.builtin() pickles as
itself, the list compiled into the module that unpickles it.)");
    list.attr("__module__") = "public_suffix";
    // Nor by List.__new__(List) alone: that would make an instance with no
    // List inside, whose methods read memory that was never made one. The
    // factories make theirs without __new__.
    list.attr("__new__") = py::cpp_function([](py::handle, py::args, py::kwargs) -> py::object {
        throw py::type_error("a List is made by List.builtin(), List.load_file(path) or List.load_text(text)");
    });
    list.def(py::init([]() -> LoadedList {
                 throw py::type_error(
                     "a List is made by List.builtin(), List.load_file(path) or List.load_text(text)");
             }))
        .def_static(
            "builtin", [] { return py::reinterpret_borrow<py::object>(constants.builtin_list); },
            "The list compiled in, as a List (always the same object): its methods are the\n"
            "module's functions, its source is ''.")
        .def_static("load_file", [](py::handle path) { return load_file(file_path(path)); }, py::arg("path"),
                    "The list in the file at `path` (str, bytes or os.PathLike), read whole.\n"
                    "Raises ListError ('FILE:LINE: reason') when it cannot be used, as for a\n"
                    "file larger than any list (16 MiB), which is refused unread past that.")
        .def_static(
            "load_text",
            [](py::handle text, py::handle name) { return load_text(list_text(text), list_name(name)); },
            py::arg("text"), py::arg("name") = "<text>",
            "The list whose text is `text` (str or bytes); `name` stands for the file in\n"
            "errors and gives the revision when the text states none, as a file name\n"
            "does (public_suffix_list-2026-08-19.dat). Raises ListError when it cannot be used.")
        .def_property_readonly(
            "source", [](const LoadedList& self) { return text_str(self.list.source()); },
            "The path or name it was loaded from; '' for the list compiled in.")
        .def_property_readonly(
            "revision", [](const LoadedList& self) { return std::string(self.list.revision()); },
            "As a '// VERSION: ' line at the list's head states it, else the date in its file\n"
            "name, else 'unknown'.")
        .def_property_readonly(
            "rule_count", [](const LoadedList& self) { return self.list.rule_count(); },
            "Its rules, of both sections.")
        .def("__repr__",
             [](const LoadedList& self) {
                 if (self.list.is_builtin()) {
                     return py::str("<public_suffix.List compiled in, revision {}, {} rules>")
                         .format(std::string(self.list.revision()), self.list.rule_count());
                 }
                 return py::str("<public_suffix.List {!r}, revision {}, {} rules>")
                     .format(text_str(self.list.source()), std::string(self.list.revision()),
                             self.list.rule_count());
             })
        // A loaded list is pickled as the text and name it was loaded from,
        // the list compiled in as List.builtin(), for every protocol
        // (pybind11's own pickling aborts on protocols 0 and 1).
        .def("__reduce__", [](const LoadedList& self) {
            const py::module_ package = py::module_::import("public_suffix");
            if (self.list.is_builtin()) {
                return py::make_tuple(package.attr("_builtin_list"), py::tuple());
            }
            return py::make_tuple(package.attr("_list_from_text"),
                                  py::make_tuple(py::bytes(*self.text), text_str(self.list.source())));
        });
    // The lookups, as method descriptors of the same fast calls as the
    // module's functions.
    for (PyMethodDef& method : list_methods) {
        if (method.ml_name == nullptr) {
            break;
        }
        PyObject* const descriptor = PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(list.ptr()), &method);
        if (descriptor == nullptr) {
            throw py::error_already_set();
        }
        list.attr(method.ml_name) = py::reinterpret_steal<py::object>(descriptor);
    }
    constants.builtin_list = py::cast(LoadedList{public_suffix::List::builtin(), nullptr}).release().ptr();
}
