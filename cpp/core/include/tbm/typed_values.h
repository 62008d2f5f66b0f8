#pragma once
#include <pybind11/pybind11.h>
#include <string>

namespace tbm {
namespace py = pybind11;

// Values typed into a dialog's text field, read as the value a column of a given kind holds.
// Each reader returns None for text that is no such value; where it says why, `why` receives
// the words (HTML) that a notice adds after the typed text.

// Python's int(text), else float(text), of the text without blanks around it ("1e309" reads
// as inf, "nan" as nan); None when it reads as neither.
py::object typed_number(py::handle text);

// True for "true", False for "false", in any case and with blanks around; None otherwise.
py::object typed_truth(py::handle text);

// The text as a time span (pd.Timedelta) when pandas reads it as one that names its unit
// ("1 days", "2h", "00:30:00"). A bare number is none: pandas would count it in nanoseconds.
// With `dtype` (a column's duration type), a span finer than the column's unit (1 ns in a
// column of microseconds) is none too: pandas warns and would have to cut it.
py::object typed_time_span(py::handle text, std::string* why = nullptr, py::handle dtype = py::none());

// The text as a moment (pd.Timestamp). A number is none unless it reads as a year (2024) or a
// date in digits (20240131): pandas reads -1 as the year 1 BC. With `dtype` (a column's date
// type), a moment finer than the column's unit is none, as for time spans.
py::object typed_moment(py::handle text, std::string* why = nullptr, py::handle dtype = py::none());

}  // namespace tbm
