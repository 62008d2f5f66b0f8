// Reshape a long frame into a wide one: the distinct values of a variable column become
// column headers, a value column fills the new cells, every other column identifies rows.
#include "tbm/tbm.h"
#include "tbm/counts.h"

#include <string>

namespace {

constexpr const char* kMod = "tabloom.transformations.spread_step";

const std::string kOld = tbm::DF_OLD;
const std::string kNew = tbm::DF_NEW;

py::list column_labels(py::handle self) { return tbm::builtin("list")(self.attr("get_df")().attr("columns")); }

// (text, label) pairs: the dropdown shows the text and hands back the label itself, also
// for labels that are no text or that are pairs themselves.
py::list label_options(const py::list& labels) {
  py::list options;
  for (auto label : labels) options.append(py::make_tuple(py::str(label), label));
  return options;
}

void spread_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "SpreadStep", self).attr("__init__")(*args, **kwargs);
  self.attr("explanation_image") = tbm::hint_picture("long_to_wide.png");
  if (!tbm::truthy(self.attr("_pivot_is_possible")())) return;
  self.attr("_init_UI")();
}

void init_ui(py::object self) {
  py::list labels = column_labels(self);
  py::object selector = tbm::import_attr("tabloom.transformations.step_parts", "SingleColumnSelector");
  size_t n = labels.size();
  self.attr("variable_dropdown") =
      selector("options"_a = label_options(labels), "placeholder"_a = "Variable column", "value"_a = labels[n - 2],
               "set_soft_value"_a = true, "width"_a = "md", "focus_after_init"_a = true);
  self.attr("value_dropdown") = selector("options"_a = label_options(labels), "placeholder"_a = "Value column",
                                         "value"_a = labels[n - 1], "set_soft_value"_a = true, "width"_a = "md");
}

void spread_render(py::object self) {
  self.attr("set_title")("Pivot long to wide format");
  if (tbm::truthy(self.attr("_pivot_is_possible")())) {
    self.attr("_show_UI")();
  } else {
    self.attr("_show_too_few_columns_error")();
  }
}

void show_ui(py::object self) {
  py::object html = tbm::ipywidget("HTML");
  self.attr("set_content")(self.attr("explanation_image"), html("Pivot the variable and value columns."),
                           html("Variable column: its values become the new column names"),
                           self.attr("variable_dropdown"), html("Value column: its values fill the new columns"),
                           self.attr("value_dropdown"), self.attr("rename_df_group"));
}

void show_too_few_columns_error(py::object self) {
  std::string count = std::to_string(py::len(self.attr("get_df")().attr("columns")));
  py::object note = tbm::import_attr("tabloom.helper", "notification")(
      "Pivoting is only possible if the dataframe has <b>at least 3 columns</b>. Currently, the dataframe has only " +
          count + " columns.",
      "type"_a = "warning");
  self.attr("outlet").attr("set_content")(tbm::ipywidget("VBox")(py::make_tuple(self.attr("explanation_image"), note)));
}

// Removes the first occurrence of the label; a clear notice when it is not there.
void remove_label(py::list& labels, py::handle label, const char* role) {
  try {
    labels.attr("remove")(label);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ValueError)) throw;
    tbm::raise_tabloom_error(std::string("The ") + role + " column <b>" + tbm::escaped(label).cast<std::string>() +
                             "</b> is not among the remaining columns of the dataframe.<br>"
                             "Please choose two different columns as the variable and the value column");
  }
}

py::list remaining_columns(py::object self) {
  py::list labels = column_labels(self);
  remove_label(labels, self.attr("variable_dropdown").attr("value"), "variable");
  remove_label(labels, self.attr("value_dropdown").attr("value"), "value");
  return labels;
}

std::string spread_description(py::object self) {
  return "<b>Pivot dataframe</b> from long to wide format using the variable column '" +
         tbm::escaped(self.attr("variable_dropdown").attr("value")).cast<std::string>() + "' and the value column '" +
         tbm::escaped(self.attr("value_dropdown").attr("value")).cast<std::string>() + "'";
}

std::string spread_code(py::object self) {
  py::list index = self.attr("_remaining_columns")();
  py::object variable = self.attr("variable_dropdown").attr("value");
  py::object value = self.attr("value_dropdown").attr("value");
  std::string expression;
  if (index.size() == 1) {
    expression = kOld + ".pivot(index=" + tbm::string_to_code(index[0]) + ", columns=" + tbm::string_to_code(variable) +
                 ", values=" + tbm::string_to_code(value) + ").reset_index()";
  } else {
    index.append(variable);
    expression = kOld + ".set_index([" + tbm::list_to_string(index, true) + "])[" + tbm::string_to_code(value) +
                 "].unstack(-1).reset_index()";
  }
  // the column axis loses the variable column's name: None, not '', which melt would take
  // as the name of its variable column when the frame is melted back
  return kNew + " = " + expression + "\n" + kNew + ".columns.name = None";
}

// A wide table has one cell per combination of the other columns' values and a variable value:
// rows that repeat a combination would need two values in one cell, which pandas refuses. The
// notice names the columns and an example; it returns when no combination repeats.
void refuse_repeated_keys(py::object self) {
  py::list keys = self.attr("_remaining_columns")();
  keys.append(self.attr("variable_dropdown").attr("value"));
  py::object df = self.attr("get_df")();
  py::object repeated = df.attr("duplicated")("subset"_a = keys, "keep"_a = false);
  if (!tbm::truthy(repeated.attr("any")())) return;
  py::object row = df[repeated].attr("iloc")[py::int_(0)];
  std::string names;
  std::string example;
  for (auto key : keys) {
    if (!names.empty()) names += ", ";
    if (!example.empty()) example += ", ";
    names += "<b>" + tbm::escaped(key).cast<std::string>() + "</b>";
    example += tbm::escaped(key).cast<std::string>() + " = " + tbm::escaped(row[key]).cast<std::string>();
  }
  tbm::raise_tabloom_error(tbm::count_of(repeated.attr("sum")(), "row", "rows") + " repeat the values of " + names +
                           " (e.g. " + example + "), and a wide table has room for only one value of <b>" +
                           tbm::escaped(self.attr("value_dropdown").attr("value")).cast<std::string>() +
                           "</b> per combination.<br>Please group the rows by these columns first (with <b>Group "
                           "by and aggregate</b>), so that each combination appears once, then pivot");
}

// pandas finds repeated combinations itself while it pivots (and raises a ValueError): only
// then are the rows looked at again for the notice, so that a pivot that succeeds does the
// pandas work once, as the same code in the notebook does.
py::object spread_result_df(py::object self) {
  try {
    return tbm::super_of(kMod, "SpreadStep", self).attr("get_result_df")();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ValueError)) throw;
    refuse_repeated_keys(self);
    throw;
  }
}

}  // namespace

PYBIND11_MODULE(spread_step, m) {
  m.doc() = "Reshape the dataframe from long to wide format.";
  tbm::PyClass("SpreadStep", {tbm::import_attr("tabloom.helper", "Transformation")})
      .doc("Reshape the dataframe from long to wide format.")
      .def("__init__", &spread_init)
      .def("_pivot_is_possible", [](py::object self) { return py::len(self.attr("get_df")().attr("columns")) >= 3; })
      .def("_init_UI", &init_ui)
      .def("render", &spread_render)
      .def("_show_UI", &show_ui)
      .def("_show_too_few_columns_error", &show_too_few_columns_error)
      .def("_remaining_columns", &remaining_columns)
      .def("get_description", &spread_description)
      .def("get_code", &spread_code)
      .def("get_result_df", &spread_result_df,
           "Runs the code on an isolated copy of the input frame; rows that repeat their keys are refused "
           "with a notice that names them.")
      .build(m);
}
