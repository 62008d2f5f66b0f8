// The plugin bases: TransformationPlugin, LoaderPlugin and ViewPlugin, thin layers over the
// view framework's Transformation, Loader and TabViewable. Each adds the class attributes
// `name` and `description` by which the main window lists a plugin, a default `render`, an
// abstract `get_code` where the base has one, and registration through the decorator
// `create_plugin_base_class` of `tabloom.plugins`.
#include "tbm/tbm.h"

namespace {

[[noreturn]] void raise_bare_not_implemented() {
  PyErr_SetNone(PyExc_NotImplementedError);
  throw py::error_already_set();
}

py::object bare_get_code(py::object, py::args, py::kwargs) { raise_bare_not_implemented(); }

void render_without_widgets(py::object self, py::args, py::kwargs) {
  self.attr("set_title")(self.attr("name"));
  self.attr("set_content")();
}

void loader_plugin_render(py::object self, py::args, py::kwargs) {
  self.attr("set_title")(self.attr("name"));
  self.attr("set_content")(self.attr("new_df_name_group"), self.attr("spacer"), self.attr("execute_button"));
}

py::str bold_name(py::object self, py::args, py::kwargs) {
  return py::str("<b>" + tbm::to_str(self.attr("name")) + "</b>");
}

// The documentation address is a setting of the deployment; without one the docstrings name
// the setting instead of a link.
std::string docs_link(const std::string& page) {
  std::string docs = tbm::to_str(tbm::import_attr("tabloom.config", "get_option")("deployment.docs_url"));
  while (!docs.empty() && docs.back() == '/') docs.pop_back();
  if (docs.empty()) return "(the address of the documentation is the setting deployment.docs_url)";
  return docs + "/" + page;
}

std::string class_doc(const std::string& first, const std::string& examples, const std::string& page) {
  return first + "\n\nSince this is a huge topic, please refer to the documentation at:\n" + docs_link("plugins") +
         "\n\n" + examples + "\n" + docs_link(page);
}

}  // namespace

PYBIND11_MODULE(_extension_roots, m) {
  m.doc() = "The bases of tabloom plugins: TransformationPlugin, LoaderPlugin and ViewPlugin.";
  py::object Transformation = tbm::import_attr("tabloom.helper", "Transformation");
  py::object Loader = tbm::import_attr("tabloom.helper", "Loader");
  py::object TabViewable = tbm::import_attr("tabloom.helper", "TabViewable");
  // bound by tabloom.plugins before it loads this module
  py::object create_plugin_base_class = tbm::import_attr("tabloom.plugins", "create_plugin_base_class");

  tbm::PyClass("TransformationPlugin", {Transformation})
      .doc(class_doc("Base class for transformation plugins: custom transformations of a data frame that tabloom "
                     "offers in the search of its main window, next to its own transformations.",
                     "Examples of transformation plugins are the built-in ones of tabloom.step_addons, and:",
                     "plugins/transformation-examples"))
      .attr("name", py::none())
      .attr("description", py::str(""))
      .def("get_code", &bare_get_code)
      .def("render", &render_without_widgets)
      .def("get_description", &bold_name)
      .decorate(create_plugin_base_class)
      .build(m);

  tbm::PyClass("LoaderPlugin", {Loader})
      .doc(class_doc("Base class for loader plugins: custom loaders that bring data into tabloom as a new data "
                     "frame and open the main window for it.",
                     "Examples of loader plugins are SampleTables of tabloom.loaders, and:",
                     "plugins/loader-examples"))
      .attr("name", py::none())
      .attr("description", py::str(""))
      .def("get_code", &bare_get_code)
      .def("render", &loader_plugin_render)
      .decorate(create_plugin_base_class)
      .build(m);

  tbm::PyClass("ViewPlugin", {TabViewable})
      .doc(class_doc("Base class for view plugins: custom views of a data frame that tabloom opens as a new tab "
                     "from the search of its main window.",
                     "Examples of view plugins can be found at:", "plugins/view-examples"))
      .attr("name", py::none())
      .attr("description", py::str(""))
      .def("render", &render_without_widgets)
      .decorate(create_plugin_base_class)
      .build(m);
}
