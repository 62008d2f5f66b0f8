// ClickableWidget: a box that reports every click inside its area.
// Box, model "TbmClickableModel" / view "TbmClickableView"; CSS class "tabloom-clickable".
//   front end -> kernel  {"type": "on_click"}: the click callbacks run with the widget
//   kernel -> front end  nothing
#include "protocol.h"

namespace {
constexpr const char* kMod = "tabloom.widgets.clickable";
}

PYBIND11_MODULE(clickable, m) {
  py::module_ widgets = py::module_::import("ipywidgets");
  tbm::PyClass cls("ClickableWidget", {widgets.attr("Box")});
  tbm_widgets::front_end_names(cls, "TbmClickableModel", "TbmClickableView");
  cls.doc("A box whose click callbacks run on every click inside it.")
      .def("__init__",
           [](py::object self, py::args args, py::kwargs kwargs) {
             tbm::super_of(kMod, "ClickableWidget", self).attr("__init__")(*args, **kwargs);
             self.attr("add_class")("tabloom-clickable");
             self.attr("_click_callbacks") = tbm_widgets::new_dispatcher();
             self.attr("on_msg")(tbm::bound(self, "_handle_message_from_js"));
           })
      .def(
          "on_click",
          [](py::object self, py::object callback, bool remove) {
            self.attr("_click_callbacks").attr("register_callback")(callback, py::arg("remove") = remove);
          },
          py::arg("callback"), py::arg("remove") = false, "Registers a click callback (called with the widget).")
      .def(
          "_handle_message_from_js",
          [](py::object self, py::object widget, py::object content, py::object buffers) {
            if (tbm_widgets::message_type(content) == "on_click") self.attr("_click_callbacks")(self);
          },
          py::arg("widget"), py::arg("content"), py::arg("buffers") = py::none())
      .decorate(widgets.attr("register"))
      .build(m);
}
