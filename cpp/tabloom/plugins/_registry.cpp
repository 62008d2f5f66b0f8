// The registry of plugin classes: `create_plugin_base_class` turns a class into a plugin base
// whose `get_plugins()` returns every class derived from it so far, in definition order.
//
// A class counts as soon as its class statement has run: the decorator gives the base an
// `__init_subclass__` hook that records each new subclass in the module's `_registered` list
// (process-wide, nothing removes an entry). A class statement that runs again, as when a
// notebook cell is re-run, defines a class with the same module and qualified name: the new
// class takes the place of the earlier one, so no stale copy is offered.
//
// `show_plugin_error` is the main window's notice for a plugin that fails while it is built or
// rendered: the error, naming the plugin, where the plugin would have opened.
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.plugins._registry";

py::list registered() { return tbm::import_attr(kMod, "_registered"); }

bool same_definition(py::handle a, py::handle b) {
  return py::object(a.attr("__module__")).equal(b.attr("__module__")) &&
         py::object(a.attr("__qualname__")).equal(b.attr("__qualname__"));
}

void register_class(py::object cls) {
  py::list classes = registered();
  for (size_t i = 0; i < py::len(classes); ++i) {
    if (same_definition(classes[i], cls)) {
      classes[i] = cls;
      return;
    }
  }
  classes.append(cls);
}

// The `__init_subclass__` of one plugin base: the base's own super() first, then the record.
void init_subclass(py::object base, py::object cls, py::kwargs kwargs) {
  tbm::super_of(base, cls).attr("__init_subclass__")(**kwargs);
  register_class(cls);
}

py::list get_plugins(py::object base) {
  py::list plugins;
  py::object issubclass = tbm::builtin("issubclass");
  for (auto cls : registered()) {
    if (!cls.is(base) && tbm::truthy(issubclass(cls, base))) plugins.append(cls);
  }
  return plugins;
}

py::object create_plugin_base_class(py::object cls) {
  py::object classmethod = tbm::builtin("classmethod");
  // the hook holds its base through a weak reference only; a bare function (no descriptor)
  // so that classmethod binds the subclass being defined
  py::object base_ref = tbm::weakref(cls);
  py::cpp_function hook(
      [base_ref](py::object subclass, py::kwargs kwargs) { init_subclass(base_ref(), subclass, kwargs); },
      py::name("__init_subclass__"), py::arg("cls"));
  py::setattr(cls, "__init_subclass__", classmethod(hook));
  py::setattr(cls, "get_plugins", classmethod(tbm::import_attr(kMod, "_get_plugins")));
  return cls;
}

// ---- the notice for a plugin that fails ------------------------------------------------

// The plugin's name, or its class name while it has none.
py::str plugin_title(py::handle plugin) {
  py::object name = py::none();
  try {
    name = plugin.attr("name");
  } catch (py::error_already_set&) {
  }
  if (name.is_none()) name = plugin.attr("__name__");
  return py::str(name);
}

std::string plugin_label(py::handle plugin) { return tbm::escaped(plugin_title(plugin)).cast<std::string>(); }

py::object error_notice(py::handle plugin, py::handle error) {
  std::string text = "The plugin <b>" + plugin_label(plugin) + "</b> could not be opened because it raised " +
                     tbm::escaped(py::type::of(error).attr("__name__")).cast<std::string>();
  std::string message = tbm::escaped(py::str(error)).cast<std::string>();
  if (!message.empty()) text += ": " + message;
  return tbm::import_attr("tabloom.helper", "notification")(text, py::arg("type") = "error");
}

void error_view_render(py::object self) {
  py::dict kwargs = self.attr("kwargs");
  py::object plugin = kwargs["plugin"];
  self.attr("set_title")(plugin_title(plugin));
  self.attr("set_content")(error_notice(plugin, kwargs["error"]));
}

void show_plugin_error(py::object plugin, py::object error, py::object outlet, py::object frame_keeper,
                       py::object parent_tabs) {
  if (tbm::isinstance_of(outlet, "tabloom.helper.panel_outlets", "Window")) {
    outlet.attr("set_title")(plugin_title(plugin));
    outlet.attr("set_content")(error_notice(plugin, error));
    outlet.attr("show")();
    return;
  }
  // a view plugin: the notice opens as a tab of the tab section
  py::object view = tbm::import_attr(kMod, "PluginErrorView")(py::arg("frame_keeper") = frame_keeper,
                                                              py::arg("parent_tabs") = parent_tabs,
                                                              py::arg("plugin") = plugin, py::arg("error") = error);
  view.attr("render_in")(outlet);
}

}  // namespace

PYBIND11_MODULE(_registry, m) {
  m.doc() = "The registry behind the plugin bases: create_plugin_base_class and get_plugins().";
  m.attr("_registered") = py::list();
  m.def("_get_plugins", &get_plugins, py::arg("base"),
        "The plugin classes derived from this base so far, in definition order.");
  m.def("create_plugin_base_class", &create_plugin_base_class, py::arg("cls"),
        "Class decorator: makes `cls` a plugin base. Every class derived from it registers when its class "
        "statement runs, and `cls.get_plugins()` returns them in definition order (a class defined again under "
        "the same module and qualified name replaces the earlier one at its place).");
  m.def("show_plugin_error", &show_plugin_error, py::arg("plugin"), py::arg("error"), py::arg("outlet"),
        py::arg("frame_keeper") = py::none(), py::arg("parent_tabs") = py::none(),
        "Shows that `plugin` raised `error` where it would have opened: in the window `outlet`, or as a new tab "
        "of the tab section `outlet`.");
  tbm::PyClass("PluginErrorView", {tbm::import_attr("tabloom.helper.panel_bases", "TabViewable")})
      .doc("A tab that tells that a view plugin raised while it was built or rendered.")
      .def("render", &error_view_render)
      .build(m);
}
