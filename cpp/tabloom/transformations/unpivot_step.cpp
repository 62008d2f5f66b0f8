// Reshape a wide frame into a long one: every column except the id columns is folded into
// rows of a variable / value pair.
#include "tbm/tbm.h"

#include <string>

namespace {

constexpr const char* kMod = "tabloom.transformations.unpivot_step";

void unpivot_init(py::object self, py::args args, py::kwargs kwargs) {
  py::object column = kwargs.attr("pop")("column", py::none());
  tbm::super_of(kMod, "UnpivotStep", self).attr("__init__")(*args, **kwargs);
  // label / value records: labels of any kind (5, tuples) are handed back as they are
  py::list options;
  for (auto label : self.attr("get_df")().attr("columns")) {
    py::dict option;
    option["label"] = py::str(label);
    option["value"] = label;
    options.append(option);
  }
  py::list chosen;
  if (!column.is_none()) chosen.append(column);
  self.attr("column_picker") = tbm::import_attr("tabloom.widgets", "Multiselect")(
      "options"_a = options, "placeholder"_a = "Choose column(s)", "value"_a = chosen, "focus_after_init"_a = true);
  self.attr("explanation_image") = tbm::hint_picture("wide_to_long.png");
}

void unpivot_render(py::object self) {
  py::object html = tbm::ipywidget("HTML");
  self.attr("set_title")("Unpivot / Melt wide to long format");
  self.attr("set_content")(self.attr("explanation_image"), html("Melts all columns except the id column(s)."),
                           html("<h4>Select id column(s):</h4>"), self.attr("column_picker"),
                           self.attr("rename_df_group"));
}

std::string unpivot_description(py::object self) {
  return "<b>Melt columns</b> based on the id columns " + tbm::escaped_list(self.attr("column_picker").attr("value"));
}

// melt names its two new columns "variable" and "value" and refuses a frame that has a column
// of either name: the step then takes the name with "_" appended until it is free.
std::string free_name(py::handle columns, std::string name, const std::string& taken) {
  while (name == taken || tbm::truthy(columns.attr("__contains__")(py::str(name)))) name += "_";
  return name;
}

std::string unpivot_code(py::object self) {
  py::object columns = self.attr("get_df")().attr("columns");
  std::string var_name = free_name(columns, "variable", "");
  std::string value_name = free_name(columns, "value", var_name);
  std::string names;
  if (var_name != "variable") names += ", var_name=" + tbm::string_to_code(py::str(var_name));
  if (value_name != "value") names += ", value_name=" + tbm::string_to_code(py::str(value_name));
  return std::string(tbm::DF_NEW) + " = " + tbm::DF_OLD + ".melt(id_vars=[" +
         tbm::list_to_string(self.attr("column_picker").attr("value"), true) + "]" + names + ")";
}

}  // namespace

PYBIND11_MODULE(unpivot_step, m) {
  m.doc() = "Reshape the dataframe from wide to long format.";
  tbm::PyClass("UnpivotStep", {tbm::import_attr("tabloom.helper", "Transformation")})
      .doc("Reshape the dataframe from wide to long format.")
      .def("__init__", &unpivot_init, "column: a column label to preselect as the one id column.")
      .def("render", &unpivot_render)
      .def("get_description", &unpivot_description)
      .def("get_code", &unpivot_code)
      .build(m);
}
