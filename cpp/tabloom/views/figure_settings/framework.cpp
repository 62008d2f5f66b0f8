// The framework top level of tabloom.views.figure_settings: the bindings and constants of the
// module, the order in which the framework classes are made, the registry of the figure
// types' settings and the helpers of sections.h.
#include <algorithm>

#include "framework.h"

namespace tbm {
namespace figure_settings {

namespace {

// The order here is the order of figure_types() and of the keys of `_figure_type_offers`. The
// strings are matched exactly, case included, so changing one means changing it in each call that
// passes it to offer() or all_figure_types_except().
const char* const kFigureTypes[] = {"Scatter",         "Line",     "Area",       "Bar",
                                    "Histogram",       "Box",      "Violin",     "Strip",
                                    "Pie",             "Treemap",  "Sunburst",   "Density heatmap",
                                    "Density contour", "3D scatter", "Scatter matrix", "Candlestick"};

// The style tables are bound when first used: they are modules of their own.
const char* const kLazyModules[][2] = {{"palette_table", "tabloom.views.palette_table"},
                                       {"marker_symbol_table", "tabloom.views.marker_symbol_table"}};

// Python calls a module's `__getattr__` only after the normal lookup has failed, so names that are
// already bound never come through here.
py::object module_getattr(py::str name) {
  std::string n = name;
  for (const auto& entry : kLazyModules) {
    if (n == entry[0]) {
      py::object table = tbm::import_module(entry[1]);
      // Storing the table on the module lets the next lookup find it directly, without calling
      // this function again.
      tbm::import_module(kModule).attr(entry[0]) = table;
      return table;
    }
  }
  // The error has to be an AttributeError: hasattr() and getattr() with a default swallow that
  // type alone. error_already_set then picks up the pending Python error and carries it through
  // the C++ frames.
  PyErr_SetObject(PyExc_AttributeError,
                  py::str("module '{}' has no attribute '{}'").format(kModule, name).ptr());
  throw py::error_already_set();
}

void bind_names(py::module_ m) {
  m.attr("inspect") = tbm::import_module("inspect");
  m.attr("textwrap") = tbm::import_module("textwrap");
  m.attr("traceback") = tbm::import_module("traceback");
  m.attr("Markdown") = tbm::import_attr("IPython.display", "Markdown");
  m.attr("attr") = tbm::import_module("attr");
  m.attr("widgets") = tbm::import_module("ipywidgets");
  m.attr("go") = tbm::import_module("plotly.graph_objs");
  m.attr("env") = tbm::import_module("tabloom._environment");
  m.attr("get_option") = tbm::import_attr("tabloom.config", "get_option");
  for (const char* name : {"DF_OLD", "execute_asynchronously", "exec_code", "notification", "string_to_code"}) {
    m.attr(name) = tbm::import_attr("tabloom.helper", name);
  }
  m.attr("Block") = tbm::import_attr("tabloom.widgets.block_stack", "Block");
  for (const char* name : {"Singleselect", "Multiselect", "ClipboardTrigger", "Button", "CloseButton", "Text"}) {
    m.attr(name) = tbm::import_attr("tabloom.widgets", name);
  }
  for (const char* name : {"ListInput", "KeyedEntries", "IndentationDictItem", "SideBySideDictItem"}) {
    m.attr(name) = tbm::import_attr("tabloom.widget_groups", name);
  }
  m.def("__getattr__", &module_getattr, py::arg("name"));
}

void bind_constants(py::module_ m) {
  py::list linestyles;
  for (const char* s : {"solid", "dot", "dash", "longdash", "dashdot", "longdashdot"}) linestyles.append(s);
  m.attr("PLOTLY_LINESTYLE_OPTIONS") = linestyles;
  m.attr("SHOW_CODE") = false;
  m.attr("LABEL_WIDTH") = "180px";
  m.attr("ALL_COLUMNS") = "tabloom_all_columns_placeholder";
  m.attr("FIGURE") = kFigure;
  m.attr("PLOTTED_FRAME") = kPlottedFrame;
}

// What each figure type offers: {type name: {"required": [classes], "supported": [classes]}},
// in the order of the figure type chooser. The figure builder reads it when it is built.
void make_offer_registry(py::module_ m) {
  py::dict offers;
  for (const char* name : kFigureTypes) {
    // Each type gets its own dict and lists; shared ones would make a setting offered to one type
    // appear under the others.
    py::dict entry;
    entry["required"] = py::list();
    entry["supported"] = py::list();
    offers[name] = entry;
  }
  m.attr("_figure_type_offers") = offers;
}

// The arguments of the call are dropped and the stored ones are used instead; what `function`
// returns is dropped too, so the caller gets None.
void call_ignoring(py::object self, py::args, py::kwargs) {
  self.attr("function")(*py::tuple(self.attr("arguments")));
}

void callback_init(py::object self, py::object function, py::tuple arguments) {
  self.attr("function") = function;
  self.attr("arguments") = arguments;
}

// Bound under a private name: it is no setting.
void define_callback_class(py::module_ m) {
  m.attr("_CallIgnoringArguments") =
      tbm::PyClass("_CallIgnoringArguments", {tbm::builtin("object")})
          .doc("Calls `function(*arguments)` whatever it is called with (a widget callback).")
          .def("__init__", &callback_init, py::arg("function"), py::arg("arguments"))
          .def("__call__", &call_ignoring)
          .build(kModule);
}

}  // namespace

void define_framework(py::module_ m) {
  // The imported names come first because define_block reads `Block` from the module as its base
  // class. define_note_and_selector in turn needs the FigureBuilderBlock that define_block makes.
  bind_names(m);
  bind_constants(m);
  define_block(m);
  define_result_renderer(m);
  define_note_and_selector(m);
  define_code_record(m);
  define_families(m);
  define_setting_bases(m);
  make_offer_registry(m);
  define_callback_class(m);
}

// ---- helpers of sections.h -----------------------------------------------------------------

PyClass setting_class(const char* name, std::vector<py::object> bases) { return PyClass(name, std::move(bases)); }

// Returns the first match in method resolution order. Comparing the module as well as the name
// keeps a class of the same name defined elsewhere from being taken for the framework's own.
py::object class_in_mro(py::handle cls, const char* name) {
  for (auto base : cls.attr("__mro__")) {
    if (tbm::to_str(base.attr("__name__")) == name &&
        tbm::to_str(py::getattr(base, "__module__", py::str(""))) == kModule)
      return py::reinterpret_borrow<py::object>(base);
  }
  return py::none();
}

void run_base_class_hooks(py::handle subclass, const char* defining_class) {
  py::object cls = class_in_mro(subclass, defining_class);
  if (cls.is_none()) tbm::raise_type_error(std::string(defining_class) + " is not a base of the class");
  // super() starts after the defining class in the subclass's resolution order, so its hook passes
  // control on to the remaining bases rather than calling itself.
  tbm::builtin("super")(cls, subclass).attr("__init_subclass__")();
}

const std::vector<std::string>& figure_types() {
  static const std::vector<std::string> types(std::begin(kFigureTypes), std::end(kFigureTypes));
  return types;
}

namespace {
void check_figure_type(const std::string& name) {
  const auto& types = figure_types();
  if (std::find(types.begin(), types.end(), name) == types.end()) {
    tbm::raise_value_error("'" + name + "' is not a figure type of the plot creator");
  }
}
}  // namespace

std::vector<std::string> all_figure_types_except(const std::vector<std::string>& excluded) {
  // Checking the exclusions first turns a misspelt name into a ValueError; otherwise it would
  // match nothing and the type would stay in the result. Repeats do no harm: excluding "Pie" twice
  // leaves 15 of the 16 types.
  for (const auto& name : excluded) check_figure_type(name);
  std::vector<std::string> kept;
  for (const auto& name : figure_types()) {
    if (std::find(excluded.begin(), excluded.end(), name) == excluded.end()) kept.push_back(name);
  }
  return kept;
}

void offer(py::module_ m, py::handle setting_class, const std::vector<std::string>& types, Offer how) {
  // Converting to py::dict or py::list keeps a reference when the object already has that type, so
  // the append below changes the registry itself and not a copy. make_offer_registry must have run
  // before.
  py::dict offers = m.attr("_figure_type_offers");
  for (const auto& name : types) {
    check_figure_type(name);
    py::dict entry = offers[py::str(name)];
    py::list required = entry["required"];
    py::list supported = entry["supported"];
    // The first offer for a type wins: a class registered as required stays so when offered again
    // as supported, and a repeated offer adds no second entry.
    if (required.contains(setting_class) || supported.contains(setting_class)) continue;
    (how == Offer::required ? required : supported).append(setting_class);
  }
}

py::object global(const char* name) { return tbm::import_attr(kModule, name); }

// Stands in for Python's super() inside a method of `defining_class`. Starting from type(self)
// instead would, for an instance of a subclass, find the same method again and recurse without
// end.
py::object base_of(py::handle self, const char* defining_class) {
  py::object cls = class_in_mro(py::type::of(self), defining_class);
  if (cls.is_none()) cls = global(defining_class);
  return tbm::builtin("super")(cls, self);
}

std::string code_literal(py::handle value) { return tbm::to_str(global("string_to_code")(value)); }

py::object make_code() { return global("Code")(); }

// The text becomes the only item of a list passed under the keyword `field`: field "a" with text
// "b" calls Code(a=["b"]).
py::object make_code(const char* field, const std::string& text) {
  py::list items;
  items.append(py::str(text));
  py::dict kwargs;
  kwargs[field] = items;
  return global("Code")(**kwargs);
}

py::object update_callback(py::handle self) { return self.attr("_request_figure_update"); }

py::object call_ignoring_arguments(py::handle fn, py::tuple args) {
  return global("_CallIgnoringArguments")(fn, args);
}

// Needs a figure builder: a block made with the default None raises AttributeError here.
py::object current_df(py::handle self) {
  return self.attr("figure_builder").attr("frame_keeper").attr("get_current_df")();
}

// list() makes a new Python list, so callers can change it without touching the frame's columns.
py::list current_columns(py::handle self) { return tbm::builtin("list")(current_df(self).attr("columns")); }

py::object converted_or_none(const char* type_name, py::handle value) {
  try {
    return tbm::builtin(type_name)(value);
  } catch (py::error_already_set& e) {
    // Only subclasses of Exception count as a failed conversion; KeyboardInterrupt and SystemExit
    // pass through. With "int", "12" gives 12 and "abc" gives None.
    if (!e.matches(PyExc_Exception)) throw;
    return py::none();
  }
}

// The HTML widget renders its value as markup, so the text is escaped first and a "<" shows as a
// character.
py::object escaped_html(py::handle text) { return tbm::ipywidget("HTML")(tbm::escaped(text)); }

}  // namespace figure_settings
}  // namespace tbm
