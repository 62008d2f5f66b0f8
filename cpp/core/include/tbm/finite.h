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

// While it lives, numpy reports no floating-point trouble (an overflow, an invalid value, a
// division by zero) of this thread: for the package's own computations on data that may hold
// infinities or huge numbers, whose results say what they are (inf, NaN) and whose warnings
// would reach the user's output. numpy keeps this state per thread (and per context), so a cell
// that runs meanwhile keeps its own. Made and ended with the GIL held.
class QuietFloatErrors {
 public:
  QuietFloatErrors();
  ~QuietFloatErrors();
  QuietFloatErrors(const QuietFloatErrors&) = delete;
  QuietFloatErrors& operator=(const QuietFloatErrors&) = delete;

 private:
  py::object state_;
};

}  // namespace tbm
