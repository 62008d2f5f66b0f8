// BlankRowRemoval: drops the rows with a missing value in any column or in chosen columns.
//
// The entry that stands for every column has an option value of its own, so a column that
// happens to be labelled "[All columns]" is still a column.
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.transformations.blank_row_removal";

// The lookup runs on each call and fetches the object bound when the module loads; the identity
// test in chooses_all_columns depends on getting that same object back.
py::object all_columns_value() { return tbm::import_attr(kMod, "_ALL_COLUMNS_VALUE"); }

bool chooses_all_columns(py::handle value) {
  py::object all = all_columns_value();
  for (auto item : value) {
    // Identity, not equality: a column label can be an arbitrary Python object, and == would run
    // that object's own comparison code.
    if (item.is(all)) return true;
  }
  return false;
}

void removal_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "BlankRowRemoval", self).attr("__init__")(*args, **kwargs);
  py::list options;
  py::dict all;
  all["label"] = tbm::import_attr(kMod, "ALL_COLUMNS_DESCRIPTOR");
  all["value"] = all_columns_value();
  options.append(all);
  for (auto option : tbm::label_options(self.attr("get_df")().attr("columns"))) options.append(option);
  py::list value;
  // The entry for all columns is preselected, so a step left as it is drops rows with a missing
  // value in any column.
  value.append(all_columns_value());
  self.attr("column_selectize") = tbm::import_attr("tabloom.widgets", "Multiselect")(
      py::arg("options") = options, py::arg("placeholder") = "Choose column(s)", py::arg("value") = value,
      py::arg("focus_after_init") = true, py::arg("width") = "lg");
}

void removal_render(py::object self) {
  self.attr("set_title")("Drop missing values");
  self.attr("set_content")(tbm::ipywidget("HTML")("Drop rows with any missing value in"),
                           self.attr("column_selectize"), self.attr("rename_df_group"));
}

bool drop_in_all(py::object self) {
  py::object value = self.attr("column_selectize").attr("value");
  // An empty selection counts as all columns, because it leaves no column to name in a subset.
  return chooses_all_columns(value) || py::len(value) == 0;
}

std::string removal_description(py::object self) {
  py::object value = self.attr("column_selectize").attr("value");
  std::string where = chooses_all_columns(value) ? tbm::to_str(tbm::import_attr(kMod, "ALL_COLUMNS_DESCRIPTOR"))
                                                 : tbm::html_escape(tbm::to_str(tbm::builtin("list")(value)));
  return "<b>Drop missing values</b> in " + where;
}

std::string removal_code(py::object self) {
  py::object value = self.attr("column_selectize").attr("value");
  std::string arguments;
  // Chosen columns give .dropna(subset=...); otherwise the call is a plain .dropna(), which pandas
  // applies to all columns.
  if (!tbm::truthy(self.attr("_drop_na_in_all_columns")())) {
    arguments = "subset=" + tbm::list_code(value);
  }
  return std::string(tbm::DF_NEW) + " = " + tbm::DF_OLD + ".dropna(" + arguments + ")";
}

py::dict removal_metainfos(py::object self) {
  py::dict out;
  // This is the raw length of the selection, so the entry for all columns counts as one: the
  // default selection reports 1 with the flag true, an empty selection 0 with the flag true.
  out["drop_na_columns_count"] = py::len(self.attr("column_selectize").attr("value"));
  out["drop_na_in_all_columns"] = py::bool_(tbm::truthy(self.attr("_drop_na_in_all_columns")()));
  return out;
}

}  // namespace

PYBIND11_MODULE(blank_row_removal, m) {
  m.attr("ALL_COLUMNS_DESCRIPTOR") = "[All columns]";
  // A bare object() equals nothing but itself, so it cannot be mistaken for a text label.
  m.attr("_ALL_COLUMNS_VALUE") = tbm::builtin("object")();
  tbm::PyClass("BlankRowRemoval", {tbm::import_attr("tabloom.helper", "Transformation")})
      .doc("Remove rows with missing values (NAs) in one or more columns.")
      .def("__init__", &removal_init)
      .def("render", &removal_render)
      .def("get_description", &removal_description)
      .def("_drop_na_in_all_columns", &drop_in_all)
      .def("get_code", &removal_code)
      .def("get_metainfos", &removal_metainfos)
      .build(m);
}
