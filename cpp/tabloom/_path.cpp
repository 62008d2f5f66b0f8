// The package root, under which the shipped data files lie.
#include "tbm/tbm.h"

PYBIND11_MODULE(_path, m) {
  m.doc() = "TABLOOM_LIBRARY_ROOT_PATH: the installed package root as a pathlib.Path.";
  py::object path = tbm::import_attr("pathlib", "Path")(m.attr("__file__"));
  m.attr("TABLOOM_LIBRARY_ROOT_PATH") = path.attr("resolve")().attr("parent");
}
