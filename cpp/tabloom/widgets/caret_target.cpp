// CaretTarget: a box whose view takes the keyboard focus when first shown and on every
// kernel message. Model "TbmCaretTargetModel" / view "TbmCaretTargetView".
// Kernel -> front end: {} (take the focus). Front end -> kernel: nothing.
#include "protocol.h"

namespace {
constexpr const char* kMod = "tabloom.widgets.caret_target";
}

PYBIND11_MODULE(caret_target, m) {
  py::module_ widgets = py::module_::import("ipywidgets");
  tbm::PyClass cls("CaretTarget", {widgets.attr("Box")});
  tbm_widgets::front_end_names(cls, "TbmCaretTargetModel", "TbmCaretTargetView");
  cls.doc("An element that takes the keyboard focus when shown and whenever focus() is called.")
      .def("__init__",
           [](py::object self, py::args args, py::kwargs kwargs) {
             tbm::super_of(kMod, "CaretTarget", self).attr("__init__")(*args, **kwargs);
             self.attr("add_class")("tabloom-carettarget");
           })
      .def("focus", [](py::object self) { self.attr("send")(py::dict()); }, "Asks the view to take the focus.")
      .decorate(widgets.attr("register"))
      .build(m);
}
