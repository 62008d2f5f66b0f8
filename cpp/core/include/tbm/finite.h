#pragma once
#include <pybind11/pybind11.h>

namespace tbm {
namespace py = pybind11;

// Where a pandas Series holds an infinity (+inf or -inf): a numpy array of truth values, one per
// row, false for a missing value; None when the series holds no numbers that can be infinite
// (integers, texts, dates). Floats (numpy's and the nullable Float types) are read as float64;
// an object column compares its values with both infinities.
py::object infinite_mask(py::handle series);

// The number of true values of a mask that infinite_mask gave (0 for None).
long long infinite_count(py::handle mask);

}  // namespace tbm
