// Options of tabloom, read and written by dotted keys, and the two display switches.
//
// Deployment settings (addresses of outside services and the analytics write key) are
// empty unless set here or in the environment; with an empty address nothing is requested.
#include "tbm/tbm.h"

namespace {

// The kind is compared as text in set_option; a kind with no branch there would make every value
// be refused.
struct OptionSpec {
  const char* key;
  const char* kind;  // "int", "bool", "list", "str"
  const char* env;   // environment variable that gives the initial value, or nullptr
  const char* doc;
};

// The one list of valid keys. An entry with a null env also needs a default in the module's init
// below: without it the key passes require_spec, but get_option then fails on the lookup in
// _options.
const OptionSpec kOptions[] = {
    {"global.random_seed", "int", nullptr, "Seed of every random sample that tabloom draws."},
    {"global.show_live_code_export", "bool", nullptr,
     "Whether the main window keeps the exported code of its steps in a notebook cell."},
    {"plotly.row_limit", "int", nullptr, "Largest number of rows that a plot draws before sampling."},
    {"plugins.hide_search_options", "list", nullptr,
     "Names of search entries that the main window does not offer."},
    {"deployment.package_index_url", "str", "TABLOOM_PACKAGE_INDEX_URL",
     "Address of the package index's JSON document of tabloom (new-version notice)."},
    {"deployment.docs_url", "str", "TABLOOM_DOCS_URL", "Address of tabloom's documentation pages."},
    {"deployment.analytics_url", "str", "TABLOOM_ANALYTICS_URL", "Address of the usage-analytics service."},
    {"deployment.analytics_write_key", "str", "TABLOOM_ANALYTICS_WRITE_KEY",
     "Write key of the usage-analytics service; no event is sent without it."},
    {"deployment.contact_email", "str", "TABLOOM_CONTACT_EMAIL", "Contact address shown to users."},
};

// Returns a pointer into the static table, or nullptr for an unknown key; the match is exact and
// case-sensitive.
const OptionSpec* find_spec(const std::string& key) {
  for (const auto& s : kOptions)
    if (key == s.key) return &s;
  return nullptr;
}

py::module_ self_module() { return tbm::import_module("tabloom.config"); }

// The dereference at the end relies on raise_key_error throwing, so callers get a valid entry or
// an exception.
const OptionSpec& require_spec(const std::string& key) {
  const OptionSpec* spec = find_spec(key);
  if (!spec) {
    std::string known;
    for (const auto& s : kOptions) known += std::string(known.empty() ? "" : ", ") + s.key;
    tbm::raise_key_error("Unknown tabloom option '" + key + "'. Known options: " + known);
  }
  return *spec;
}

py::object get_option(const std::string& key) {
  require_spec(key);
  py::object value = self_module().attr("_options")[py::str(key)];
  // lists are handed out as copies so that callers cannot change the option in place
  if (py::isinstance<py::list>(value)) return tbm::builtin("list")(value);
  return value;
}

// The value is checked in full before anything is stored, so a refused value leaves the old one in
// place. None fits no kind and is refused for every option.
void set_option(const std::string& key, py::object value) {
  const OptionSpec& spec = require_spec(key);
  std::string kind = spec.kind;
  bool ok = false;
  py::object stored = value;
  if (kind == "bool") {
    ok = PyBool_Check(value.ptr());
  } else if (kind == "int") {
    // Python's bool is a subclass of int, so without the second test True would be stored as the
    // number 1.
    ok = PyLong_Check(value.ptr()) && !PyBool_Check(value.ptr());
  } else if (kind == "str") {
    ok = PyUnicode_Check(value.ptr());
  } else if (kind == "list") {
    // A tuple is accepted but stored as a list, and an empty one passes. A bare text is refused
    // rather than split into characters.
    ok = py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value);
    if (ok) {
      for (auto item : value) ok = ok && PyUnicode_Check(item.ptr());
      // A new list, so later changes to the caller's own list do not reach the option.
      stored = tbm::builtin("list")(value);
    }
  }
  if (!ok) {
    tbm::raise_type_error("The tabloom option '" + key + "' takes a value of the kind " + kind +
                          (kind == "list" ? " (of texts)" : "") + ", not " + tbm::to_repr(value));
  }
  self_module().attr("_options")[py::str(key)] = stored;
}

}  // namespace

PYBIND11_MODULE(config, m) {
  m.doc() = "tabloom's options: get_option(key), set_option(key, value).";
  py::dict options;
  options["global.random_seed"] = 0;
  options["global.show_live_code_export"] = true;
  options["plotly.row_limit"] = 10000;
  options["plugins.hide_search_options"] = py::list();
  py::object environ = tbm::import_attr("os", "environ");
  for (const auto& s : kOptions) {
    // Read once, when the module is imported: later changes to the environment have no effect. An
    // unset variable gives the empty text. These values skip set_option's checks, which suits only
    // options of the kind "str".
    if (s.env) options[s.key] = environ.attr("get")(s.env, "");
  }
  m.attr("_options") = options;
  m.attr("SHOW_TABLOOM_UI") = true;
  m.attr("SHOW_NEW_VERSION_NOTIFICATION") = true;

  m.def("get_option", &get_option, py::arg("key"), "The current value of the option `key`.");
  m.def("set_option", &set_option, py::arg("key"), py::arg("value"),
        "Sets the option `key`; an unknown key or a value of the wrong kind raises an error.");
  py::list keys;
  for (const auto& s : kOptions) keys.append(s.key);
  m.attr("OPTIONS") = keys;
}
