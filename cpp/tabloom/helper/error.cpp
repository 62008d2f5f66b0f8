// TabloomError: raised with an HTML message for invalid user input; shown in a notice or
// an error modal.
#include "tbm/tbm.h"

PYBIND11_MODULE(error, m) {
  tbm::PyClass("TabloomError", {tbm::builtin("Exception")})
      .doc("Invalid user input. `message` is an HTML text shown to the user.")
      .def(
          "__init__",
          [](py::object self, py::object message, py::args args) {
            tbm::super_of("tabloom.helper.error", "TabloomError", self)
                .attr("__init__")(message, *args);
            self.attr("message") = message;
          },
          py::arg("message") = "")
      .def("__str__", [](py::object self) { return py::str(self.attr("message")); })
      .build(m);
}
