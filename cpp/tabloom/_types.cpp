// The type of the functions that tabloom's extension modules define.
#include "tbm/tbm.h"

PYBIND11_MODULE(_types, m) {
  m.doc() = "CyFunctionType: the type of a function defined in tabloom's compiled modules.";
  m.def("_f", []() {}, "Does nothing; defined so that its type can be taken.");
  m.attr("CyFunctionType") = py::type::of(m.attr("_f"));
}
