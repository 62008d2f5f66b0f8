// ColumnClone: copies one column of the frame to a new column.
#include "tbm/tbm.h"
#include "tbm/column_names.h"

namespace {

// Offers one column of the frame for copying and writes an assignment such as df["b"] = df["a"].
// Validation requires a new name that is neither blank nor already taken, and the written columns
// report which column the copy came from. The assignment changes the frame under its existing name
// and makes no new frame variable.
constexpr const char* kMod = "tabloom.transformations.column_clone";

// The options are fetched through the Python attribute `get_options`, so a subclass that overrides
// that method changes what is offered.
void clone_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "ColumnClone", self).attr("__init__")(*args, **kwargs);
  self.attr("column_to_copy") = tbm::import_attr("tabloom.widgets", "Singleselect")(
      py::arg("options") = tbm::label_options(self.attr("get_options")()), py::arg("placeholder") = "Choose column",
      py::arg("set_soft_value") = true, py::arg("width") = "xl", py::arg("focus_after_init") = true);
}

// Reads the frame keeper's current frame, whereas the name check in clone_is_valid goes through
// get_df.
py::list clone_options(py::object self) {
  return tbm::builtin("list")(self.attr("frame_keeper").attr("get_current_df")().attr("columns"));
}

void clone_render(py::object self) {
  self.attr("set_title")("Copy Column");
  self.attr("set_content")(self.attr("column_to_copy"), self.attr("new_column_name_input"));
}

bool clone_is_valid(py::object self) {
  // The blank test comes first, so an empty box gets its own message before the name is compared
  // with the frame's columns.
  if (tbm::to_str(self.attr("new_column_name_input").attr("value")).empty()) {
    tbm::raise_tabloom_error("New column name cannot be blank");
  }
  // the copy would take the place of that column
  tbm::check_column_name_free(self.attr("get_df")(), self.attr("new_column_name_input").attr("value"));
  return true;
}

// Both labels go through string_to_code, so quotes in a name cannot break the statement. As the
// new name is free after validation, pandas appends the copy as the last column.
std::string clone_code(py::object self) {
  std::string d = tbm::DF_OLD;
  return d + "[" + tbm::string_to_code(self.attr("new_column_name_input").attr("value")) + "] = " + d + "[" +
         tbm::string_to_code(self.attr("column_to_copy").attr("value")) + "]";
}

}  // namespace

PYBIND11_MODULE(column_clone, m) {
  tbm::PyClass("ColumnClone", {tbm::import_attr("tabloom.helper", "Transformation")})
      .doc("Copy a Dataframe column.")
      .def("__init__", &clone_init)
      .def("get_options", &clone_options)
      .def("render", &clone_render)
      .def("is_valid_transformation", &clone_is_valid)
      .def("get_description", [](py::object) { return "Copy a dataframe column"; })
      .def("get_code", &clone_code)
      .def("get_written_columns",
           [](py::object self) {
             py::list out;
             py::object column = self.attr("column_to_copy").attr("value");
             // The pair is (new column, source column). While no source is chosen the list stays
             // empty, so no pair carries None as its source.
             if (!column.is_none()) out.append(py::make_tuple(self.attr("new_column_name_input").attr("value"), column));
             return out;
           })
      .build(m);
}
