// The transformation plugin "Drop columns with missing values": drops every column that holds
// only missing values, or every column that holds at least one, as the user chooses.
#include "tbm/tbm.h"
#include "tbm/counts.h"

namespace {

// Turns one choice, missing values throughout or at least one, into a pandas dropna call over the
// columns. The choices live on the module as pairs of shown text and pandas keyword; the same
// tuple fills the widget and later checks its value before it enters the code. After the step has
// run, the columns before and after are compared to name the ones that went.
constexpr const char* kMod = "tabloom.step_addons.sparse_column_pruning";

py::object plugins(const char* name) { return tbm::import_attr("tabloom.plugins", name); }

void pruning_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "SparseColumnPruning", self).attr("__init__")(*args, **kwargs);
  // The choices are read from the module when an instance is made, so the module setup must have
  // stored them by then.
  self.attr("drop_na_option") =
      plugins("Singleselect")(py::arg("options") = tbm::import_attr(kMod, "DROP_NA_COLUMNS_OPTIONS"),
                              py::arg("placeholder") = "Choose ...", py::arg("focus_after_init") = true,
                              py::arg("set_soft_value") = true);
}

void pruning_render(py::object self) {
  self.attr("set_title")("Drop columns with missing values");
  self.attr("set_content")(tbm::ipywidget("HTML")("Drop all columns that contain"), self.attr("drop_na_option"),
                           self.attr("rename_df_group"));
}

// The value enters the code only when it is one of the fixed choices.
std::string chosen_option(py::object self) {
  // Position 1 of a pair is the pandas keyword, position 0 the shown text. The function returns
  // the keyword from the tuple and not the widget's value, and also demands a real str, so an
  // object that merely compares equal is refused. With nothing chosen the loop finds no match and
  // the error is raised, which means that get_code raises too.
  py::object value = self.attr("drop_na_option").attr("value");
  for (auto option : tbm::import_attr(kMod, "DROP_NA_COLUMNS_OPTIONS")) {
    py::object choice = py::tuple(py::reinterpret_borrow<py::object>(option))[1];
    if (value.equal(choice) && PyUnicode_Check(value.ptr())) return tbm::to_str(choice);
  }
  tbm::raise_tabloom_error("Please choose which columns to drop: those with only missing values or those with at "
                           "least 1 missing value.");
}

py::str pruning_code(py::object self) {
  // axis=1 makes dropna work on columns. A column holding one missing value and a 3 survives
  // how='all' and is dropped by how='any'.
  std::string df_new = tbm::to_str(plugins("DF_NEW"));
  std::string df_old = tbm::to_str(plugins("DF_OLD"));
  return py::str(df_new + " = " + df_old + ".dropna(how='" + chosen_option(self) + "', axis=1)");
}

// The columns the step dropped, by name.
py::object pruning_insight(py::object self) {
  // Before the step has a result there is nothing to compare, so the notice stays empty.
  py::object result = self.attr("result");
  if (result.is_none()) return tbm::ipywidget("VBox")();
  py::object before = self.attr("get_df")().attr("columns");
  py::object after = py::object(result["result_df"]).attr("columns");
  // Inverting the isin mask keeps the labels that are absent afterwards, in the order of the
  // original frame.
  py::object dropped = before[before.attr("isin")(after).attr("__invert__")()];
  size_t n = py::len(dropped);
  // none dropped: the frame is unchanged, which the step's result says already
  if (n == 0) return tbm::ipywidget("VBox")();
  std::string names;
  size_t shown = 0;
  for (auto label : dropped) {
    // The list stops at 50 names to keep the notice readable: with 53 dropped columns, 50 are
    // named and " and 3 more" follows.
    if (shown == 50) break;
    // The counter is tested before it is raised, so the first name gets no comma in front.
    names += (shown++ ? ", " : "") + std::string("<b>") + tbm::escaped(label).cast<std::string>() + "</b>";
  }
  if (n > shown) names += " and " + std::to_string(n - shown) + " more";
  return tbm::import_attr("tabloom.helper", "notification")("Dropped " + tbm::count_of(py::int_(n), "column", "columns") + ": " + names + ".",
                                 py::arg("type") = "info");
}

}  // namespace

PYBIND11_MODULE(sparse_column_pruning, m) {
  m.doc() = "The transformation plugin that drops columns with missing values.";
  py::object TransformationPlugin = plugins("TransformationPlugin");
  m.attr("widgets") = py::module_::import("ipywidgets");
  // The second entries are inserted into the generated code as the how argument, so they must stay
  // values that dropna accepts.
  m.attr("DROP_NA_COLUMNS_OPTIONS") =
      py::make_tuple(py::make_tuple("only missing values", "all"), py::make_tuple("at least 1 missing value", "any"));

  tbm::PyClass("SparseColumnPruning", {TransformationPlugin})
      .doc("Plugin for dropping columns that contain only missing values or that contain at least 1 missing value.")
      .attr("name", py::str("Drop columns with missing values"))
      .attr("description", py::str("Drop columns that contain at least one missing value or only missing values"))
      .def("__init__", &pruning_init)
      .def("render", &pruning_render)
      .def("get_description", [](py::object) { return py::str("<b>Drop columns with missing values</b>"); })
      .def("get_code", &pruning_code)
      .def("get_transformation_insight", &pruning_insight)
      .build(m);
}
