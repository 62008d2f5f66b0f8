// RelateColumns: a tab with the pair view of two columns of the frame keeper's current frame.
// Redrawn when its tab is selected after the frame changed.
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.viz.relate_columns";

void relate_init(py::object self, py::object x, py::object y, py::kwargs kwargs) {
  tbm::super_of(kMod, "RelateColumns", self).attr("__init__")(**kwargs);
  self.attr("x") = x;
  self.attr("y") = y;
  self.attr("content") = py::none();
}

void relate_render(py::object self) {
  py::object x = self.attr("x"), y = self.attr("y");
  py::object df = self.attr("get_df")();
  py::object view = tbm::import_attr("tabloom.datascope.__modules__", "plot")(
      df, x, y, py::arg("frame_keeper") = self.attr("frame_keeper"), py::arg("parent_tabs") = self.attr("parent_tabs"));
  py::object previous = self.attr("content");
  self.attr("content") = view;
  self.attr("set_title")(tbm::to_str(x) + " and " + tbm::to_str(y));
  self.attr("set_content")(view);
  if (!previous.is_none()) tbm::close_widget_tree(previous);
}

}  // namespace

PYBIND11_MODULE(relate_columns, m) {
  m.doc() = "The pair view of two columns as a tab of the interface.";
  tbm::PyClass("RelateColumns", {tbm::import_attr("tabloom.helper", "TabViewable")})
      .doc("A tab that shows how columns x and y of the current frame relate (the pair view).")
      .def("__init__", &relate_init, py::kw_only(), py::arg("x"), py::arg("y"))
      .def("render", &relate_render)
      .build(m);
}
