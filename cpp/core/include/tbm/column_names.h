#pragma once
#include <pybind11/pybind11.h>

namespace tbm {
namespace py = pybind11;

// Refuses a new column name that a column of the frame has already: the step would overwrite
// that column (an assignment) or make two columns of one name (a rename). Raises TabloomError
// "A column named <b>name</b> exists already. Please choose another name" when `name` is among
// df's column labels.
void check_column_name_free(py::handle df, py::handle name);
[[noreturn]] void raise_column_name_taken(py::handle name);

}  // namespace tbm
