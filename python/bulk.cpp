// Many names a call: registrable_domains and look_up_many over any
// iterable, in chunks judged with the GIL released.
#include "module.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "ascii_fold.hpp"

namespace public_suffix_python {

namespace {

// ---------------------------------------------------------------------------
// Many names a call.

// The names judged with the GIL released at once. Alone, a chunk is small,
// so that the names, their objects and their results stay in cache between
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


// The names of one chunk, read with the GIL held and judged without it.
// The chunk holds a reference to every object it read a name from (and to
// the bytes a str with escaped surrogates gave), so the bytes stay where
// they are while the GIL is released, whatever other threads do to the
// list the names came from meanwhile: str and bytes do not change. No
// Python object is touched while the GIL is released. The domains need
// registrable_domain alone (look_up by the ICANN section alone); the
// columns take look_up_full, which gives both rule sets and the rule in
// one walk.
struct Chunk {
    std::vector<PyObject*> held;      // new references: the names' objects and owners
    std::vector<Name> names;
    std::vector<Judged> judged;
    std::vector<std::optional<std::string_view>> domains;  // for Bulk::kDomains
    std::vector<FullMatch> fulls;     // for Bulk::kColumns
    std::string folded;               // the folded copies of the names that need one, or their hosts
    Bulk kind;
    std::size_t capacity = 0;         // names it has room for

    explicit Chunk(Bulk kind) : kind(kind) { grow(kFirstChunk); }
    ~Chunk() { clear(); }

    // Room for `size` names (a vector that grew as the chunk filled would
    // move its items).
    void grow(std::size_t size) {
        held.reserve(2 * size);  // an object and an owner a name, at most
        names.reserve(size);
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

    // Takes `name`, read from its object (a new reference when `owned`,
    // an iterator's item, else borrowed) by read_name with its `owner`
    // (a new reference, or null). Within what grow() reserved: cannot
    // throw.
    void add(const Name& name, bool owned, PyObject* owner) noexcept {
        if (!owned) {
            Py_INCREF(name.object);
        }
        held.push_back(name.object);
        if (owner != nullptr) {
            held.push_back(owner);
        }
        names.push_back(name);
    }

    void clear() {
        for (PyObject* object : held) {
            Py_DECREF(object);
        }
        held.clear();
        names.clear();
        judged.clear();
        domains.clear();
        fulls.clear();
    }

    // Trims, folds or converts (with `converter`, for url and idna), and
    // looks up every name; touches no Python object, so it runs without the
    // GIL, and throws nothing: false when memory ran short.
    bool judge_all(const List& list, const Options& options, batch::HostConverter* converter) noexcept try {
        judged.resize(names.size());  // within what the constructor reserved
        for (std::size_t i = 0; i < names.size(); ++i) {
            judged[i] = {options.trim ? public_suffix::trim_white_space(names[i].bytes) : names[i].bytes, true, true};
        }
        if (converter != nullptr) {
            convert(*converter);
        } else if (options.fold_case) {
            fold();
        }
        if (kind == Bulk::kDomains) {
            domains.resize(names.size());
            for (std::size_t i = 0; i < names.size(); ++i) {
                domains[i] = !judged[i].judge             ? std::nullopt
                             : options.rules == Rules::kAll ? list.registrable_domain(judged[i].bytes)
                                                            : list.look_up(judged[i].bytes, options.rules).domain;
            }
        } else {
            fulls.resize(names.size());
            for (std::size_t i = 0; i < names.size(); ++i) {
                fulls[i] = judged[i].judge ? list.look_up_full(judged[i].bytes) : FullMatch();
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }

private:
    // The names that hold an upper-case letter, folded into `folded`.
    void fold() {
        std::size_t fold_size = 0;
        for (const Judged& name : judged) {
            if (public_suffix::ascii_fold::has_upper_case(name.bytes)) {
                fold_size += name.bytes.size();
            }
        }
        if (fold_size == 0) {
            return;
        }
        folded.resize(fold_size);
        char* at = folded.data();
        for (Judged& name : judged) {
            if (public_suffix::ascii_fold::has_upper_case(name.bytes)) {
                name.bytes = public_suffix::ascii_fold::lower_copy(name.bytes, at);
                at += name.bytes.size();
            }
        }
    }

    // Each name's host, a group of names at a time as the converter takes
    // them: one that lies within its name (most: in lower case already)
    // stays there, the others go into `folded`, whose views are made once
    // all are there, as the string may move as it grows.
    void convert(batch::HostConverter& converter) {
        constexpr std::size_t kWithin = SIZE_MAX;
        folded.clear();
        std::vector<std::size_t> starts(judged.size());
        std::string_view group[batch::HostConverter::kMostNames];
        batch::HostConverter::Outcome outcomes[batch::HostConverter::kMostNames];
        for (std::size_t first = 0; first < judged.size(); first += batch::HostConverter::kMostNames) {
            const std::size_t count = std::min(judged.size() - first, batch::HostConverter::kMostNames);
            for (std::size_t i = 0; i < count; ++i) {
                group[i] = judged[first + i].bytes;
            }
            converter.convert_all(std::span(group, count), std::span(outcomes, count));
            for (std::size_t i = 0; i < count; ++i) {
                Judged& name = judged[first + i];
                const bool within = group[i].data() >= name.bytes.data() &&
                                    group[i].data() + group[i].size() <= name.bytes.data() + name.bytes.size();
                starts[first + i] = within ? kWithin : folded.size();
                if (!within) {
                    folded.append(group[i]);
                }
                name.bytes = group[i];  // its size; where it lies is made good below
                name.judge = outcomes[i] == batch::HostConverter::Outcome::kDomain;
                name.has_host = outcomes[i] != batch::HostConverter::Outcome::kNone;
            }
        }
        for (std::size_t i = 0; i < judged.size(); ++i) {
            if (starts[i] != kWithin) {
                judged[i].bytes = std::string_view(folded.data() + starts[i], judged[i].bytes.size());
            }
        }
    }
};

// The results of one field, in the list they become: made with room for
// the names expected and filled in place (no second copy of a million
// pointers), grown past them if more come, cut to those that came. Python
// code runs while it fills (an iterator's, a signal handler, other
// threads), and a list with empty items must not reach it: the collector,
// which would show the list to gc.get_objects(), does not track it until
// it is whole. Its items are str, bytes and None, which make no cycles.
struct Column {
    PyObject* list = nullptr;  // its first `count` items set, the rest null
    Py_ssize_t count = 0;

    Column() = default;
    Column(const Column&) = delete;
    Column& operator=(const Column&) = delete;
    // Cut to its items first, so that a call stopped early (by Ctrl-C, by
    // an error) does not pass over the room made for all its names.
    ~Column() {
        if (list != nullptr) {
            Py_SET_SIZE(list, count);
            Py_DECREF(list);
        }
    }

    // Room for `size` items; false on an error.
    bool open(Py_ssize_t size) {
        list = PyList_New(size);
        if (list == nullptr) {
            return false;
        }
        PyObject_GC_UnTrack(list);
        return true;
    }

    // Takes `item`, a new reference; false when it is null (an error) or
    // the list cannot grow.
    bool add(PyObject* item) {
        if (item == nullptr) {
            return false;
        }
        if (count < PyList_GET_SIZE(list)) {
            PyList_SET_ITEM(list, count++, item);
            return true;
        }
        const int appended = PyList_Append(list, item);
        Py_DECREF(item);
        count += appended == 0;
        return appended == 0;
    }

    // The list, which the caller takes over; null on an error.
    PyObject* release() {
        const Py_ssize_t size = PyList_GET_SIZE(list);
        if (count < size && PyList_SetSlice(list, count, size, nullptr) < 0) {
            return nullptr;
        }
        PyObject* const done = list;
        list = nullptr;
        PyObject_GC_Track(done);
        return done;
    }
};

// The pandas Series type when pandas is imported (a new reference), else
// null: pandas is never imported here, so the module works without it.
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
    return series;
}

// The items of `values` (a list) as a numpy array of objects, made empty
// by numpy and filled in place: where pandas, given the list, would take
// some 70 ns an item to look at each one.
PyObject* object_array(PyObject* values) {
    PyObject* const numpy = PyImport_ImportModule("numpy");  // pandas has imported it
    if (numpy == nullptr) {
        return nullptr;
    }
    const Py_ssize_t size = PyList_GET_SIZE(values);
    PyObject* const array = PyObject_CallMethod(numpy, "empty", "ns", size, "O");
    Py_DECREF(numpy);
    if (array == nullptr) {
        return nullptr;
    }
    PyObject** const items = object_items(array);
    if (items == nullptr) {
        Py_DECREF(array);
        PyErr_SetString(PyExc_RuntimeError, "numpy.empty made no array of objects");
        return nullptr;
    }
    for (Py_ssize_t i = 0; i < size; ++i) {
        PyObject* const item = PyList_GET_ITEM(values, i);
        Py_INCREF(item);
        Py_XSETREF(items[i], item);  // what numpy put there: None, or nothing
    }
    return array;
}

// A Series of `values` (a list) with the index of `like` and the name
// `name` (borrowed), of dtype object.
PyObject* series_like(PyObject* series, PyObject* values, PyObject* like, PyObject* name) {
    PyObject* const array = object_array(values);
    if (array == nullptr) {
        return nullptr;
    }
    PyObject* const index = PyObject_GetAttrString(like, "index");
    PyObject* const keywords =
        index != nullptr ? Py_BuildValue("{sOsOsO}", "index", index, "name", name, "copy", Py_False) : nullptr;
    Py_XDECREF(index);
    PyObject* const arguments = keywords != nullptr ? PyTuple_Pack(1, array) : nullptr;
    PyObject* const result = arguments != nullptr ? PyObject_Call(series, arguments, keywords) : nullptr;
    Py_XDECREF(arguments);
    Py_XDECREF(keywords);
    Py_DECREF(array);
    return result;
}

// A DataFrame of the eight `lists`, a column a field named after it, in
// the fields' order, with the index of `like` (a Series).
PyObject* frame_like(PyObject* const* lists, PyObject* like) {
    PyObject* const pandas = PyImport_GetModule(constants.pandas);  // a Series came: it is there
    if (pandas == nullptr) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_RuntimeError, "pandas is no longer imported");
        }
        return nullptr;
    }
    PyObject* const frame = PyObject_GetAttrString(pandas, "DataFrame");
    Py_DECREF(pandas);
    PyObject* data = frame != nullptr ? PyDict_New() : nullptr;
    for (int i = 0; i < kFullFields && data != nullptr; ++i) {
        PyObject* const array = object_array(lists[i]);
        if (array == nullptr || PyDict_SetItem(data, PyTuple_GET_ITEM(constants.field_names, i), array) < 0) {
            Py_CLEAR(data);
        }
        Py_XDECREF(array);
    }
    PyObject* const index = data != nullptr ? PyObject_GetAttrString(like, "index") : nullptr;
    PyObject* const keywords =
        index != nullptr ? Py_BuildValue("{sOsssO}", "index", index, "dtype", "object", "copy", Py_False) : nullptr;
    PyObject* const arguments = keywords != nullptr ? PyTuple_Pack(1, data) : nullptr;
    PyObject* const result = arguments != nullptr ? PyObject_Call(frame, arguments, keywords) : nullptr;
    Py_XDECREF(arguments);
    Py_XDECREF(keywords);
    Py_XDECREF(index);
    Py_XDECREF(data);
    Py_XDECREF(frame);
    return result;
}

}  // namespace

PyObject** object_items(PyObject* array) {
    PyObject* const interface = PyObject_GetAttrString(array, "__array_interface__");
    if (interface == nullptr) {
        PyErr_Clear();
        return nullptr;
    }
    PyObject** items = nullptr;
    PyObject* const type = PyDict_GetItemString(interface, "typestr");      // borrowed
    PyObject* const strides = PyDict_GetItemString(interface, "strides");
    PyObject* const shape = PyDict_GetItemString(interface, "shape");
    PyObject* const data = PyDict_GetItemString(interface, "data");
    if (type != nullptr && PyUnicode_Check(type) && PyUnicode_CompareWithASCIIString(type, "|O") == 0 &&
        strides == Py_None && shape != nullptr && PyTuple_Check(shape) && PyTuple_GET_SIZE(shape) == 1 &&
        data != nullptr && PyTuple_Check(data) && PyTuple_GET_SIZE(data) == 2 &&
        PyTuple_GET_ITEM(data, 1) == Py_False) {
        items = static_cast<PyObject**>(PyLong_AsVoidPtr(PyTuple_GET_ITEM(data, 0)));
        if (items == nullptr) {
            PyErr_Clear();
        }
    }
    Py_DECREF(interface);
    return items;
}

PyObject* bulk(const List& list, const char* function, PyObject* names, const Options& options, Bulk kind) {
    if (PyUnicode_Check(names) || PyBytes_Check(names)) {
        PyErr_Format(PyExc_TypeError,
                     "%s() takes an iterable of names, not one %s (for one name, %s)", function,
                     Py_TYPE(names)->tp_name, kind == Bulk::kDomains ? "registrable_domain" : "look_up");
        return nullptr;
    }
    // A Series gives results of the same index.
    const py::object series_holder = py::reinterpret_steal<py::object>(series_type());
    PyObject* const series = series_holder.ptr();
    const int is_series = series != nullptr ? PyObject_IsInstance(names, series) : 0;
    if (is_series < 0) {
        return nullptr;
    }
    // A Series' values are read where they are, when they are an array of
    // objects; else as a list of them.
    PyObject* values = nullptr;  // that array, or list
    PyObject* const* array_items = nullptr;
    if (is_series) {
        values = PyObject_CallMethod(names, "to_numpy", nullptr);
        if (values == nullptr) {
            return nullptr;
        }
        array_items = object_items(values);
        if (array_items == nullptr) {
            Py_XDECREF(values);
            values = PyObject_CallMethod(names, "to_list", nullptr);
            if (values == nullptr) {
                return nullptr;
            }
        }
    }
    Source source = array_items != nullptr ? Source(values, array_items, PyObject_Length(values))
                                           : Source(values != nullptr ? values : names);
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
        // The call's own converter, for url and idna: the chunks are judged
        // without the GIL, so calls on other threads may run at once.
        std::unique_ptr<batch::HostConverter> converter;
        if (options.conversion != batch::Conversion::kNone) {
            converter = std::make_unique<batch::HostConverter>(options.conversion);
        }
        // A list, tuple or array has the room its items need; an
        // iterator's length hint is a hint (range(2**62) gives one): the
        // room made for it is capped, and the columns grow past it as
        // names come.
        constexpr Py_ssize_t kMostReserved = Py_ssize_t{1} << 20;
        Py_ssize_t room = source.size();
        if (room < 0) {
            room = std::min(PyObject_LengthHint(names, 0), kMostReserved);
        }
        ok = room >= 0;
        for (int i = 0; i < count && ok; ++i) {
            ok = columns[i].open(room);
        }
        Chunk chunk(kind);
        Recent recent;
        Recent subdomains;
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
                Name name;
                PyObject* owner = nullptr;
                if (PyUnicode_CheckExact(object) && PyUnicode_IS_COMPACT_ASCII(object)) {
                    read_ascii_str(object, name);  // most names, without a call
                } else if (!read_name(object, name, owner, function, item)) {
                    if (owned) {
                        Py_DECREF(object);
                    }
                    more = ok = false;
                    break;
                }
                chunk.add(name, owned, owner);
                ++item;
            }
            if (!ok || chunk.names.empty()) {
                break;
            }
            bool judged = false;
            std::chrono::steady_clock::time_point done;
            Py_BEGIN_ALLOW_THREADS
            judged = chunk.judge_all(list, options, converter.get());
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
                full_fields(name, chunk.judged[i], chunk.fulls[i], options.rules, &recent, &subdomains, items);
                // Each column takes its item; once one fails (or cannot grow,
                // which lets its own item go), the rest are let go.
                for (int c = 0; c < kFullFields; ++c) {
                    if (ok) {
                        ok = columns[c].add(items[c]);
                    } else {
                        Py_XDECREF(items[c]);
                    }
                }
            }
        }
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        ok = false;
    } catch (const std::runtime_error& error) {  // ICU could not be opened
        PyErr_SetString(PyExc_RuntimeError, error.what());
        ok = false;
    }
    PyObject* lists[kFullFields] = {};
    for (int i = 0; i < count && ok; ++i) {
        lists[i] = columns[i].release();
        ok = lists[i] != nullptr;
    }
    if (ok && values != nullptr) {
        // A Series gives the same index back: the domains as a Series of
        // its name, the columns as a DataFrame of a column a field.
        PyObject* result = nullptr;
        if (kind == Bulk::kDomains) {
            PyObject* const name = PyObject_GetAttrString(names, "name");
            result = name != nullptr ? series_like(series, lists[0], names, name) : nullptr;
            Py_XDECREF(name);
        } else {
            result = frame_like(lists, names);
        }
        for (PyObject*& list : lists) {
            Py_XDECREF(list);
            list = nullptr;
        }
        lists[0] = result;
        ok = result != nullptr;
    }
    Py_XDECREF(values);
    if (!ok) {
        for (PyObject* list : lists) {
            Py_XDECREF(list);
        }
        return nullptr;
    }
    if (kind == Bulk::kDomains || values != nullptr) {
        return lists[0];
    }
    return named_tuple(constants.columns_type, lists, kFullFields, Tracking::kTracked);
}


}  // namespace public_suffix_python
