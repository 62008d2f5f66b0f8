#include "tbm/imports.h"
#include "tbm/counts.h"
#include "tbm/objects.h"

namespace tbm {

namespace {

// A module that another thread is still importing must not be handed out half built: the
// regular import waits for it.
bool is_initializing(PyObject* module) {
  PyObject* spec = PyObject_GetAttrString(module, "__spec__");
  if (!spec) {
    PyErr_Clear();
    return false;
  }
  bool initializing = false;
  if (spec != Py_None) {
    PyObject* flag = PyObject_GetAttrString(spec, "_initializing");
    if (flag) {
      initializing = PyObject_IsTrue(flag) == 1;
      Py_DECREF(flag);
    }
    PyErr_Clear();
  }
  Py_DECREF(spec);
  return initializing;
}

}  // namespace

// The modules the package asks for are nearly always loaded already; taking them from
// sys.modules skips the import machinery (for a package it runs Python code on every call).
py::module_ import_module(const char* name) {
  py::str key(name);
  PyObject* found = PyImport_GetModule(key.ptr());
  if (found) {
    if (found != Py_None && !is_initializing(found)) return py::reinterpret_steal<py::module_>(found);
    Py_DECREF(found);
  } else if (PyErr_Occurred()) {
    throw py::error_already_set();
  }
  return py::module_::import(name);
}

py::object import_attr(const char* module, const char* attr) { return import_module(module).attr(attr); }

py::object builtin(const char* name) { return import_attr("builtins", name); }

int pandas_major() {
  std::string version = to_str(import_attr("pandas", "__version__"));
  int major = 0;
  for (char c : version) {
    if (c < '0' || c > '9') break;
    major = major * 10 + (c - '0');
  }
  return major;
}

bool copy_on_write() {
  try {
    if (pandas_major() >= 3) return true;
    return truthy(import_attr("pandas", "get_option")("mode.copy_on_write"));
  } catch (py::error_already_set&) {
    return false;
  }
}

py::object weakref(py::handle obj) { return import_attr("weakref", "ref")(obj); }

bool isinstance_of(py::handle obj, const char* module, const char* attr) {
  return py::isinstance(obj, import_attr(module, attr));
}

std::string thousands(py::handle number) {
  return py::str("{:,}").attr("format")(number).cast<std::string>();
}

std::string count_of(py::handle number, const char* one, const char* many) {
  bool single = py::int_(py::reinterpret_borrow<py::object>(number)).equal(py::int_(1));
  return thousands(number) + " " + (single ? one : many);
}

std::string to_str(py::handle obj) { return py::str(obj).cast<std::string>(); }

std::string to_repr(py::handle obj) { return py::repr(obj).cast<std::string>(); }

}  // namespace tbm
