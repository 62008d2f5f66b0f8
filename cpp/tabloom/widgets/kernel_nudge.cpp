// KernelNudge: brings work from background threads back to the kernel's main thread.
// Box, model "TbmKernelNudgeModel" / view "TbmKernelNudgeView"; no synced traits of its own.
//   kernel -> front end  {} (trigger): the displayed view answers with one message
//   front end -> kernel  any message (the view also sends one when displayed): the trigger
//                        callbacks run with the widget; the content is not read
#include "protocol.h"

namespace {
constexpr const char* kMod = "tabloom.widgets.kernel_nudge";
}

PYBIND11_MODULE(kernel_nudge, m) {
  py::module_ widgets = py::module_::import("ipywidgets");
  tbm::PyClass cls("KernelNudge", {widgets.attr("Box")});
  tbm_widgets::front_end_names(cls, "TbmKernelNudgeModel", "TbmKernelNudgeView");
  cls.doc("Runs its trigger callbacks on the kernel's main thread after trigger() or when displayed.")
      .def("__init__",
           [](py::object self, py::args args, py::kwargs kwargs) {
             tbm::super_of(kMod, "KernelNudge", self).attr("__init__")(*args, **kwargs);
             self.attr("_trigger_callbacks") = tbm_widgets::new_dispatcher();
             self.attr("on_msg")(tbm::bound(self, "_handle_message_from_js"));
           })
      .def("trigger", [](py::object self) { self.attr("send")(py::dict()); },
           "Asks the view for an answer; returns at once. May be called from any thread.")
      .def(
          "on_trigger",
          [](py::object self, py::object callback, bool remove) {
            self.attr("_trigger_callbacks").attr("register_callback")(callback, py::arg("remove") = remove);
          },
          py::arg("callback"), py::arg("remove") = false, "Registers a callback (called with the widget).")
      .def(
          "_handle_message_from_js",
          [](py::object self, py::object widget, py::object content, py::object buffers) {
            self.attr("_trigger_callbacks")(self);
          },
          py::arg("widget"), py::arg("content"), py::arg("buffers") = py::none())
      .decorate(widgets.attr("register"))
      .build(m);
}
