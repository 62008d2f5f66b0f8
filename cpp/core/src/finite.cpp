#include "tbm/finite.h"
#include "tbm/imports.h"

#include <cmath>

namespace tbm {

py::object infinite_mask(py::handle series) {
  std::string kind = py::str(series.attr("dtype").attr("kind"));
  if (kind == "f") {
    py::object numpy = import_module("numpy");
    py::object values = series.attr("to_numpy")(py::arg("dtype") = "float64", py::arg("na_value") = numpy.attr("nan"));
    return numpy.attr("isinf")(values);
  }
  if (kind == "O") {
    py::object inf = py::float_(INFINITY);
    return series.attr("isin")(py::make_tuple(inf, -inf)).attr("to_numpy")(py::arg("dtype") = "bool");
  }
  return py::none();
}

long long infinite_count(py::handle mask) {
  if (mask.is_none()) return 0;
  return mask.attr("sum")().cast<long long>();
}

QuietFloatErrors::QuietFloatErrors() {
  py::object state = import_module("numpy").attr("errstate")(py::arg("all") = "ignore");
  state.attr("__enter__")();
  state_ = std::move(state);
}

QuietFloatErrors::~QuietFloatErrors() {
  // an error on the way out (none is known) must not leave a destructor
  try {
    py::error_scope pending;  // an exception in flight stays as it was
    state_.attr("__exit__")(py::none(), py::none(), py::none());
  } catch (...) {
  }
}

}  // namespace tbm
