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
//
// InterfaceBox: the box `tbm.show` hands to the notebook. A page without any notebook widget
// front end draws no widget at all, this notice neither: beside the widget view, the box's
// display carries words (HTML and plain text) that such a page shows instead of the box's
// repr. A page with the widget front end ranks the widget view above them and draws the box.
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

std::string no_widget_front_end_html(const std::string& version) {
  return "<div class=\"tabloom-widget-front-end-missing\"><b>tabloom</b>: this page cannot show the interface, "
         "because it has no notebook widget front end: the Jupyter server that serves this page lacks the "
         "browser part of ipywidgets (the package <code>jupyterlab_widgets</code>) in its environment, or has it "
         "disabled. Install tabloom " + version + " from its wheel or sdist in the environment that runs "
         "<code>jupyter lab</code> too: it brings ipywidgets with <code>jupyterlab_widgets</code>, and "
         "tabloom's own browser part, which the interface needs as well. Then check that "
         "<code>jupyter labextension list</code> shows <code>@jupyter-widgets/jupyterlab-manager</code> and "
         "<code>tabloom v" + version + "</code> enabled (<code>jupyter labextension enable "
         "@jupyter-widgets/jupyterlab-manager</code> enables a disabled one), restart the server and reload "
         "this page.</div>";
}

std::string no_widget_front_end_text(const std::string& version) {
  return "tabloom: this front end cannot show the interface, because it has no notebook widget front end: "
         "the Jupyter server lacks the browser part of ipywidgets (the package jupyterlab_widgets) in its "
         "environment, or has it disabled. Install tabloom " + version + " from its wheel or sdist in the "
         "environment that runs `jupyter lab` too: it brings ipywidgets with jupyterlab_widgets, and tabloom's "
         "own browser part, which the interface needs as well. Then check that `jupyter labextension list` "
         "shows @jupyter-widgets/jupyterlab-manager and tabloom v" + version + " enabled, restart the server "
         "and reload the page.";
}

std::string widgets_version() { return tbm::to_str(tbm::import_attr("tabloom._version", "__widgets_version__")); }

// The widget's own bundle (its view and repr) with the words for a page without widgets; a
// closed box has no view and gives what the widget gives.
py::object interface_box_bundle(py::object self, py::kwargs kwargs) {
  py::object data = tbm::super_of(kMod, "InterfaceBox", self).attr("_repr_mimebundle_")(**kwargs);
  if (!py::isinstance<py::dict>(data) || !data.contains("application/vnd.jupyter.widget-view+json")) return data;
  const std::string version = widgets_version();
  py::dict bundle = py::reinterpret_borrow<py::dict>(data);
  bundle["text/plain"] = no_widget_front_end_text(version);
  bundle["text/html"] = no_widget_front_end_html(version);
  return std::move(bundle);
}
}  // namespace

PYBIND11_MODULE(browser_check, m) {
  tbm::PyClass("BrowserCheck", {tbm::import_attr("ipywidgets", "HTML")})
      .doc("Shows a notice when the page lacks the browser-side module of this tabloom.")
      .def("__init__",
           [](py::object self, py::kwargs kwargs) {
             std::string version = widgets_version();
             tbm::super_of(kMod, "BrowserCheck", self)
                 .attr("__init__")(py::arg("value") = notice_html(version), **kwargs);
             self.attr("add_class")("tabloom-browser-check");
           })
      .build(m);
  tbm::PyClass("InterfaceBox", {tbm::import_attr("ipywidgets", "VBox")})
      .doc("A VBox whose display carries, beside its widget view, the words that a page without the\n"
           "notebook widget front end shows instead: what is missing and how to install it.")
      .def("_repr_mimebundle_", &interface_box_bundle)
      .build(m);
}
