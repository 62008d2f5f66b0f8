// Row order and distinct rows: SortTransformer sorts by chosen columns,
// DropDuplicatesTransformer keeps one row (the first or the last) of each set of duplicated
// rows, or none of them.
#include "tbm/tbm.h"

#include <string>

namespace {

// Both steps follow one path: the init function builds the input widgets on self, render lays them
// out, and the code and description functions read the widgets' current values each time they are
// called, so no copy of a choice is kept here. Changes in the widgets are bound to
// _maybe_update_code_preview. The generated line reads DF_OLD and assigns DF_NEW. The base class's
// __init__ must run before the widgets are made, because the column options come from get_df(). An
// empty column choice stops a sort, but means all columns for duplicates.
constexpr const char* kMod = "tabloom.transformations.row_order";

py::object widget(const char* name) { return tbm::import_attr("tabloom.widgets", name); }
py::list as_list(py::handle value) { return tbm::builtin("list")(value); }
py::list chosen(py::handle self) { return as_list(self.attr("columns").attr("value")); }


// The options are taken from the frame as it is when the step is built. The placeholder also tells
// what an empty choice means: a request to choose for the sort, "All columns" for the duplicates.
py::object columns_widget(py::object self, const char* placeholder, bool focus) {
  return widget("Multiselect")("options"_a = tbm::label_options(self.attr("get_df")().attr("columns")),
                               "placeholder"_a = placeholder, "width"_a = "lg", "focus_after_init"_a = focus,
                               "on_change"_a = tbm::bound(self, "_maybe_update_code_preview"));
}

py::object choice(py::object self, py::list options, const char* width) {
  return widget("Singleselect")("options"_a = options, "set_soft_value"_a = true, "width"_a = width,
                                "on_change"_a = tbm::bound(self, "_maybe_update_code_preview"));
}

// --- SortTransformer ------------------------------------------------------------------------

void sort_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "SortTransformer", self).attr("__init__")(*args, **kwargs);
  self.attr("columns") = columns_widget(self, "Choose column(s)", true);
  py::list orders;
  // The first item is the label to show, the second the value that ascending() later tests, so the
  // labels can be reworded without touching the generated code.
  orders.append(py::make_tuple("ascending", true));
  orders.append(py::make_tuple("descending", false));
  self.attr("ascending") = choice(self, orders, "sm");
}

void sort_render(py::object self) {
  py::object html = tbm::ipywidget("HTML");
  self.attr("set_title")("Sort rows");
  self.attr("set_content")(html("Sort by"), self.attr("columns"), html("in order"), self.attr("ascending"),
                           self.attr("rename_df_group"), self.attr("code_preview_group"));
}

bool sort_is_valid(py::object self) {
  if (py::len(chosen(self)) == 0) {
    tbm::raise_tabloom_error("You did not choose any column to sort by.<br>Please choose one or more columns");
  }
  return true;
}

bool ascending(py::handle self) { return tbm::truthy(self.attr("ascending").attr("value")); }

// One direction holds for all chosen columns: with a and b chosen and "descending" set, the call
// gets both names in by= and a single ascending=False.
std::string sort_code(py::object self) {
  return std::string(tbm::DF_NEW) + " = " + tbm::DF_OLD + ".sort_values(by=" + tbm::list_code(chosen(self)) +
         ", ascending=" + (ascending(self) ? "True" : "False") + ")";
}

std::string sort_description(py::object self) {
  return "<b>Sort rows</b> by " + tbm::escaped_list(chosen(self)) + (ascending(self) ? " ascending" : " descending");
}

// --- DropDuplicatesTransformer --------------------------------------------------------------

void drop_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "DropDuplicatesTransformer", self).attr("__init__")(*args, **kwargs);
  self.attr("columns") = columns_widget(self, "All columns", true);
  py::list keeps;
  keeps.append(py::make_tuple("keep the first row", "first"));
  keeps.append(py::make_tuple("keep the last row", "last"));
  // The text "none" stands for the pandas argument False; keep_code makes the change.
  keeps.append(py::make_tuple("keep none of the rows", "none"));
  self.attr("keep") = choice(self, keeps, "md");
}

void drop_render(py::object self) {
  py::object html = tbm::ipywidget("HTML");
  self.attr("set_title")("Drop/Remove duplicates");
  self.attr("set_content")(html("Rows are duplicates when they have the same values in"), self.attr("columns"),
                           html("Of each set of duplicates"), self.attr("keep"), self.attr("rename_df_group"),
                           self.attr("code_preview_group"));
}

// pandas accepts 'first', 'last' or the bare False for keep. The first two leave here as quoted
// literals, while "none" must become False without quotes, since pandas rejects the string.
std::string keep_code(py::handle self) {
  std::string keep = tbm::to_str(self.attr("keep").attr("value"));
  if (keep == "none") return "False";
  return tbm::string_to_code(py::str(keep));
}

std::string drop_code(py::object self) {
  py::list columns = chosen(self);
  // Without chosen columns the subset argument is left out and pandas compares whole rows: the
  // call then reads drop_duplicates(keep='first') for the first option. The comma belongs to the
  // subset part, so it goes away with it.
  std::string subset = py::len(columns) ? "subset=" + tbm::list_code(columns) + ", " : "";
  return std::string(tbm::DF_NEW) + " = " + tbm::DF_OLD + ".drop_duplicates(" + subset + "keep=" + keep_code(self) + ")";
}

std::string drop_description(py::object self) {
  py::list columns = chosen(self);
  return "<b>Drop duplicates</b> in " + (py::len(columns) ? tbm::escaped_list(columns) : std::string("all columns"));
}

}  // namespace

PYBIND11_MODULE(row_order, m) {
  m.doc() = "Sort rows and remove duplicated rows.";
  py::object base = tbm::import_attr("tabloom.helper", "Transformation");
  py::object test_set = tbm::import_attr("tabloom.transformations.step_inputs", "test_set");
  tbm::PyClass("SortTransformer", {base})
      .doc("Sort rows based on values in one or more columns.")
      .attr("_inputs", py::dict("columns"_a = "columns", "ascending"_a = "ascending"))
      .attr("_column_inputs", py::make_tuple("columns"))
      .attr("test_set", test_set)
      .def("__init__", &sort_init)
      .def("render", &sort_render)
      .def("is_valid_transformation", &sort_is_valid)
      .def("get_code", &sort_code)
      .def("get_description", &sort_description)
      .build(m);

  // No is_valid_transformation is defined here, unlike in the sort, because an empty column choice
  // is meaningful for this step.
  tbm::PyClass("DropDuplicatesTransformer", {base})
      .doc("Remove duplicated rows in a dataframe, i.e. only keep distinct rows.")
      .attr("_inputs", py::dict("columns"_a = "columns", "keep"_a = "keep"))
      .attr("_column_inputs", py::make_tuple("columns"))
      .attr("test_set", test_set)
      .def("__init__", &drop_init)
      .def("render", &drop_render)
      .def("get_code", &drop_code)
      .def("get_description", &drop_description)
      .build(m);
}
