// BrowserCheck: a notice that the browser side of tabloom is missing. It carries the CSS class
// "tabloom-browser-check", which the style sheet of the browser-side module hides; where that
// module is not loaded, the notice stays visible and says what to do.
#include "tbm/tbm.h"

namespace {
constexpr const char* kMod = "tabloom.widget_groups.browser_check";
constexpr const char* kNotice =
    "<b>tabloom</b>: the browser part of tabloom is not loaded, so the interface cannot be shown. "
    "Install tabloom in the environment of your Jupyter server and reload this page.";
}  // namespace

PYBIND11_MODULE(browser_check, m) {
  tbm::PyClass("BrowserCheck", {tbm::import_attr("ipywidgets", "HTML")})
      .doc("Shows a notice when the browser-side module of tabloom is missing.")
      .def("__init__",
           [](py::object self, py::kwargs kwargs) {
             tbm::super_of(kMod, "BrowserCheck", self).attr("__init__")(py::arg("value") = kNotice, **kwargs);
             self.attr("add_class")("tabloom-browser-check");
           })
      .build(m);
}
