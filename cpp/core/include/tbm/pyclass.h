#pragma once
#include <pybind11/pybind11.h>
#include <string>
#include <utility>
#include <vector>

namespace tbm {
namespace py = pybind11;

// Builds a class whose bases are Python classes, the way the interpreter builds any class:
// the namespace dict is filled with traits, constants, methods and properties, then the
// metaclass of the bases is called. traitlets' metaclass, ipywidgets.register, isinstance,
// super() and subclassing from Python then behave as for a class written in Python.
//
//   py::object cls = tbm::PyClass("TextBaseWidget", {widgets.attr("DOMWidget")})
//       .doc("...")
//       .attr("value", traitlets.attr("Unicode")("").attr("tag")(**py::dict("sync"_a = true)))
//       .def("__init__", &init, py::arg("value") = "", py::arg("kwargs"))
//       .def("on_submit", &on_submit, py::arg("callback"), py::arg("remove") = false, "doc")
//       .decorate(widgets.attr("register"))
//       .build(m);
//
// Methods are called with self as their first argument; they look overridable operations
// up on self (self.attr("get_code")()) so that Python subclasses override them.
class PyClass {
 public:
  PyClass(std::string name, std::vector<py::object> bases);

  // Docstring of the class.
  PyClass& doc(const std::string& text);

  // A class attribute: a trait, a constant, or any object.
  PyClass& attr(const char* name, py::object value);

  // An instance method. Extra: py::arg(...) for every argument after self (defaults with
  // = value), a docstring (const char*), py::kwargs / py::args in the signature.
  template <typename F, typename... Extra>
  PyClass& def(const char* name, F&& f, const Extra&... extra) {
    // pybind11 treats functions named __init__ / __setstate__ as its own constructors; ours
    // are ordinary methods of a Python class, so they carry another internal name.
    const char* internal = internal_name(name);
    ns_[name] = py::cpp_function(std::forward<F>(f), py::name(internal), py::is_method(py::none()), extra...);
    return *this;
  }

  template <typename F, typename... Extra>
  PyClass& def_static(const char* name, F&& f, const Extra&... extra) {
    ns_[name] = wrap("staticmethod", py::cpp_function(std::forward<F>(f), py::name(name), extra...));
    return *this;
  }

  // A classmethod: f receives the class as its first argument.
  template <typename F, typename... Extra>
  PyClass& def_classmethod(const char* name, F&& f, const Extra&... extra) {
    ns_[name] = wrap("classmethod", py::cpp_function(std::forward<F>(f), py::name(name), extra...));
    return *this;
  }

  // A read-only property; the getter receives self.
  template <typename G>
  PyClass& property(const char* name, G&& getter, const char* doc = "") {
    return add_property(name, py::cpp_function(std::forward<G>(getter)), py::none(), doc);
  }

  // A read-write property; the setter receives (self, value).
  template <typename G, typename S>
  PyClass& property(const char* name, G&& getter, S&& setter, const char* doc = "") {
    return add_property(name, py::cpp_function(std::forward<G>(getter)),
                        py::cpp_function(std::forward<S>(setter)), doc);
  }

  // A decorator applied to the finished class, in the order given (e.g. widgets.register).
  PyClass& decorate(py::object decorator);

  // Creates the class, binds it as module.<name> and returns it.
  py::object build(py::module_ module);

  // Creates the class with the given __module__ without binding it anywhere.
  py::object build(const std::string& module_name);

 private:
  static const char* internal_name(const char* name);
  static py::object wrap(const char* builtin_name, py::object fn);
  PyClass& add_property(const char* name, py::object getter, py::object setter, const char* doc);

  std::string name_;
  std::string doc_;
  py::tuple bases_;
  py::dict ns_;
  std::vector<py::object> decorators_;
};

// builtins.super(cls, self): cooperative calls through mixins and widget bases.
py::object super_of(py::handle cls, py::handle self);

// super() for a class of the package, found by module and name in the instance's MRO (a
// module attribute replaced later does not break it), else imported at call time.
py::object super_of(const char* module, const char* cls, py::handle self);

// The same for a method that classes of one name in several modules share (a module that
// takes a method of another module's namesake class): the first class named `cls` in the
// instance's MRO, whatever its module; else as above.
py::object super_of_namesake(const char* module, const char* cls, py::handle self);

// The traitlet `trait_class(default).tag(sync=True)` (e.g. synced("Unicode", py::str(""))).
py::object synced(const char* trait_class, py::object default_value);
py::object synced(const char* trait_class);

}  // namespace tbm
