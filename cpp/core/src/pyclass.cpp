/*
 * Assembles Python classes at run time and helps their methods make cooperative super calls. A
 * builder gathers bases, namespace entries and decorators through chained calls, and nothing
 * becomes a class until build() hands them to the metaclass. The super helpers search the
 * instance's own class chain before they import anything, and the trait helpers make traitlets
 * tagged for syncing with the front end.
 */
#include "tbm/pyclass.h"
#include "tbm/imports.h"

#include <cstring>

namespace tbm {

PyClass::PyClass(std::string name, std::vector<py::object> bases) : name_(std::move(name)) {
  py::tuple t(bases.size());
  for (size_t i = 0; i < bases.size(); ++i) t[i] = bases[i];
  bases_ = t;
}

PyClass& PyClass::doc(const std::string& text) {
  doc_ = text;
  return *this;
}

PyClass& PyClass::attr(const char* name, py::object value) {
  ns_[name] = std::move(value);
  return *this;
}

// Decorators run in the order they were added: A, then B, gives B(A(cls)).
PyClass& PyClass::decorate(py::object decorator) {
  decorators_.push_back(std::move(decorator));
  return *this;
}

const char* PyClass::internal_name(const char* name) {
  if (std::strcmp(name, "__init__") == 0) return "tbm_init";
  if (std::strcmp(name, "__setstate__") == 0) return "tbm_setstate";
  return name;
}

py::object PyClass::wrap(const char* builtin_name, py::object fn) { return builtin(builtin_name)(fn); }

PyClass& PyClass::add_property(const char* name, py::object getter, py::object setter, const char* doc) {
  // A None setter makes the property read-only, and with None as deleter it cannot be deleted.
  ns_[name] = builtin("property")(getter, setter, py::none(), py::str(doc));
  return *this;
}

py::object PyClass::build(const std::string& module_name) {
  // types.prepare_class finds the most derived metaclass of the bases and its namespace.
  py::tuple prepared = import_attr("types", "prepare_class")(name_, bases_);
  py::object meta = prepared[0];
  py::object ns = prepared[1];
  ns["__module__"] = module_name;
  ns["__qualname__"] = name_;
  if (!doc_.empty()) ns["__doc__"] = doc_;
  // Copied last, so an entry added under __doc__, __module__ or __qualname__ wins over the values
  // set above.
  for (auto item : ns_) ns[item.first] = item.second;
  py::object cls = meta(name_, bases_, ns);
  for (auto& d : decorators_) cls = d(cls);
  return cls;
}

py::object PyClass::build(py::module_ module) {
  py::object cls = build(module.attr("__name__").cast<std::string>());
  // The module gets what the last decorator returned, not the bare class.
  module.attr(name_.c_str()) = cls;
  return cls;
}

py::object super_of(py::handle cls, py::handle self) { return builtin("super")(cls, self); }

namespace {

// The class is found in the instance's own MRO, so that a module attribute replaced later
// (a test's stand-in, a reloaded module) does not break the cooperative call.
py::object super_in_mro(const char* module, const char* cls, py::handle self, bool any_module) {
  // The MRO runs from the most derived class to the base, so the first match is the nearest one.
  for (auto base : py::type::of(self).attr("__mro__")) {
    if (py::str(base.attr("__name__")).cast<std::string>() == cls &&
        (any_module || py::str(py::getattr(base, "__module__", py::str(""))).cast<std::string>() == module))
      return super_of(base, self);
  }
  // Without a match the class is imported; super() then raises TypeError if self is not an
  // instance of it.
  return super_of(import_attr(module, cls), self);
}

}  // namespace

py::object super_of(const char* module, const char* cls, py::handle self) {
  return super_in_mro(module, cls, self, false);
}

py::object super_of_namesake(const char* module, const char* cls, py::handle self) {
  // Here the module name matters only for the import when no class in the MRO has the name.
  return super_in_mro(module, cls, self, true);
}

py::object synced(const char* trait_class, py::object default_value) {
  py::object trait = import_attr("traitlets", trait_class)(default_value);
  return trait.attr("tag")(py::arg("sync") = true);
}

// Without an argument the trait type's own default applies.
py::object synced(const char* trait_class) {
  py::object trait = import_attr("traitlets", trait_class)();
  return trait.attr("tag")(py::arg("sync") = true);
}

}  // namespace tbm
