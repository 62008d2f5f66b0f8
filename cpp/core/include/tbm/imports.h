#pragma once
#include <pybind11/pybind11.h>
#include <string>

namespace tbm {
namespace py = pybind11;

// import_module("ipywidgets") / import_attr("ipywidgets", "VBox").
py::module_ import_module(const char* name);
py::object import_attr(const char* module, const char* attr);

// A class or function defined by the package, looked up at call time (classes are never
// held in C++ statics: their lifetime belongs to the interpreter).
inline py::object pkg(const char* module, const char* attr) { return import_attr(module, attr); }

// builtins.<name>
py::object builtin(const char* name);

// self.<method> as a bound method: the form in which callbacks are registered.
inline py::object bound(py::handle self, const char* method) { return self.attr(method); }

// functools.partial(fn, *args): for callbacks that need extra arguments.
template <typename... Args>
py::object partial(py::handle fn, Args&&... args) {
  return import_attr("functools", "partial")(fn, std::forward<Args>(args)...);
}

// weakref.ref(obj)
py::object weakref(py::handle obj);

// True when obj is an instance of module.attr.
bool isinstance_of(py::handle obj, const char* module, const char* attr);

// The major release of the pandas in use (2 or 3), read from pandas.__version__; 0 when the
// version does not start with a number.
int pandas_major();

// Whether pandas copies on write: always from pandas 3 on, with pandas 2 when the option
// mode.copy_on_write is set. Under it a frame's data that another object shares is never
// written in place: a write copies it first.
bool copy_on_write();

// Python's "{:,}".format(n) and str(x).
std::string thousands(py::handle number);
std::string to_str(py::handle obj);
std::string to_repr(py::handle obj);

}  // namespace tbm
