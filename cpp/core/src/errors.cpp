/*
 * Raises Python exceptions from C++ and reads them back as text. The named raisers all go through
 * raise, which never returns normally: it sets Python's error and throws the C++ exception that
 * carries it.
 */
#include "tbm/errors.h"
#include "tbm/imports.h"

namespace tbm {

void raise(py::handle exc_type, const std::string& message) {
  py::object exc = exc_type(py::str(message));
  PyErr_SetObject(exc_type.ptr(), exc.ptr());
  throw py::error_already_set();
}

py::object tabloom_error_class() { return import_attr("tabloom.helper.error", "TabloomError"); }

void raise_tabloom_error(const std::string& html_message) { raise(tabloom_error_class(), html_message); }
void raise_value_error(const std::string& message) { raise(PyExc_ValueError, message); }
void raise_type_error(const std::string& message) { raise(PyExc_TypeError, message); }
void raise_key_error(const std::string& message) { raise(PyExc_KeyError, message); }
void raise_not_implemented(const std::string& message) { raise(PyExc_NotImplementedError, message); }

bool is_tabloom_error(const py::error_already_set& e) { return e.matches(tabloom_error_class()); }

std::string exception_message(py::handle exc) {
  if (py::isinstance(exc, tabloom_error_class()) && py::hasattr(exc, "message")) {
    return to_str(exc.attr("message"));
  }
  // For a KeyError with one argument, str() gives that argument's repr, so a text key keeps its
  // quotes.
  return to_str(exc);
}

}  // namespace tbm
