// The figure widget that the package's charts are drawn with: plotly's FigureWidget, whose
// front-end code a page evaluates once for all figures.
//
// plotly's figure widget is an anywidget: each figure carries its front-end code, the whole
// plotly.js bundle (about 5 MB), as the module text of its model, and the page evaluates that
// text anew for every figure it shows (about a second of the page's main thread each, before
// the figure draws). Our figures carry a small module around the same text instead: the first
// evaluation in a page is kept in the page under the bundle's digest, and every later figure
// with the same bundle takes that module. The figures, their messages and their behaviour are
// plotly's own.
//
// The class is made when first read: its base is plotly's figure widget, whose import takes a
// while, and importing this module must not import it.
//
// The first figure of a page still waits for that one evaluation (more than a second). Once an
// interface has drawn its grid, a figure is made in the background and closed again: every page
// that shows the kernel's widgets evaluates the figure code while the user reads the grid, so
// that the first chart the user opens draws at once. Once per process.
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.helper.figure_widget";

// The module text of a figure: `source` evaluated once per page under `digest`, its default
// export handed on. The text is a JSON string, which is a JavaScript string literal as well.
// A failed evaluation is forgotten, so that the next figure tries again.
std::string shared_module(const std::string& digest, const std::string& source_literal) {
  return "const key = \"" + digest + "\";\n"
         "const modules = globalThis.__tabloomFigureModules || (globalThis.__tabloomFigureModules = new Map());\n"
         "let loading = modules.get(key);\n"
         "if (!loading) {\n"
         "  const url = URL.createObjectURL(new Blob([" + source_literal + "], { type: \"text/javascript\" }));\n"
         "  loading = import(url).finally(() => URL.revokeObjectURL(url));\n"
         "  loading.catch(() => modules.delete(key));\n"
         "  modules.set(key, loading);\n"
         "}\n"
         "export default (await loading).default;\n";
}

py::str shared_esm(py::str source) {
  py::object digest = tbm::import_attr("hashlib", "sha256")(source.attr("encode")("utf-8")).attr("hexdigest")();
  std::string literal = tbm::import_attr("json", "dumps")(source).cast<std::string>();
  return py::str(shared_module(digest.cast<std::string>(), literal));
}

// Made once: the module keeps the class as its attribute.
py::object make_figure_widget(py::module_ m) {
  py::object base = tbm::plotly_figure_widget();
  // anywidget keeps a class's module text as a file's contents object: its text is str()
  py::str source = py::str(base.attr("_esm"));
  return tbm::PyClass("FigureWidget", {base})
      .doc("plotly's FigureWidget, whose front-end code a page evaluates once for all figures.")
      .attr("_esm", shared_esm(source))
      .build(m);
}

// A figure with a histogram (the first chart of a column's summary), made and closed: the page
// keeps the evaluated figure code; the kernel's first figure pays for the figure validators.
void warm_pages_job() {
  py::object figure_class = tbm::figure_widget();
  py::list data;
  data.append(tbm::import_attr("plotly.graph_objs", "Histogram")());
  py::object figure = figure_class(py::arg("data") = data);
  tbm::close_widget(figure);
}

void warm_pages() {
  py::module_ m = tbm::import_module(kMod);
  if (tbm::truthy(m.attr("_pages_warm_started"))) return;
  if (tbm::truthy(tbm::import_attr("tabloom._environment", "DEACTIVATE_ASYNC_CALLS"))) return;
  m.attr("_pages_warm_started") = true;
  tbm::import_attr("tabloom.helper", "execute_asynchronously")(m.attr("_warm_pages_job"));
}

py::object module_getattr(const std::string& name) {
  py::module_ m = tbm::import_module(kMod);
  if (name != "FigureWidget") {
    tbm::raise(PyExc_AttributeError, std::string("module '") + kMod + "' has no attribute '" + name + "'");
  }
  return make_figure_widget(m);  // the module keeps it: read from there from now on
}

}  // namespace

PYBIND11_MODULE(figure_widget, m) {
  m.doc() = "The figure widget of the package's charts: plotly's, its front-end code evaluated once per page.";
  m.def("shared_esm", &shared_esm, py::arg("source"),
        "The module text that evaluates the module text `source` once per page and hands its default\n"
        "export to every figure that carries the same text.");
  m.def("__getattr__", &module_getattr, py::arg("name"));
  m.attr("_pages_warm_started") = false;
  m.def("_warm_pages_job", &warm_pages_job);
  m.def("warm_pages", &warm_pages,
        "Makes the pages that show the kernel's widgets evaluate the figure code in the background,\n"
        "once per process, so that the first chart draws without waiting for it.");
}
