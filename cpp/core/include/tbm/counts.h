#pragma once
#include <pybind11/pybind11.h>
#include <string>

namespace tbm {
namespace py = pybind11;

// A count and its noun, the number with a comma between groups of three digits:
// count_of(1, "row", "rows") is "1 row", count_of(1234, "row", "rows") is "1,234 rows".
std::string count_of(py::handle number, const char* one, const char* many);

}  // namespace tbm
