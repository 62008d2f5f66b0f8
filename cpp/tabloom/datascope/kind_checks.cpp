// Data type predicates on one column: by the kind letter of its dtype, and two-valuedness.
#include "tbm/tbm.h"

namespace {

// Answers yes-or-no questions about one pandas column and exports them to Python. Three of the
// predicates compare the one-letter kind of the column's dtype and read no values, while is_binary
// counts the values themselves. Extra keyword arguments are accepted and ignored.
std::string kind_of(py::handle series) { return tbm::to_str(series.attr("dtype").attr("kind")); }

bool is_dtype_timedelta(py::object series, py::kwargs) { return kind_of(series) == "m"; }
bool is_object(py::object series, py::kwargs) { return kind_of(series) == "O"; }
bool is_numeric(py::object series, py::kwargs) {
  std::string kind = kind_of(series);
  // Unsigned integers (kind 'u') and booleans (kind 'b') give false.
  return kind == "i" || kind == "f";
}
bool is_binary(py::object series, py::kwargs) {
  // value_counts leaves out missing values and has one entry per distinct value, so its length is
  // compared with 2.
  py::object count = series.attr("value_counts")().attr("count")();
  return count.equal(py::int_(2));
}

}  // namespace

PYBIND11_MODULE(kind_checks, m) {
  m.doc() = "Predicates on a pandas series: time spans, two values, numbers, objects.";
  m.def("is_dtype_timedelta", &is_dtype_timedelta, py::arg("series"),
        "True when the series holds time spans (dtype kind 'm').");
  m.def("is_binary", &is_binary, py::arg("series"),
        "True when the series holds exactly two distinct non-missing values.");
  m.def("is_numeric", &is_numeric, py::arg("series"),
        "True for signed integer and floating point series (dtype kind 'i' or 'f').");
  m.def("is_object", &is_object, py::arg("series"), "True for object series (dtype kind 'O').");
}
