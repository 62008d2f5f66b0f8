#include "tbm/files.h"

#include "tbm/imports.h"
#include "tbm/objects.h"

namespace tbm {

void write_replacing(py::handle path, py::handle writer) {
  py::module_ os = import_module("os");
  py::object os_path = os.attr("path");
  py::object target = os_path.attr("abspath")(path);
  int mode = 0666;
  if (truthy(os_path.attr("exists")(target))) {
    mode = py::int_(os.attr("stat")(target).attr("st_mode")).cast<int>() & 07777;
  } else {
    int umask = os.attr("umask")(0).cast<int>();
    os.attr("umask")(umask);
    mode &= ~umask;
  }
  py::tuple made = import_attr("tempfile", "mkstemp")(
      py::arg("dir") = os_path.attr("dirname")(target),
      py::arg("prefix") = py::str(".") + py::str(os_path.attr("basename")(target)) + py::str("."),
      py::arg("suffix") = ".tmp");
  os.attr("close")(made[0]);
  py::object temporary = made[1];
  try {
    writer(temporary);
    os.attr("chmod")(temporary, mode);
    os.attr("replace")(temporary, target);
  } catch (py::error_already_set&) {
    try {
      os.attr("remove")(temporary);
    } catch (py::error_already_set&) {
    }
    throw;
  }
}

}  // namespace tbm
