// Tab: one header of the tab bar of an interface.
//
// Sync protocol: DOMWidget, model "TbmTabModel" / view "TbmTabView", module "tabloom", both
// versions = tabloom.__widgets_version__; CSS class "tabloom-tab".
//   synced traits  title     Unicode  the text shown in the tab
//                  closable  Bool     the view shows a close control
//   front end -> kernel
//     {"type": "on_click"}  the tab was clicked: the click callbacks run with the tab
//     {"type": "on_close"}  the close control was used: the close callbacks run with the tab
//                           (ignored when the tab is not closable)
//   kernel -> front end: nothing. The tab section marks the selected tab with the CSS class
//   "tabloom-tab-active".
#include "protocol.h"

namespace {

constexpr const char* kMod = "tabloom.widgets.tab";

void tab_init(py::object self, py::object title, bool closable, py::kwargs kwargs) {
  tbm::super_of(kMod, "Tab", self).attr("__init__")(**kwargs);
  self.attr("title") = title;
  self.attr("closable") = closable;
  self.attr("add_class")("tabloom-tab");
  self.attr("_click_callbacks") = tbm_widgets::new_dispatcher();
  self.attr("_close_callbacks") = tbm_widgets::new_dispatcher();
  self.attr("on_msg")(tbm::bound(self, "_handle_message_from_js"));
}

void tab_handle(py::object self, py::object widget, py::object content, py::object buffers) {
  std::string type = tbm_widgets::message_type(content);
  if (type == "on_click") {
    self.attr("_click_callbacks")(self);
  } else if (type == "on_close" && self.attr("closable").cast<bool>()) {
    self.attr("_close_callbacks")(self);
  }
}

}  // namespace

PYBIND11_MODULE(tab, m) {
  py::module_ widgets = py::module_::import("ipywidgets");
  tbm::PyClass cls("Tab", {widgets.attr("DOMWidget")});
  tbm_widgets::front_end_names(cls, "TbmTabModel", "TbmTabView");
  cls.doc("A tab header: a title, an optional close control, click and close callbacks.")
      .attr("title", tbm::synced("Unicode", py::str("")))
      .attr("closable", tbm::synced("Bool", py::bool_(false)))
      .def("__init__", &tab_init, py::arg("title") = "", py::arg("closable") = false)
      .def("set_title", [](py::object self, py::object title) { self.attr("title") = title; }, py::arg("title"))
      .def(
          "on_click",
          [](py::object self, py::object callback, bool remove) {
            self.attr("_click_callbacks").attr("register_callback")(callback, py::arg("remove") = remove);
          },
          py::arg("callback"), py::arg("remove") = false, "Registers a click callback (called with the tab).")
      .def(
          "on_close",
          [](py::object self, py::object callback, bool remove) {
            self.attr("_close_callbacks").attr("register_callback")(callback, py::arg("remove") = remove);
          },
          py::arg("callback"), py::arg("remove") = false, "Registers a close callback (called with the tab).")
      .def("_handle_message_from_js", &tab_handle, py::arg("widget"), py::arg("content"),
           py::arg("buffers") = py::none())
      .decorate(widgets.attr("register"))
      .build(m);
}
