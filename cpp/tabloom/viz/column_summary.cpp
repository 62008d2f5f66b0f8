// The column summary tab: the rename box of one column above the summary of that column of
// the current frame. It is titled with the column's label; a rename from its own box retitles
// it and the tab goes on with the new name; other changes of the frame redraw it when its tab
// is selected next. A column that is no longer in the frame shows the missing-column notice.
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.viz.column_summary";
constexpr const char* kExplore = "tabloom.datascope.__modules__";

py::object mod_attr(const char* name) { return tbm::import_module(kMod).attr(name); }

bool same_label(py::handle a, py::handle b) {
  try {
    return a.is(b) || py::reinterpret_borrow<py::object>(a).equal(py::reinterpret_borrow<py::object>(b));
  } catch (py::error_already_set&) {
    return false;
  }
}

void init(py::object self, py::args args, py::object column, py::kwargs kwargs) {
  tbm::super_of(kMod, "ColumnSummary", self).attr("__init__")(*args, **kwargs);
  self.attr("column") = column;
  self.attr("quick_access") = py::none();
  self.attr("summary") = py::none();
}

bool frame_has_column(py::object df, py::object column) {
  try {
    return tbm::truthy(df.attr("columns").attr("__contains__")(column));
  } catch (py::error_already_set&) {
    return false;
  }
}

void render(py::object self) {
  py::object frame_keeper = self.attr("frame_keeper");
  py::object column = self.attr("column");
  py::object df = self.attr("get_df")();
  self.attr("set_title")(py::str(column));
  py::object previous = self.attr("summary");
  py::object summary = tbm::import_attr(kExplore, "column_summary")(
      df, column, py::arg("frame_keeper") = frame_keeper, py::arg("parent_tabs") = self.attr("parent_tabs"));
  self.attr("summary") = summary;
  if (!previous.is_none()) tbm::close_widget_tree(previous);
  if (!frame_has_column(df, column)) {
    self.attr("set_content")(summary);
    return;
  }
  // the box is kept across redraws: it follows the column itself once it renamed it
  if (self.attr("quick_access").is_none()) {
    self.attr("quick_access") = mod_attr("ColumnRetitleQuickAccess")(frame_keeper, column, self);
  }
  self.attr("set_content")(self.attr("quick_access"), summary);
}

// The last step renamed this column from this tab's box: its new name.
py::object own_rename(py::object self) {
  py::object frame_keeper = self.attr("frame_keeper");
  if (frame_keeper.is_none() || !py::hasattr(frame_keeper, "transformations")) return py::none();
  py::list steps = tbm::builtin("list")(frame_keeper.attr("transformations"));
  if (py::len(steps) == 0) return py::none();
  py::object step = steps[py::len(steps) - 1];
  if (!tbm::truthy(tbm::builtin("isinstance")(step, mod_attr("ColumnRetitleTransformation")))) return py::none();
  if (!py::object(step.attr("outlet")).is(self.attr("outlet"))) return py::none();
  if (!same_label(step.attr("column_dropdown").attr("value"), self.attr("column"))) return py::none();
  return step.attr("new_name_input").attr("value");
}

void df_did_change(py::object self) {
  py::object renamed = own_rename(self);
  if (renamed.is_none()) {
    self.attr("_df_is_outdated") = true;
    return;
  }
  self.attr("column") = renamed;
  // the user is looking at this tab: it shows the renamed column at once
  self.attr("_df_is_outdated") = false;
  self.attr("render")();
}

void render_in(py::object self, py::object outlet) {
  if (outlet.is_none()) {
    // opened from notebook code without an interface: shown below the cell
    tbm::import_attr("IPython.display", "display")(self);
    return;
  }
  tbm::import_attr("tabloom.helper", "TabViewable").attr("render_in")(self, outlet);
}

}  // namespace

PYBIND11_MODULE(column_summary, m) {
  m.doc() = "The column summary tab.";
  m.attr("TabViewable") = tbm::import_attr("tabloom.helper", "TabViewable");
  m.attr("ColumnRetitleQuickAccess") =
      tbm::import_attr("tabloom.transformations.column_retitle", "ColumnRetitleQuickAccess");
  m.attr("ColumnRetitleTransformation") =
      tbm::import_attr("tabloom.transformations.column_retitle", "ColumnRetitleTransformation");

  tbm::PyClass("ColumnSummary", {m.attr("TabViewable")})
      .doc("The summary of one column of the frame keeper's current frame, in a tab of its own, with "
           "a box that renames the column.")
      .def("__init__", &init, py::kw_only(), py::arg("column") = py::none())
      .def("render", &render)
      .def("df_did_change", &df_did_change)
      .def("render_in", &render_in, py::arg("outlet"))
      .build(m);
}
