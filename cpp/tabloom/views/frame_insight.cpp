// FrameInsight: the tab that the main window's "Explore DataFrame" opens. It shows the
// data-set overview of the current frame (glimpse, predictor patterns, correlation matrix),
// built with the tab's frame keeper and tab section, so that a click in it opens a column
// summary as a further tab. After the frame changed, the overview is built anew the next
// time the tab is selected; the widgets of the one it replaces are closed.
#include "tbm/tbm.h"

namespace {


void insight_render(py::object self, py::args, py::kwargs) {
  self.attr("set_title")("Explore");
  if (py::hasattr(self, "overview_widget") && !self.attr("overview_widget").is_none()) {
    tbm::close_widget_tree(self.attr("overview_widget"));
    self.attr("overview_widget") = py::none();
  }
  py::object overview = tbm::import_attr("tabloom.datascope.__modules__", "overview");
  py::object widget = overview(self.attr("get_df")(), py::arg("frame_keeper") = self.attr("frame_keeper"),
                               py::arg("parent_tabs") = self.attr("parent_tabs"));
  self.attr("overview_widget") = widget;
  self.attr("set_content")(widget);
}

}  // namespace

PYBIND11_MODULE(frame_insight, m) {
  m.doc() = "The exploration tab of a frame: its data-set overview.";
  tbm::PyClass("FrameInsight", {tbm::import_attr("tabloom.helper", "TabViewable")})
      .doc("The data-set overview of the current frame as a tab of the interface.")
      .attr("overview_widget", py::none())
      .def("render", &insight_render)
      .build(m);
}
