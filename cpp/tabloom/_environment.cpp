// Process-wide switches. Readers look them up on this module at each use, so assigning
// e.g. tabloom._environment.DEACTIVATE_ASYNC_CALLS = True takes effect at the next call.
#include "tbm/tbm.h"

PYBIND11_MODULE(_environment, m) {
  m.doc() = "Process-wide switches of tabloom; all false at import.";
  py::module_ self = py::reinterpret_borrow<py::module_>(
      py::module_::import("sys").attr("modules")[m.attr("__name__")]);
  self.attr("DEACTIVATE_ASYNC_CALLS") = false;
  self.attr("SHOW_RAW_EXCEPTIONS") = false;
  self.attr("LOG_USER_BEHAVIOR") = false;
}
