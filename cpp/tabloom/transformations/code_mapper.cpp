// CodeMapper: integer codes of categorical columns, in new columns named after them.
//
// Ticked, the sort box gives the most common value the code 0 (codes by descending count, for
// texts and categories alike); cleared, codes follow the order in which the values first
// appear. Missing values get the typed integer code, checked and written as the number it
// stands for. At least one column must be chosen.
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.transformations.code_mapper";

void mapper_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "CodeMapper", self).attr("__init__")(*args, **kwargs);
  py::object Text = tbm::import_attr("tabloom.widgets", "Text");
  self.attr("columns") = tbm::import_attr("tabloom.transformations.column_picker", "ColumnPicker")(
      py::arg("transformation") = self, py::arg("focus_after_init") = true,
      py::arg("set_all_columns_as_default") = false, py::arg("width") = py::none());
  self.attr("na_sentinel") =
      Text(py::arg("value") = "-1", py::arg("description") = "Code for missing values:", py::arg("execute") = self);
  self.attr("new_column_suffix") = Text(py::arg("value") = "_label", py::arg("description") = "Suffix for new column name:",
                                        py::arg("execute") = self);
  py::object box = tbm::ipywidget("Checkbox")(py::arg("value") = true,
                                              py::arg("description") = "Sort label codes (most common value = 0)");
  box.attr("add_class")("tabloom-checkbox");
  self.attr("sort_label_codes") = box;
}

void mapper_render(py::object self) {
  self.attr("set_title")("CodeMapper");
  py::object HTML = tbm::ipywidget("HTML");
  self.attr("set_content")(HTML("Encode the columns"), self.attr("columns"), HTML("<br>"),
                           self.attr("sort_label_codes"), self.attr("na_sentinel"), self.attr("new_column_suffix"));
}

// The missing-value code as the number it stands for; TabloomError when it is no integer.
py::object missing_value_code(py::object self) {
  py::object text = self.attr("na_sentinel").attr("value");
  try {
    return tbm::builtin("int")(text);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
  }
  tbm::raise_tabloom_error(
      "The code for the missing values needs to be an integer (e.g. 0, 1, -1, etc).<br>\n"
      "            It seems like the current value (" +
      tbm::html_escape(tbm::to_str(text)) +
      ") is not an integer.<br>\n"
      "            Please adjust the value");
}

bool mapper_is_valid(py::object self) {
  if (py::len(self.attr("columns").attr("value")) == 0) {
    tbm::raise_tabloom_error("You did not choose a column to encode.<br>Please choose one or more columns");
  }
  missing_value_code(self);
  return true;
}

bool is_category(py::handle self, py::handle column) {
  py::object part = self.attr("get_df")()[column];
  // a repeated label gives a frame, which has no one dtype
  py::object dtype = py::getattr(part, "dtype", py::none());
  return py::isinstance(dtype, tbm::import_attr("pandas", "CategoricalDtype"));
}

// The new column's label: the column's text followed by the suffix; of a column of a frame with
// several levels of labels, the label with the suffix on its last level (pandas takes a new
// column of such a frame by a label of every level).
py::object target_label(py::handle self, py::handle column, const std::string& suffix) {
  py::object columns = self.attr("get_df")().attr("columns");
  if (PyTuple_Check(column.ptr()) && py::isinstance(columns, tbm::import_attr("pandas", "MultiIndex")) &&
      py::len(column) == py::len(columns.attr("levels"))) {
    py::list parts = tbm::builtin("list")(column);
    size_t last = py::len(parts) - 1;
    parts[last] = py::str(tbm::to_str(py::object(parts[last])) + suffix);
    return py::tuple(parts);
  }
  return py::str(tbm::to_str(column) + suffix);
}

std::string mapper_code(py::object self) {
  std::string d = tbm::DF_OLD;
  std::string out;
  size_t i = 0;
  for (auto column : self.attr("columns").attr("value")) {
    std::string suffix = tbm::to_str(self.attr("new_column_suffix").attr("value"));
    bool by_count = tbm::truthy(self.attr("sort_label_codes").attr("value"));
    py::object missing = missing_value_code(self);
    if (i++ != 0) out += "\n";
    std::string source = d + "[" + tbm::string_to_code(column) + "]";
    std::string target = d + "[" + tbm::string_to_code(target_label(self, column, suffix)) + "]";
    // both forms give missing values the code -1. The counts of a category column come with
    // a CategoricalIndex, which pd.Categorical would read in the column's category order:
    // its values, as a list, keep the order of the counts.
    std::string counted = source + ".value_counts().index" + (is_category(self, column) ? ".tolist()" : "");
    std::string codes = by_count ? "pd.Categorical(" + source + ", categories=" + counted + ").codes.astype('int64')"
                                 : source + ".factorize(sort=False)[0]";
    if (missing.equal(py::int_(-1))) {
      out += target + " = " + codes;
    } else {
      out += target + " = np.where(" + source + ".isna(), " + tbm::to_str(missing) + ", " + codes + ")";
    }
  }
  return out;
}

}  // namespace

PYBIND11_MODULE(code_mapper, m) {
  tbm::PyClass("CodeMapper", {tbm::import_attr("tabloom.helper", "Transformation")})
      .doc("Turn a categoric column into numeric integer codes (factorize).")
      .def("__init__", &mapper_init)
      .def("render", &mapper_render)
      .def("is_valid_transformation", &mapper_is_valid)
      .def("get_description", [](py::object) { return "CodeMapper"; })
      .def("get_code", &mapper_code)
      .def("get_written_columns",
           [](py::object self) {
             // each chosen column's codes go to its text followed by the suffix
             std::string suffix = tbm::to_str(self.attr("new_column_suffix").attr("value"));
             py::list out;
             for (auto column : self.attr("columns").attr("value")) {
               out.append(py::make_tuple(target_label(self, column, suffix), column));
             }
             return out;
           })
      .build(m);
}
