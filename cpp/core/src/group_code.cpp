// Keywords of generated group-by code.
#include "tbm/group_code.h"

#include "tbm/imports.h"
#include "tbm/objects.h"

namespace tbm {

std::string groupby_keywords(py::handle df, py::handle keys) {
  try {
    py::object columns = df.attr("columns");
    py::object categories = import_attr("pandas", "CategoricalDtype");
    py::object series = import_attr("pandas", "Series");
    py::object dtypes = df.attr("dtypes");
    for (auto key : keys) {
      if (!truthy(columns.attr("__contains__")(key))) continue;
      py::object found = dtypes[key];
      // a label that two columns share gives the data types of both
      py::list kinds;
      if (py::isinstance(found, series)) {
        kinds = builtin("list")(found);
      } else {
        kinds.append(found);
      }
      for (auto kind : kinds) {
        if (py::isinstance(kind, categories)) return ", observed=True";
      }
    }
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
  }
  return "";
}

}  // namespace tbm
