#pragma once
#include <pybind11/pybind11.h>
#include <string>

namespace tbm {
namespace py = pybind11;

// Raise a Python exception of the given class with the exact message. These never return:
// they set the Python error and throw py::error_already_set, which pybind11 hands on.
[[noreturn]] void raise(py::handle exc_type, const std::string& message);
[[noreturn]] void raise_tabloom_error(const std::string& html_message);
[[noreturn]] void raise_value_error(const std::string& message);
[[noreturn]] void raise_type_error(const std::string& message);
[[noreturn]] void raise_key_error(const std::string& message);
[[noreturn]] void raise_not_implemented(const std::string& message);

// The TabloomError class (tabloom.helper.error.TabloomError).
py::object tabloom_error_class();

// True when the Python error held by e is an instance of TabloomError.
bool is_tabloom_error(const py::error_already_set& e);

// The message carried by an exception object: TabloomError's `message`, else str(exc).
std::string exception_message(py::handle exc);

}  // namespace tbm
