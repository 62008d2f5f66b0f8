// The code export view: the code that reproduces the current frame, with a copy button.
//
// The code is the frame keeper's full code: the read line of a loaded frame (its setup code)
// followed by the code of the recorded steps, so that it gives the current frame in a fresh
// kernel; for a frame shown with tbm.show(df) it is the steps' code alone.
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.views.code_output";

py::object mod_attr(const char* name) { return tbm::import_module(kMod).attr(name); }

void render(py::object self) {
  // the widgets of the previous render are replaced
  for (const char* name : {"clipboard_trigger", "textarea", "_hint"}) {
    if (py::hasattr(self, name)) tbm::close_widget_tree(self.attr(name));
  }
  py::object fk = self.attr("frame_keeper");
  py::object code = fk.is_none() ? py::str("") : py::str(fk.attr("get_full_code")());
  self.attr("code") = code;
  py::object widgets = mod_attr("widgets");
  self.attr("clipboard_trigger") =
      mod_attr("ClipboardTrigger")(py::arg("copy_string") = code, py::arg("style") = "primary",
                                   py::arg("on_click") = tbm::bound(self, "_on_copy_click"));
  py::object textarea =
      widgets.attr("Textarea")(py::arg("value") = code, py::arg("layout") = widgets.attr("Layout")(py::arg("width") = "auto"));
  textarea.attr("add_class")("tabloom-code-export");
  self.attr("textarea") = textarea;
  self.attr("set_title")("Export code");
  if (py::len(code) == 0) {
    py::object hint = widgets.attr("HTML")("Currently, there is no code to export. Please add some transformations");
    self.attr("_hint") = hint;
    self.attr("set_content")(hint);
  } else {
    self.attr("set_content")(self.attr("clipboard_trigger"), textarea);
  }
}

}  // namespace

PYBIND11_MODULE(code_output, m) {
  m.doc() = "The code export view.";
  m.attr("widgets") = tbm::import_module("ipywidgets");
  m.attr("Viewable") = tbm::import_attr("tabloom.helper", "Viewable");
  m.attr("log_action") = tbm::import_attr("tabloom.helper", "log_action");
  m.attr("ClipboardTrigger") = tbm::import_attr("tabloom.widgets", "ClipboardTrigger");

  tbm::PyClass("CodeOutputView", {m.attr("Viewable")})
      .doc("Shows the code of the recorded steps in a text area, with a button that copies it.")
      .def("render", &render)
      .def(
          "_on_copy_click",
          [](py::object self, py::object) { mod_attr("log_action")("export", self, "click copy code"); },
          py::arg("button"))
      .build(m);
}
