// CaretFrame: a box whose view keeps keyboard events from leaving it while the focus is
// inside. Model "TbmCaretFrameModel" / view "TbmCaretFrameView"; no messages.
#include "protocol.h"

namespace {
constexpr const char* kMod = "tabloom.widgets.caret_frame";
}

PYBIND11_MODULE(caret_frame, m) {
  py::module_ widgets = py::module_::import("ipywidgets");
  tbm::PyClass cls("CaretFrame", {widgets.attr("Box")});
  tbm_widgets::front_end_names(cls, "TbmCaretFrameModel", "TbmCaretFrameView");
  cls.doc("A box that keeps keyboard events inside while the focus lies within it.")
      .def("__init__",
           [](py::object self, py::args args, py::kwargs kwargs) {
             tbm::super_of(kMod, "CaretFrame", self).attr("__init__")(*args, **kwargs);
             self.attr("add_class")("tabloom-caretframe");
           })
      .decorate(widgets.attr("register"))
      .build(m);
}
