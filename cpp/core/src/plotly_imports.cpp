#include "tbm/plotly_imports.h"

#include "tbm/imports.h"
#include "tbm/objects.h"

namespace tbm {

namespace {

constexpr const char* kDeferred = "nbformat";
// Marks the state of a deferred module, so that the warm-up can tell its hook from a
// module-level __getattr__ of the module's own.
constexpr const char* kStateMark = "tabloom_deferred_module";

py::object current_thread_id() { return import_attr("threading", "get_ident")(); }

// The module's code has run (or failed): the hook leaves the module, which from now on is a
// module like any other. A module whose code failed leaves sys.modules, as after a failed import.
void finish(py::dict state, bool failed) {
  py::object module = state["module"];
  py::dict names = module.attr("__dict__");
  if (names.contains("__getattr__") && py::object(names["__getattr__"]).is(py::object(state["hook"]))) {
    names.attr("pop")("__getattr__");
  }
  state["done"] = true;
  state["loader"] = py::none();
  if (failed) {
    py::dict modules = import_attr("sys", "modules");
    py::str name(kDeferred);
    if (modules.contains(name) && py::object(modules[name]).is(module)) modules.attr("pop")(name);
  }
}

// Runs the module's code once. A second thread waits until the first has run it; a read from
// the module's own code while it runs (the names it has not bound yet) does not wait.
void run_deferred(py::dict state) {
  py::object thread = current_thread_id();
  if (py::object(state["loader"]).equal(thread)) return;
  py::object lock = state["lock"];
  lock.attr("acquire")();  // waits without the GIL
  try {
    if (!truthy(state["done"])) {
      state["loader"] = thread;
      py::object module = state["module"];
      try {
        state["spec"].attr("loader").attr("exec_module")(module);
      } catch (py::error_already_set&) {
        finish(state, true);
        throw;
      }
      finish(state, false);
    }
  } catch (...) {
    lock.attr("release")();
    throw;
  }
  lock.attr("release")();
}

// The module-level __getattr__ of a deferred module: called for a name the module does not
// hold yet.
py::object deferred_getattr(py::dict state, py::str name) {
  run_deferred(state);
  py::object module = state["module"];
  py::dict names = module.attr("__dict__");
  if (names.contains(name)) return names[name];
  if (names.contains("__getattr__") && !py::object(names["__getattr__"]).is(py::object(state["hook"]))) {
    return names["__getattr__"](name);
  }
  throw py::attribute_error("module '" + std::string(kDeferred) + "' has no attribute '" +
                            name.cast<std::string>() + "'");
}

py::object find_spec(const char* name) {
  try {
    return import_attr("importlib.util", "find_spec")(name);
  } catch (py::error_already_set&) {
    return py::none();  // a broken install: the regular import reports it where it is needed
  }
}

void defer_module(const char* name) {
  py::dict modules = import_attr("sys", "modules");
  if (modules.contains(name)) return;
  py::object spec = find_spec(name);
  if (spec.is_none() || spec.attr("loader").is_none() || !py::hasattr(spec.attr("loader"), "exec_module")) return;
  py::object module = import_attr("importlib.util", "module_from_spec")(spec);
  py::dict state;
  state[kStateMark] = true;
  state["module"] = module;
  state["spec"] = spec;
  state["lock"] = import_attr("threading", "Lock")();
  state["loader"] = py::none();
  state["done"] = false;
  py::object hook = partial(py::cpp_function(&deferred_getattr), state);
  state["hook"] = hook;
  module.attr("__dict__")["__getattr__"] = hook;
  // another thread may have bound the module meanwhile: the first one stays
  modules.attr("setdefault")(name, module);
}

// The state of a module still deferred, or None.
py::object deferred_state(py::handle module) {
  py::object names = module.attr("__dict__");
  py::object hook = names.attr("get")("__getattr__");
  if (!py::hasattr(hook, "func") || !py::hasattr(hook, "args")) return py::none();
  py::tuple args = hook.attr("args");
  if (args.size() != 1 || !py::isinstance<py::dict>(args[0])) return py::none();
  py::dict state = args[0];
  if (!state.contains(kStateMark) || !py::object(state["hook"]).is(hook)) return py::none();
  return std::move(state);
}

void defer_slow_plotly_imports() {
  py::dict modules = import_attr("sys", "modules");
  if (!modules.contains("plotly.io._renderers")) defer_module(kDeferred);
}

}  // namespace

py::object plotly_figure_widget() {
  defer_slow_plotly_imports();
  return import_attr("plotly.graph_objects", "FigureWidget");
}

py::object figure_widget() { return import_attr("tabloom.helper.figure_widget", "FigureWidget"); }

py::object summary_histogram(py::handle figure_class, py::handle x, py::dict xbins, py::dict options) {
  py::module_ go = import_module("plotly.graph_objs");
  py::list data;
  data.append(go.attr("Histogram")(py::arg("x") = x, py::arg("xbins") = xbins));
  py::dict yaxis;
  yaxis["title"] = "Count";
  yaxis["fixedrange"] = true;
  py::object layout = go.attr("Layout")(
      py::arg("yaxis") = yaxis, py::arg("bargap") = 0.05, py::arg("height") = 300,
      py::arg("margin") = go.attr("layout").attr("Margin")(py::arg("l") = 0, py::arg("r") = 0, py::arg("b") = 0,
                                                           py::arg("t") = 0));
  return figure_class(*py::make_tuple(), py::arg("data") = data, py::arg("layout") = layout, **options);
}

void load_deferred_nbformat() {
  py::dict modules = import_attr("sys", "modules");
  if (!modules.contains(kDeferred)) return;
  py::object state = deferred_state(modules[kDeferred]);
  if (!state.is_none()) run_deferred(state);
}

}  // namespace tbm
