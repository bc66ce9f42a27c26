// One name a call, and the objects of a name's results: the parts of the
// name as objects of its type, the named tuples.
#include "module.hpp"

#include <memory>
#include <new>
#include <span>
#include <stdexcept>

#include "ascii_fold.hpp"

namespace public_suffix_python {

Constants constants;

// It holds no count and owns nothing, so it may live as long as the
// process.
const public_suffix::List kBuiltinList = public_suffix::List::builtin();

bool parse_call(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                unsigned allowed, Options& options, Py_ssize_t positional) {
    if (nargs != positional) {
        PyErr_Format(PyExc_TypeError, "%s() takes exactly %s positional argument%s (%zd given)", function,
                     positional == 1 ? "one" : "two", positional == 1 ? "" : "s", nargs);
        return false;
    }
    if (kwnames == nullptr) {
        return true;
    }
    bool url = false, idna = false;
    const Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* const key = PyTuple_GET_ITEM(kwnames, i);
        unsigned which = 0;
        for (unsigned k = 0; k < 5; ++k) {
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
        case kUrl: url = truth != 0; break;
        case kIdna: idna = truth != 0; break;
        default: options.trim = truth != 0; break;
        }
    }
    options.conversion = url ? batch::Conversion::kUrl : idna ? batch::Conversion::kIdna : batch::Conversion::kNone;
    if (options.conversion != batch::Conversion::kNone && !batch::kCanConvertHosts) {
        PyErr_Format(PyExc_NotImplementedError, "%s(): url and idna need ICU, which this build of the module lacks",
                     function);
        return false;
    }
    return true;
}

bool read_name(PyObject* object, Name& name, PyObject*& owner, const char* what, Py_ssize_t item) {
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

// The converter of single calls, one for each conversion, made when first
// asked for: the GIL keeps two calls from using it at once.
batch::HostConverter& single_converter(batch::Conversion conversion) {
    static std::unique_ptr<batch::HostConverter> converters[3];
    std::unique_ptr<batch::HostConverter>& converter = converters[static_cast<int>(conversion)];
    if (!converter) {
        converter = std::make_unique<batch::HostConverter>(conversion);
    }
    return *converter;
}

Judged prepared(std::string_view bytes, const Options& options, std::string& buffer) {
    if (options.trim) {
        bytes = public_suffix::trim_white_space(bytes);
    }
    if (options.conversion != batch::Conversion::kNone) {
        batch::HostConverter::Outcome outcome;
        single_converter(options.conversion).convert_all(std::span(&bytes, 1), std::span(&outcome, 1));
        buffer.assign(bytes);
        return {buffer, outcome == batch::HostConverter::Outcome::kDomain,
                outcome != batch::HostConverter::Outcome::kNone};
    }
    if (options.fold_case && public_suffix::ascii_fold::has_upper_case(bytes)) {
        buffer.resize(bytes.size());
        bytes = public_suffix::ascii_fold::lower_copy(bytes, buffer.data());
    }
    return {bytes, true, true};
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
// `recent` (suffixes, domains, rules) and `subdomains` are the bulk call's
// tables of the values it has made, else null.
void full_fields(const Name& name, const Judged& judged, const FullMatch& full, Rules rules, Recent* recent,
                 Recent* subdomains, PyObject* (&items)[kFullFields]) {
    const bool icann_only = rules == Rules::kIcannOnly;
    const Match& match = icann_only ? full.icann : full.all;
    items[0] = recent_part(name, match.suffix, recent);
    items[1] = optional_part(name, match.domain);
    items[2] = section_object(match.section);
    items[3] = verdict_object(match.verdict);
    // The labels left of the domain repeat too (www, mail, api), though
    // less than suffixes, whose entries they have their own not to take.
    items[4] = recent_part(name, subdomain_of(judged.bytes, match), subdomains);
    items[5] = shared_part(name, full.icann.suffix, match.suffix, items[0], recent);
    // An ICANN domain other than the domain is that of a private suffix
    // (github.io, blogspot.com), which repeats as suffixes do.
    items[6] = shared_part(name, full.icann.domain, match.domain, items[1], recent);
    items[7] = rule_object(name, match.suffix, icann_only ? full.icann_rule : full.rule, items[0], recent);
    items[8] = judged.has_host ? part_object(name, judged.bytes) : Py_NewRef(Py_None);
}

PyObject* full_match_object(const Name& name, const Judged& judged, const FullMatch& full, Rules rules) {
    PyObject* items[kFullFields];
    full_fields(name, judged, full, rules, nullptr, nullptr, items);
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
    } catch (const std::runtime_error& error) {  // ICU could not be opened
        PyErr_SetString(PyExc_RuntimeError, error.what());
    }
    Py_XDECREF(owner);
    return result;
}

PyObject* look_up_one(const List& list, PyObject* object, const Options& options) {
    return with_name(object, "look_up() argument", [&](const Name& name) {
        std::string buffer;
        const Judged judged = prepared(name.bytes, options, buffer);
        const Match match = judged.judge ? list.look_up(judged.bytes, options.rules) : Match();
        return match_object(name, judged.bytes, match);
    });
}

PyObject* look_up_full_one(const List& list, PyObject* object, const Options& options) {
    return with_name(object, "look_up_full() argument", [&](const Name& name) {
        std::string buffer;
        const Judged judged = prepared(name.bytes, options, buffer);
        const FullMatch full = judged.judge ? list.look_up_full(judged.bytes) : FullMatch();
        return full_match_object(name, judged, full, options.rules);
    });
}

PyObject* registrable_domain_one(const List& list, PyObject* object, const Options& options) {
    return with_name(object, "registrable_domain() argument", [&](const Name& name) {
        std::string buffer;
        const Judged judged = prepared(name.bytes, options, buffer);
        if (!judged.judge) {
            Py_RETURN_NONE;
        }
        return optional_part(name, options.rules == Rules::kAll ? list.registrable_domain(judged.bytes)
                                                                : list.look_up(judged.bytes, options.rules).domain);
    });
}

// Trims unless told not to (Options::for_judge), as the command judges its
// argument.
PyObject* judge_one(const List& list, PyObject* object, const Options& options) {
    return with_name(object, "judge() argument", [&](const Name& name) {
        std::string buffer;
        const Judged judged = prepared(name.bytes, options, buffer);
        return verdict_object(judged.judge ? list.look_up(judged.bytes, options.rules).verdict : Verdict::kInvalid);
    });
}


}  // namespace public_suffix_python
