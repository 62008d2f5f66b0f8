#pragma once

#include <pybind11/pybind11.h>

namespace tbm {
namespace py = pybind11;

// Dropdown options for column labels: one {"label": label_text(label), "value": label} record per
// label, in order. Labels of any kind (numbers, tuples of a two-level header) stay the values,
// so a tuple label is never read as a (label, value) pair.
py::list label_options(py::handle labels);

}  // namespace tbm
