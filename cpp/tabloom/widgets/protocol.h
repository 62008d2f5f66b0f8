// Shared pieces of the package's own notebook widgets: the six front-end name traits,
// the reading of a message's "type", and the recursive close of discarded widgets.
#pragma once
#include "tbm/tbm.h"

namespace tbm_widgets {

// The version under which the browser-side module "tabloom" offers its models and views.
inline py::object widgets_version() { return tbm::import_attr("tabloom", "__widgets_version__"); }

// _view_name, _model_name, _view_module, _model_module and both versions, in this order.
inline tbm::PyClass& front_end_names(tbm::PyClass& cls, const char* model, const char* view) {
  py::object version = widgets_version();
  cls.attr("_view_name", tbm::synced("Unicode", py::str(view)))
      .attr("_model_name", tbm::synced("Unicode", py::str(model)))
      .attr("_view_module", tbm::synced("Unicode", py::str("tabloom")))
      .attr("_model_module", tbm::synced("Unicode", py::str("tabloom")))
      .attr("_view_module_version", tbm::synced("Unicode", version))
      .attr("_model_module_version", tbm::synced("Unicode", version));
  return cls;
}

// The "type" of a front-end message; a missing or non-text type reads as "".
inline std::string message_type(py::handle content) {
  if (!PyDict_Check(content.ptr())) return "";
  PyObject* t = PyDict_GetItemString(content.ptr(), "type");  // borrowed
  if (t == nullptr || !PyUnicode_Check(t)) return "";
  return py::reinterpret_borrow<py::str>(t).cast<std::string>();
}

inline py::object new_dispatcher() { return tbm::import_attr("ipywidgets", "CallbackDispatcher")(); }

}  // namespace tbm_widgets
