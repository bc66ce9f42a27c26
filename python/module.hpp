// What the files of the extension _public_suffix share, by job:
// names.cpp, one name a call and the objects a name's results are made of;
// bulk.cpp, many names a call; rows.cpp, the batch command's own lines;
// lists.cpp, the List type; module.cpp, the module and its functions, whose
// arguments every entry point reads one way.
#ifndef PUBLIC_SUFFIX_PYTHON_MODULE_HPP
#define PUBLIC_SUFFIX_PYTHON_MODULE_HPP

#define PY_SSIZE_T_CLEAN
#include <pybind11/pybind11.h>

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "hosts.hpp"
#include "options.hpp"
#include "public_suffix/public_suffix.hpp"

namespace py = pybind11;

// The extension exports its entry point alone (exports.map): these names
// stay inside it.
namespace public_suffix_python {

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
    PyObject* field_names = nullptr;          // their eight fields' names, a tuple of str
    PyObject* builtin_list = nullptr;         // List.builtin(), one object for every call
    PyObject* list_error = nullptr;           // public_suffix.ListError(ValueError)
    PyObject* icann = nullptr;
    PyObject* private_ = nullptr;
    PyObject* verdicts[3] = {};            // by Verdict
    PyObject* empty_str = nullptr;
    PyObject* empty_bytes = nullptr;
    PyObject* pandas = nullptr;            // "pandas", to find it in sys.modules
    PyObject* keywords[5] = {};            // icann_only, fold_case, trim, url, idna
};
extern Constants constants;  // set once, when the module is imported

constexpr int kMatchFields = 5;  // suffix, domain, section, verdict, subdomain
// Those, icann_suffix, icann_domain, rule, host (FullMatch and Columns).
constexpr int kFullFields = 9;

// The list the module's functions judge by. It holds no count and owns
// nothing, so it may live as long as the process.
extern const public_suffix::List kBuiltinList;

// ---------------------------------------------------------------------------
// Options.

struct Options {
    Rules rules = Rules::kAll;
    bool fold_case = false;
    bool trim = false;
    // url=True: each name is a URL, whose host is judged; idna=True: each
    // name goes through the host parser first. Given both, url counts.
    batch::Conversion conversion = batch::Conversion::kNone;

    // judge's: trim=True unless told otherwise.
    static Options for_judge() {
        Options options;
        options.trim = true;
        return options;
    }
};

enum Keyword : unsigned { kIcannOnly = 1, kFoldCase = 2, kTrim = 4, kUrl = 8, kIdna = 16 };

// Every function takes the same keywords.
inline constexpr unsigned kKeywords = kIcannOnly | kFoldCase | kTrim | kUrl | kIdna;

// Reads the keywords of a vectorcall that `allowed` names, and checks that
// it has `positional` arguments before them; a keyword that is not allowed,
// or a positional argument too many or too few, is a TypeError naming the
// function.
bool parse_call(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                unsigned allowed, Options& options, Py_ssize_t positional = 1);

// ---------------------------------------------------------------------------
// Names, and the objects made of them (names.cpp).

// One name as the lookups see it.
struct Name {
    std::string_view bytes;     // the str's UTF-8 (or the bytes escaped surrogates stand for), or the bytes
    PyObject* object = nullptr; // the str or bytes given (borrowed)
    bool is_str = false;
    bool ascii = false;         // a str of ASCII alone: its results are too
    bool exact = false;         // of type str or bytes itself, not a subclass

    // The object given, to stand for the whole name unchanged: null when
    // it is not of type str or bytes itself.
    PyObject* whole() const { return exact ? object : nullptr; }
};

// read_name of a str of type str itself that is ASCII alone (most names):
// the characters are the UTF-8, right after the header.
inline void read_ascii_str(PyObject* object, Name& name) {
    name.object = object;
    name.bytes = {static_cast<const char*>(PyUnicode_DATA(object)),
                  static_cast<std::size_t>(PyUnicode_GET_LENGTH(object))};
    name.is_str = name.ascii = name.exact = true;
}

// Sets `name` from `object`; on a str that needs surrogateescape, `owner`
// gets the bytes object that holds its bytes (a new reference). Anything but
// a str or bytes is a TypeError, which `what` names ("look_up() argument",
// "item 3 of registrable_domains()").
bool read_name(PyObject* object, Name& name, PyObject*& owner, const char* what, Py_ssize_t item = -1);

// `part`, a run of bytes of `name` (or of its folded copy), as an object of
// the name's type; the whole name unfolded is the object given.
PyObject* part_object(const Name& name, std::string_view part);
PyObject* optional_part(const Name& name, const std::optional<std::string_view>& part);
PyObject* section_object(Section section);
PyObject* verdict_object(Verdict verdict);

// What lies left of the domain in `judged`, without the dot between: "www"
// of "www.example.co.uk", "" for the domain itself; nothing without one.
std::optional<std::string_view> subdomain_of(std::string_view judged, const Match& match);

// What a result may hold, for the garbage collector: Match and FullMatch
// hold str, bytes and None alone, which can make no cycle, so they need not
// be tracked (nor make a million results trigger collections); Columns
// holds lists, which a caller may fill with anything.
enum class Tracking { kUntracked, kTracked };

// A named tuple of `type` holding `items` (new references, some perhaps
// null after a failure, which then fails the whole).
PyObject* named_tuple(PyTypeObject* type, PyObject* const* items, int count, Tracking tracking);

bool is_ascii(std::string_view bytes);
// ASCII bytes as a new str.
PyObject* ascii_str(std::string_view bytes);

// The suffixes and rules a bulk call has made, by their bytes: a column of
// a million suffixes holds far fewer values, which need not be a million
// objects, nor the memory they take and give back. Equal str (or bytes)
// objects stand for each other, so a row may share another's. A value not
// held (one seen once, or whose entry another took) is made as it would be
// without. It holds no references, so that a value whose entry another
// takes is not touched (it has gone cold by then): every value it gives
// must stay alive as long as the Recent is used, as the call's columns
// keep them until its end (a column that fails stops the call).
class Recent {
public:
    Recent() = default;
    Recent(const Recent&) = delete;
    Recent& operator=(const Recent&) = delete;

    // A new reference to `bytes` as a str (they are ASCII then) or as
    // bytes; null after a failure.
    PyObject* get(std::string_view bytes, bool is_str) {
        if (bytes.size() > kLongest) {
            return make(bytes, is_str);
        }
        const Key key(bytes, is_str);
        Entry& entry = entries_[key.place()];
        // The entry's key says whether it holds these bytes, without a look
        // at its object (which a value seldom seen has let go cold): up to
        // sixteen bytes, wholly; longer ones, their object's bytes too.
        if (entry.object != nullptr && entry.key == key &&
            (bytes.size() <= 16 || std::memcmp(data_of(entry.object, is_str), bytes.data(), bytes.size()) == 0)) {
            Py_INCREF(entry.object);
            return entry.object;
        }
        PyObject* const made = make(bytes, is_str);
        if (made != nullptr) {
            entry = {made, key};
        }
        return made;
    }

private:
    static constexpr std::size_t kEntries = 1024;  // a power of two
    static constexpr std::size_t kLongest = 64;    // longer ones seldom repeat

    // A value's first and last eight bytes (or fewer), its size and type.
    struct Key {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        std::uint32_t size = 0;
        std::uint32_t is_str = 0;

        Key() = default;
        Key(std::string_view bytes, bool str) : size(static_cast<std::uint32_t>(bytes.size())), is_str(str) {
            const char* const data = bytes.data();
            if (size >= 8) {
                std::memcpy(&first, data, 8);
                std::memcpy(&last, data + size - 8, 8);
            } else {
                std::memcpy(&first, data, size);
            }
        }

        bool operator==(const Key&) const = default;

        // Its entry, by a hash of it.
        std::size_t place() const {
            const std::uint64_t mixed = (first * 0x9E3779B97F4A7C15u) ^ ((last + size) * 0xC2B2AE3D27D4EB4Fu);
            return ((mixed >> 40) ^ is_str) & (kEntries - 1);
        }
    };

    struct Entry {
        PyObject* object = nullptr;  // an ASCII str or a bytes object, borrowed
        Key key;                     // of its bytes
    };

    static PyObject* make(std::string_view bytes, bool is_str) {
        return is_str ? ascii_str(bytes)
                      : PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
    }

    static const void* data_of(PyObject* object, bool is_str) {
        return is_str ? static_cast<const void*>(PyUnicode_1BYTE_DATA(object)) : PyBytes_AS_STRING(object);
    }

    Entry entries_[kEntries];
};

// The eight fields of FullMatch and Columns, as new references (some null
// after a failure) in `items`. The first five and the rule are by the rules
// `rules` chooses; icann_suffix and icann_domain by the ICANN section alone.
// `recent` (for suffixes, domains and rules) and `subdomains` are the bulk
// call's, else null.
// A name as the lookup is to see it: trimmed when asked, then folded, or
// converted (url, idna) into `buffer`. No judging (judge false) when the
// conversion gave no domain: an IP address, or no host at all (has_host
// false, and the host field None).
struct Judged {
    std::string_view bytes;
    bool judge = true;
    bool has_host = true;
};
Judged prepared(std::string_view bytes, const Options& options, std::string& buffer);

void full_fields(const Name& name, const Judged& judged, const FullMatch& full, Rules rules, Recent* recent,
                 Recent* subdomains, PyObject* (&items)[kFullFields]);

// The work of each one-name function once its arguments are read.
PyObject* look_up_one(const List& list, PyObject* object, const Options& options);
PyObject* look_up_full_one(const List& list, PyObject* object, const Options& options);
PyObject* registrable_domain_one(const List& list, PyObject* object, const Options& options);
PyObject* judge_one(const List& list, PyObject* object, const Options& options);

// ---------------------------------------------------------------------------
// Many names a call (bulk.cpp).

// What the bulk forms give: the domain alone, or every field in columns.
enum class Bulk { kDomains, kColumns };

// registrable_domains (kDomains) or look_up_many (kColumns) of `names`, an
// iterable, as `function` is called; null with an exception set.
PyObject* bulk(const List& list, const char* function, PyObject* names, const Options& options, Bulk kind);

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
    // The `size` items at `items` of `array`, a numpy array of objects
    // (object_items), which it holds.
    Source(PyObject* array, PyObject* const* items, Py_ssize_t size)
        : array_(array), array_items_(items), array_size_(size) {
        Py_INCREF(array);
    }
    ~Source() {
        Py_XDECREF(sequence_);
        Py_XDECREF(iterator_);
        Py_XDECREF(array_);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    explicit operator bool() const { return sequence_ != nullptr || iterator_ != nullptr || array_ != nullptr; }

    // The next item, or null at the end (with an exception set when the
    // iterator raised one): an iterator's is a new reference (`owned`), a
    // list's or tuple's is borrowed, alive while the sequence holds it.
    PyObject* next(bool& owned) {
        owned = iterator_ != nullptr;
        if (array_ != nullptr) {
            if (index_ >= array_size_) {
                return nullptr;
            }
            PyObject* const item = array_items_[index_++];
            return item != nullptr ? item : Py_None;  // an empty slot holds None to Python
        }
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

    // How many items a list, tuple or array holds now; -1 for an iterator.
    Py_ssize_t size() const {
        return array_ != nullptr ? array_size_ : sequence_ != nullptr ? Py_SIZE(sequence_) : -1;
    }

private:
    static constexpr Py_ssize_t kAhead = 8;

    PyObject* sequence_ = nullptr;
    PyObject* iterator_ = nullptr;
    PyObject* array_ = nullptr;
    PyObject* const* array_items_ = nullptr;
    Py_ssize_t array_size_ = 0;
    Py_ssize_t index_ = 0;
};

// The address of the items of `array`, a one-dimensional numpy array of
// objects laid out one after the other, by its array interface; null
// (without an exception) for any other array.
PyObject** object_items(PyObject* array);

// ---------------------------------------------------------------------------
// The functions, and the methods of List (module.cpp, rows.cpp).

// What a function does once its arguments are read: with the list it
// judges by, its positional arguments and its options.
using Work = PyObject* (*)(const List& list, PyObject* const* args, const Options& options);

PyObject* look_up_work(const List& list, PyObject* const* args, const Options& options);
PyObject* look_up_full_work(const List& list, PyObject* const* args, const Options& options);
PyObject* registrable_domain_work(const List& list, PyObject* const* args, const Options& options);
PyObject* judge_work(const List& list, PyObject* const* args, const Options& options);
PyObject* registrable_domains_work(const List& list, PyObject* const* args, const Options& options);
PyObject* look_up_many_work(const List& list, PyObject* const* args, const Options& options);
PyObject* rows_work(const List& list, PyObject* const* args, const Options& options);
PyObject* rows_of_text_work(const List& list, PyObject* const* args, const Options& options);

// A function of the module or a method of List: its name, its work, the
// keywords it takes, how many positional arguments, and whether it trims
// unless told not to (judge).
struct Function {
    const char* name;
    Work work;
    unsigned keywords = kKeywords;
    Py_ssize_t positional = 1;
    bool trims = false;
};

inline constexpr Function kLookUp{"look_up", look_up_work};
inline constexpr Function kLookUpFull{"look_up_full", look_up_full_work};
inline constexpr Function kRegistrableDomain{"registrable_domain", registrable_domain_work};
inline constexpr Function kJudge{"judge", judge_work, kKeywords, 1, true};
inline constexpr Function kRegistrableDomains{"registrable_domains", registrable_domains_work};
inline constexpr Function kLookUpMany{"look_up_many", look_up_many_work};
// They take the lines as the batch command reads them, trimmed.
inline constexpr Function kRows{"rows", rows_work, kIcannOnly | kFoldCase | kUrl | kIdna, 2};
inline constexpr Function kRowsOfText{"rows_of_text", rows_of_text_work, kIcannOnly | kFoldCase | kUrl | kIdna, 2};

// Calls `function` by `list`: its arguments read one way for every entry
// point, and no C++ exception let out into the interpreter.
PyObject* call(const Function& function, const List& list, PyObject* const* args, Py_ssize_t nargs,
               PyObject* kwnames) noexcept;

template <typename Entry>
PyCFunction as_cfunction(Entry entry) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry));
}

inline constexpr int kFastCall = METH_FASTCALL | METH_KEYWORDS;

// ---------------------------------------------------------------------------
// The List type (lists.cpp).

// Adds the type List to `module`, and sets constants.builtin_list.
void add_list_type(py::module_& module);

}  // namespace public_suffix_python

#endif
