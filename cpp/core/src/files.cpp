/*
 * Replaces a file's content by way of a temporary file: the writer callback fills the temporary
 * path, which is then renamed over the target. A Python error before the rename leaves the old
 * content in place, removes the temporary file and reaches the caller.
 */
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
    // An existing file keeps its permission bits; a new one gets 0666 less the umask, e.g. 0644
    // for 022.
    mode = py::int_(os.attr("stat")(target).attr("st_mode")).cast<int>() & 07777;
  } else {
    int umask = os.attr("umask")(0).cast<int>();
    // os.umask reads the mask only by setting it, so the old one is put back at once.
    os.attr("umask")(umask);
    mode &= ~umask;
  }
  // the temporary file is the writer's business: an error in making it names the target
  py::tuple made;
  try {
    // The target's own directory keeps the final rename within one file system.
    made = import_attr("tempfile", "mkstemp")(
        py::arg("dir") = os_path.attr("dirname")(target),
        py::arg("prefix") = py::str(".") + py::str(os_path.attr("basename")(target)) + py::str("."),
        py::arg("suffix") = ".tmp");
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_OSError)) throw;
    py::object error = e.value();
    py::object errno_value = error.attr("errno");
    py::object message = errno_value.is_none() ? py::object(py::str(error))
                                               : os.attr("strerror")(errno_value);
    py::object renamed = py::type::of(error)(errno_value, message, target);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(renamed.ptr())), renamed.ptr());
    throw py::error_already_set();
  }
  os.attr("close")(made[0]);
  py::object temporary = made[1];
  try {
    writer(temporary);
    // mkstemp makes the file with mode 0600, so the mode is set before the target name shows it.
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
