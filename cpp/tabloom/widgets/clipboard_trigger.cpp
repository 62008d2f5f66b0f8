// Buttons that copy a text into the user's clipboard through the browser.
//
// BaseClipboardTrigger: a Button with model "TbmClipboardTriggerModel" / view
// "TbmClipboardTriggerView" and the synced trait copy_string (Unicode), the text that the view
// copies on every click. Clicks reach the kernel as the widget library's button message
// {"event": "click"}; kernel -> front end: nothing.
#include "protocol.h"

namespace {

constexpr const char* kMod = "tabloom.widgets.clipboard_trigger";

// The caption shows "Copied!" for one second after a click.
void show_copied_feedback(py::object self, py::object button) {
  py::object kept = self.attr("description");
  self.attr("description") = "Copied!";
  tbm::import_attr("time", "sleep")(1);  // Python's sleep lets other threads run meanwhile
  self.attr("description") = kept;
}

}  // namespace

PYBIND11_MODULE(clipboard_trigger, m) {
  py::module_ widgets = py::module_::import("ipywidgets");
  py::object button = tbm::import_attr("tabloom.widgets.button", "Button");

  tbm::PyClass base("BaseClipboardTrigger", {button});
  tbm_widgets::front_end_names(base, "TbmClipboardTriggerModel", "TbmClipboardTriggerView");
  base.doc("A button that copies `copy_string` into the clipboard when clicked.")
      .attr("copy_string", tbm::synced("Unicode", py::str("")))
      .def("__init__",
           [](py::object self, py::kwargs kwargs) {
             tbm::super_of(kMod, "BaseClipboardTrigger", self).attr("__init__")(**kwargs);
             self.attr("add_class")("tabloom-clipboard-trigger");
           })
      .decorate(widgets.attr("register"))
      .build(m);

  tbm::PyClass("ClipboardTrigger", {m.attr("BaseClipboardTrigger")})
      .doc("A clipboard button that shows \"Copied!\" for a second after each click.")
      .def(
          "__init__",
          [](py::object self, py::object description, py::kwargs kwargs) {
            tbm::super_of(kMod, "ClipboardTrigger", self)
                .attr("__init__")(py::arg("description") = description, **kwargs);
            self.attr("on_click")(tbm::bound(self, "_show_copied_feedback"));
          },
          py::arg("description") = "Copy code")
      .def("_show_copied_feedback", &show_copied_feedback, py::arg("button"))
      .build(m);
}
