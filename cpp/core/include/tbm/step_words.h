#pragma once
#include <pybind11/pybind11.h>
#include <string>

namespace tbm {
namespace py = pybind11;

// What pandas and numpy raise or warn about on ordinary input, said in words: which column,
// what it holds, what the step needs, and how to go on. `viewable` is the step (or view) whose
// code failed; the columns are those its `get_used_columns()` names, looked up in `get_df()`.

// The notice's HTML for an exception of a known family in a step's code (a viewable with
// `get_used_columns`), "" for one of no known family or of another viewable.
std::string exception_words(py::handle viewable, py::handle exc);

// The notice of an exception that no family knows, still in words: what the step tried (its
// description), on which of its columns, then the exception's own text (never its class).
std::string framed_exception_words(py::handle viewable, py::handle exc);

// The refusal of values of another length than the frame's rows: `values` values for `rows`
// rows, naming the step's formula and its new column where it has them.
std::string values_length_words(py::handle viewable, py::handle values, py::handle rows);

// The HTML of one warning (a warnings.WarningMessage) that the step's code gave.
std::string warning_words(py::handle viewable, py::handle warning);

}  // namespace tbm
