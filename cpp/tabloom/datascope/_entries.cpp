// The exploration entries of the package root (tbm.plot, tbm.glimpse, ...): resolved on first
// use from the exploration module, which `import tabloom` does not load. An entry whose view
// is not bound in the exploration module is no attribute of the package.
#include "tbm/tbm.h"

namespace {

const char* const kEntries[] = {"plot",    "bivariate_plot", "over_time",    "glimpse",
                                "columns", "patterns",       "correlations", "predictors"};

py::object package_getattr(const std::string& name) {
  for (const char* entry : kEntries) {
    if (name != entry) continue;
    py::module_ views = py::module_::import("tabloom.datascope.__modules__");
    if (py::hasattr(views, entry)) return views.attr(entry);
    break;
  }
  tbm::raise(PyExc_AttributeError, "module 'tabloom' has no attribute '" + name + "'");
}

}  // namespace

PYBIND11_MODULE(_entries, m) {
  m.doc() = "The exploration entries of the package root, resolved on first use.";
  m.def("__getattr__", &package_getattr, py::arg("name"),
        "tabloom.<entry>: the exploration module's view of that name.");
  py::list entries;
  for (const char* entry : kEntries) entries.append(entry);
  m.attr("ENTRIES") = py::tuple(entries);
}
