// BrowserCheck: the notice that the page lacks the browser side of this tabloom. The browser-side
// module, once loaded, marks the page's body with its version (data-tabloom-front-end and the
// property --tabloom-front-end-version); the notice's own style rules read that mark, so they
// work in a page without any of tabloom's style sheets:
//   no mark               the page has no tabloom front end: how to install it;
//   another version       which version the page has and which one this kernel needs;
//   this kernel's version the notice is hidden.
// While the page lacks this version, the interface (.tabloom-ui) shows the notice alone: the
// rest of it and the error boxes of the widgets the page cannot draw are hidden. In a page that
// has this version, the interface's first tab drawn hides the notice and takes its sheet out of
// the page (each sheet slows every restyle of the page down).
#include "tbm/tbm.h"

namespace {
constexpr const char* kMod = "tabloom.widget_groups.browser_check";

std::string notice_html(const std::string& version) {
  const std::string mark = "[data-tabloom-front-end=\"" + version + "\"]";
  const std::string missing =
      "<b>tabloom</b>: this page has no browser part of tabloom, so the interface cannot be shown. "
      "The Jupyter server that serves this page lists no JupyterLab extension \"tabloom\": tabloom " +
      version +
      " is installed where this kernel runs, but not with its browser part in the environment of the "
      "server (or it was built without it). Install tabloom from its wheel or sdist in the environment "
      "that runs <code>jupyter lab</code> (from a clone of the sources, <code>pip install .</code> builds the "
      "browser part, which needs Node.js and npm), check that <code>jupyter labextension list</code> shows "
      "<code>tabloom v" + version + "</code>, then restart the server and reload this page.";
  const std::string other =
      "<b>tabloom</b>: this page has version <span class=\"tabloom-page-version\"></span> of tabloom's browser "
      "part, and this kernel's tabloom needs version " + version +
      ", so the interface cannot be shown. Install the same version of tabloom in the environment of the "
      "Jupyter server and in this kernel's (<code>jupyter labextension list</code> shows the server's), then "
      "restart the server and reload this page.";
  // the browser part of this version takes the sheet out once it draws in the interface
  return "<style data-tabloom-version=\"" + version + "\">"
         "body" + mark + " .tabloom-browser-check{display:none!important}"
         "body[data-tabloom-front-end] .tabloom-front-end-missing{display:none}"
         "body[data-tabloom-front-end]:not(" + mark + ") .tabloom-front-end-other{display:block!important}"
         ".tabloom-page-version::after{content:var(--tabloom-front-end-version)}"
         "body:not(" + mark + ") .tabloom-ui>:not(.tabloom-browser-check){display:none!important}"
         "body:not(" + mark + ") .tabloom-ui .jupyter-widgets-error-widget{display:none}"
         "</style>"
         "<div class=\"tabloom-front-end-missing\">" + missing + "</div>"
         "<div class=\"tabloom-front-end-other\" style=\"display:none\">" + other + "</div>";
}
}  // namespace

PYBIND11_MODULE(browser_check, m) {
  tbm::PyClass("BrowserCheck", {tbm::import_attr("ipywidgets", "HTML")})
      .doc("Shows a notice when the page lacks the browser-side module of this tabloom.")
      .def("__init__",
           [](py::object self, py::kwargs kwargs) {
             std::string version = tbm::to_str(tbm::import_attr("tabloom._version", "__widgets_version__"));
             tbm::super_of(kMod, "BrowserCheck", self)
                 .attr("__init__")(py::arg("value") = notice_html(version), **kwargs);
             self.attr("add_class")("tabloom-browser-check");
           })
      .build(m);
}
