#pragma once
#include <pybind11/pybind11.h>

namespace tbm {
namespace py = pybind11;

// The text with the escapes of a Python string literal read as that literal reads them: \t is a
// tab, \\ a backslash, \x3b a semicolon, \u00e9 an e with an accent; an unknown escape and a
// trailing backslash keep their backslash, as in Python. Text typed into a separator or format
// field means what it would mean between quotes; it enters generated code only as
// string_to_code of the result, so no typed text can end the literal.
py::str typed_escapes(py::str typed);

}  // namespace tbm
