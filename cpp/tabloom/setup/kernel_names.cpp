// The notebook's user namespace.
#include "tbm/tbm.h"

namespace {

// Returns the live namespace dictionary, not a copy: the shell's `user_ns`, or that of `__main__`
// when get_ipython() gives None.
py::dict get_kernel_names() {
  py::object ip = tbm::import_attr("IPython", "get_ipython")();
  if (!ip.is_none()) return ip.attr("user_ns");
  return tbm::import_module("__main__").attr("__dict__");
}

}  // namespace

PYBIND11_MODULE(kernel_names, m) {
  m.def("get_kernel_names", &get_kernel_names,
        "The user namespace of the running IPython kernel (the __main__ namespace outside IPython).");
}
