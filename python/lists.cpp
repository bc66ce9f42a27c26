// The List type: the list compiled in, or one loaded at run time, whose
// lookups are method descriptors of the module's own fast calls.
#include "module.hpp"

#include <memory>
#include <new>
#include <string>
#include <utility>

#include "list_file.hpp"

namespace public_suffix_python {

namespace {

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
     "look_up($self, name, /, *, icann_only=False, fold_case=False, trim=False, url=False, idna=False)" BY_THIS_LIST("look_up")},
    {"look_up_full", as_cfunction(list_method<kLookUpFull>), kFastCall,
     "look_up_full($self, name, /, *, icann_only=False, fold_case=False, trim=False, url=False, idna=False)" BY_THIS_LIST("look_up_full")},
    {"registrable_domain", as_cfunction(list_method<kRegistrableDomain>), kFastCall,
     "registrable_domain($self, name, /, *, icann_only=False, fold_case=False, trim=False, url=False, idna=False)"
     BY_THIS_LIST("registrable_domain")},
    {"judge", as_cfunction(list_method<kJudge>), kFastCall,
     "judge($self, name, /, *, icann_only=False, fold_case=False, trim=True, url=False, idna=False)" BY_THIS_LIST("judge")},
    {"registrable_domains", as_cfunction(list_method<kRegistrableDomains>), kFastCall,
     "registrable_domains($self, names, /, *, icann_only=False, fold_case=False, trim=False, url=False, idna=False)"
     BY_THIS_LIST("registrable_domains")},
    {"look_up_many", as_cfunction(list_method<kLookUpMany>), kFastCall,
     "look_up_many($self, names, /, *, icann_only=False, fold_case=False, trim=False, url=False, idna=False)" BY_THIS_LIST("look_up_many")},
    {"rows", as_cfunction(list_method<kRows>), kFastCall,
     "rows($self, lines, fields, /, *, icann_only=False, fold_case=False, url=False, idna=False)" BY_THIS_LIST("rows")},
    {"rows_of_text", as_cfunction(list_method<kRowsOfText>), kFastCall,
     "rows_of_text($self, text, fields, /, *, icann_only=False, fold_case=False, url=False, idna=False)" BY_THIS_LIST("rows_of_text")},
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

// `path` in the file system's encoding (os.fsencode's bytes); `what`, and
// the types it takes, are for the TypeError of any other type. A str that
// cannot be encoded raises what Python raises.
std::string encoded_path(py::handle path, bool path_like, const char* what) {
    const bool taken = !path.is_none() && (path_like || PyUnicode_Check(path.ptr()) || PyBytes_Check(path.ptr()));
    PyObject* encoded = nullptr;
    if (!taken || PyUnicode_FSConverter(path.ptr(), &encoded) == 0) {
        if (!taken || PyErr_ExceptionMatches(PyExc_TypeError)) {
            PyErr_Clear();
            throw py::type_error(std::string(what) + (path_like ? " must be str, bytes or os.PathLike, not "
                                                                : " must be str, not ") +
                                 (path.is_none() ? "None" : Py_TYPE(path.ptr())->tp_name));
        }
        throw py::error_already_set();
    }
    std::string bytes(PyBytes_AS_STRING(encoded), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded)));
    Py_DECREF(encoded);
    return bytes;
}

// The name a text is loaded under, a str as a path is (in the file
// system's encoding, so that the source of a list loaded from any path
// goes through a pickle unchanged), or bytes.
std::string list_name(py::handle name) {
    return encoded_path(name, false, "List.load_text() name");
}

// A path as str, bytes or os.PathLike, in the file system's encoding.
std::string file_path(py::handle path) {
    return encoded_path(path, true, "List.load_file() path");
}

}  // namespace

void add_list_type(py::module_& m) {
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

}  // namespace public_suffix_python
