// OutputPane: a message above an object, shown as the notebook shows a cell's value.
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.views.output_pane";

void pane_init(py::object self, py::object obj, py::object message, py::kwargs kwargs) {
  tbm::super_of(kMod, "OutputPane", self).attr("__init__")(**kwargs);
  self.attr("obj") = obj;
  self.attr("message") = message;
}

// The display formatter of the running notebook (so the object looks as a cell's value
// does there), or a plain one outside a notebook.
py::object display_formatter() {
  py::object shell = tbm::import_attr("IPython", "get_ipython")();
  if (!shell.is_none() && py::hasattr(shell, "display_formatter")) return shell.attr("display_formatter");
  return tbm::import_attr("IPython.core.formatters", "DisplayFormatter")();
}

void pane_render(py::object self) {
  py::tuple formatted = display_formatter().attr("format")(self.attr("obj"));
  py::dict output;
  output["output_type"] = "display_data";
  output["data"] = formatted[0];
  output["metadata"] = formatted[1];
  // a render replaces the display of an earlier one
  if (py::hasattr(self, "output")) tbm::close_widget_tree(self.attr("output"));
  py::object out = tbm::ipywidget("Output")();
  out.attr("outputs") = py::make_tuple(output);
  out.attr("add_class")("tabloom-output-pane");
  self.attr("output") = out;
  self.attr("set_content")(self.attr("message"), out);
}

}  // namespace

PYBIND11_MODULE(output_pane, m) {
  m.doc() = "A message above an object as the notebook shows it.";
  tbm::PyClass("OutputPane", {tbm::import_attr("tabloom.helper", "Viewable")})
      .doc("Shows a message widget above the display of an object.")
      .def("__init__", &pane_init, py::arg("obj"), py::arg("message"))
      .def("render", &pane_render)
      .build(m);
}
