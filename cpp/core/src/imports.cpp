#include "tbm/imports.h"

namespace tbm {

py::module_ import_module(const char* name) { return py::module_::import(name); }

py::object import_attr(const char* module, const char* attr) {
  return py::module_::import(module).attr(attr);
}

py::object builtin(const char* name) { return import_attr("builtins", name); }

py::object weakref(py::handle obj) { return import_attr("weakref", "ref")(obj); }

bool isinstance_of(py::handle obj, const char* module, const char* attr) {
  return py::isinstance(obj, import_attr(module, attr));
}

std::string thousands(py::handle number) {
  return py::str("{:,}").attr("format")(number).cast<std::string>();
}

std::string to_str(py::handle obj) { return py::str(obj).cast<std::string>(); }

std::string to_repr(py::handle obj) { return py::repr(obj).cast<std::string>(); }

}  // namespace tbm
