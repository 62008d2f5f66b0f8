// The exploration module is one extension module made of one file per subsystem. The top
// file (exploration.cpp) holds the import table, the constants and the creation table: every
// name of the module in creation order with its decorator stack. Each subsystem's file
// registers the bodies of its names:
//
//   TBM_EXPLORE_BODY(lazy_tabs) {                      // py::object make_lazy_tabs(py::module_ m)
//     return py::cpp_function(&lazy_tabs, py::name("lazy_tabs"), py::scope(m), py::arg("contents"), ...);
//   }
//
// A class body builds its class without binding it (the loader binds it):
//
//   TBM_EXPLORE_BODY(PredictorsList) {
//     return tbm::PyClass("PredictorsList", {m.attr("AsyncEmbeddable")}).doc("...")
//         .def("init_embeddable", &init, py::arg("df") = py::none(), ...).build(tbm_explore::kModule);
//   }
//
// A body is the undecorated function: the loader wraps it. A default that the table says is
// taken at load time (the colour scale of bivariate_scores_heatmap) is read from m in the maker.
//
// Loading walks the creation table: a name with a body is made, its decorators are looked up
// by name in the module namespace and applied innermost first, and the result is bound. A
// name without a body stays unbound. A body whose name the table lacks, or a name with two
// bodies, fails the load.
//
// Bodies look up every name they use in the module namespace at each call (ns("lazy_collection"),
// ns("EXCLUDE_ID_TYPE")), so a replaced binding (a test's spy) takes effect at once.
#pragma once
#include "tbm/tbm.h"

namespace tbm_explore {

constexpr const char* kModule = "tabloom.datascope.__modules__";

using Maker = py::object (*)(py::module_ m);

struct Body {
  const char* name;
  Maker make;
};

// The registered bodies, in registration order.
std::vector<Body>& bodies();

struct Registration {
  Registration(const char* name, Maker make) { bodies().push_back({name, make}); }
};

// The current binding of `name` in the exploration module.
inline py::object ns(const char* name) { return tbm::import_attr(kModule, name); }

// Logs an exception and shows its error notice in the box `target`.
inline void show_error_in(py::handle target, py::handle exc, const std::string& where) {
  tbm::import_attr("tabloom.datascope.base", "_show_error_in")(target, exc, where);
}

inline bool is_ordinary_exception(const py::error_already_set& e) {
  return PyObject_IsInstance(e.value().ptr(), PyExc_Exception) == 1;
}

}  // namespace tbm_explore

#define TBM_EXPLORE_BODY(name)                                                        \
  static py::object tbm_explore_make_##name(py::module_ m);                           \
  static ::tbm_explore::Registration tbm_explore_registration_##name(#name, &tbm_explore_make_##name); \
  static py::object tbm_explore_make_##name(py::module_ m)
