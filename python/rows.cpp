// The batch command's own output lines for lines given in Python, made
// by its own code (batch/in_memory.hpp).
#include "module.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

#include "in_memory.hpp"
#include "options.hpp"
#include "output_buffer.hpp"

namespace public_suffix_python {

namespace {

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
    run.conversion = options.conversion;
    run.list = list;
    return run;
}

// The rows of the lines of `parts` (whole lines, each ending with its line
// feed, with kReadSlack bytes after each part that a field's copy may
// read), one part after the other, as a bytes object, written into it
// where they are made: it starts with room for about what the fields make
// of such lines, and grows (by realloc, which moves a large block's pages
// rather than copying them) with the GIL taken back; at the end it is cut
// to what was written.
py::bytes judged_rows(const batch::Options& run, std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (const std::string_view part : parts) {
        size += part.size();
    }
    struct Rows {
        PyObject* bytes;   // a new reference; null once a resize failed
        std::size_t used = 0;

        bool operator()(std::string_view piece) {
            const auto room = static_cast<std::size_t>(PyBytes_GET_SIZE(bytes));
            if (piece.size() > room - used) {
                const py::gil_scoped_acquire locked;
                const std::size_t wanted = std::max(2 * room, used + piece.size());
                if (_PyBytes_Resize(&bytes, static_cast<Py_ssize_t>(wanted)) < 0) {
                    return false;  // a MemoryError, and no bytes left
                }
            }
            std::memcpy(PyBytes_AS_STRING(bytes) + used, piece.data(), piece.size());
            used += piece.size();
            return true;
        }
    } rows{PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(2 * size + (std::size_t{1} << 20)))};
    if (rows.bytes == nullptr) {
        throw py::error_already_set();
    }
    try {
        const py::gil_scoped_release unlocked;
        for (const std::string_view part : parts) {
            if (!part.empty() && rows.bytes != nullptr) {
                batch::judge_in_memory(run, part, std::ref(rows));
            }
        }
    } catch (...) {
        Py_XDECREF(rows.bytes);
        throw;
    }
    if (rows.bytes == nullptr || _PyBytes_Resize(&rows.bytes, static_cast<Py_ssize_t>(rows.used)) < 0) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::bytes>(rows.bytes);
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
        try {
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
        } catch (...) {  // want of memory: the references go first
            Py_XDECREF(owner);
            if (owned) {
                Py_DECREF(object);
            }
            throw;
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
    const std::size_t size = records.size();
    records.append(batch::kReadSlack, '\0');
    return judged_rows(run, {std::string_view(records.data(), size)});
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
    const py::object held = py::reinterpret_steal<py::object>(owner);  // the bytes of an escaped str
    // The lines that have kReadSlack bytes of the text after them are
    // judged where they are; the last ones, and a last line without its
    // line feed, from a copy with room after it.
    const std::string_view whole = name.bytes;
    const std::size_t line_end =
        whole.size() > batch::kReadSlack ? whole.rfind('\n', whole.size() - batch::kReadSlack - 1) : whole.npos;
    const std::size_t cut = line_end == whole.npos ? 0 : line_end + 1;
    std::string last(whole.substr(cut));
    if (!last.empty() && last.back() != '\n') {
        last.push_back('\n');
    }
    const std::size_t last_size = last.size();
    last.append(batch::kReadSlack, '\0');
    return judged_rows(run, {whole.substr(0, cut), std::string_view(last.data(), last_size)});
}

}  // namespace

PyObject* rows_work(const List& list, PyObject* const* args, const Options& options) {
    return rows(list, args[0], fields_of("rows", args[1]), options).release().ptr();
}
PyObject* rows_of_text_work(const List& list, PyObject* const* args, const Options& options) {
    return rows_of_text(list, args[0], fields_of("rows_of_text", args[1]), options).release().ptr();
}


}  // namespace public_suffix_python
