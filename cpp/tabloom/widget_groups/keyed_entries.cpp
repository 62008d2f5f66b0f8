// KeyedEntries: an input of key/value rows that builds a dictionary.
#include "../widgets/protocol.h"

namespace {

// The super calls and the lookups of `_accept_all` and the default row class find their targets
// through this dotted name, so it has to match the path under which Python imports the module.
constexpr const char* kMod = "tabloom.widget_groups.keyed_entries";

bool accept_all(py::object) { return true; }

// Gives a fresh dict that the caller may change. KeyedEntries hands the same `key_kwargs` object
// to each row it creates, and `item_init` writes `focus_after_init` into the result; without the
// copy that entry would end up in the shared dict. Anything without `keys` raises a TypeError
// worded like Python's own for `**`.
py::dict mapping_or_raise(py::handle kwargs) {
  if (!py::hasattr(kwargs, "keys")) {
    tbm::raise_type_error("argument after ** must be a mapping, not " +
                          tbm::to_str(py::type::of(kwargs).attr("__name__")));
  }
  return tbm::dict_copy(kwargs);
}

// Extra keyword arguments do not go to the VBox: they are stored as the arguments for the rows.
// The row class, these arguments and the focus flag are set before `init_selector_group`, because
// `get_initial_selector` and `create_selector` read them whenever a row is built.
void entries_init(py::object self, py::object header, py::object item_class, py::object add_button_text,
                  py::object focus_after_init, py::kwargs kwargs) {
  tbm::super_of(kMod, "KeyedEntries", self).attr("__init__")();
  self.attr("add_class")("tabloom-overflow-visible");
  self.attr("item_class") = item_class.is_none() ? tbm::import_attr(kMod, "SideBySideDictItem") : item_class;
  self.attr("kwargs") = tbm::dict_copy(kwargs);
  self.attr("focus_after_init") = focus_after_init;
  self.attr("init_selector_group")(py::arg("add_button_text") = add_button_text);
  // each input gets its own empty header: a shared one would be closed with the first input
  if (header.is_none()) header = tbm::import_attr("ipywidgets", "VBox")();
  self.attr("children") = py::make_tuple(header, self.attr("selector_group"), self.attr("add_selector_button"));
}

// Later entries win: the stored arguments come first, then those of this call, then the three set
// by name. With `key_class` A stored and B passed here, the row gets B. Merging into a copy keeps
// one row's arguments out of the next row's.
py::object create_selector(py::object self, py::object focus_after_init, py::object show_delete_button,
                           py::kwargs kwargs) {
  py::dict merged = tbm::dict_copy(self.attr("kwargs"));
  for (auto item : kwargs) merged[item.first] = item.second;
  merged["focus_after_init"] = focus_after_init;
  merged["selector_group"] = self;
  merged["show_delete_button"] = show_delete_button;
  return self.attr("item_class")(**merged);
}

// Builds a new dictionary on each read and leaves out rows whose test fails. When two valid rows
// share a key, the later value wins but the key keeps its first position: rows a=1, b=2, a=3 give
// {a: 3, b: 2}. Keys must be hashable.
py::dict entries_value(py::object self) {
  py::dict out;
  for (auto row : self.attr("get_selectors")()) {
    if (!tbm::truthy(row.attr("is_valid")())) continue;
    py::object key = row.attr("key");
    out[key] = row.attr("value");
  }
  return out;
}

// `key_class` must accept `focus_after_init`, which replaces an entry of that name in
// `key_kwargs`; the value input is not given it. The default class `object` accepts no arguments,
// so a real class has to be passed.
void item_init(py::object self, py::object focus_after_init, py::object key_class, py::object key_kwargs,
               py::object key_is_valid, py::object value_class, py::object value_kwargs, py::object value_is_valid,
               py::kwargs kwargs) {
  tbm::super_of(kMod, "_BaseDictItem", self).attr("__init__")(**kwargs);
  self.attr("add_class")("tabloom-overflow-visible");
  self.attr("key_is_valid") = key_is_valid.is_none() ? tbm::import_attr(kMod, "_accept_all") : key_is_valid;
  self.attr("value_is_valid") = value_is_valid.is_none() ? tbm::import_attr(kMod, "_accept_all") : value_is_valid;
  py::dict key_kw = mapping_or_raise(key_kwargs);
  key_kw["focus_after_init"] = focus_after_init;
  self.attr("key_item") = key_class(**key_kw);
  self.attr("value_item") = value_class(**mapping_or_raise(value_kwargs));
  // Comes last because the subclass's `render` reads `key_item` and `value_item` to lay out the
  // row.
  self.attr("render")();
}

// Returns whatever the deciding test returned, not necessarily a bool, so `entries_value` checks
// it for truthiness. The value test does not run for a rejected key and need not cope with that
// case.
py::object item_is_valid(py::object self) {
  py::object ok = self.attr("key_is_valid")(self.attr("key"));
  if (!tbm::truthy(ok)) return ok;
  return self.attr("value_is_valid")(self.attr("value"));
}

}  // namespace

PYBIND11_MODULE(keyed_entries, m) {
  py::module_ widgets = py::module_::import("ipywidgets");
  py::module_ parts = py::module_::import("tabloom.transformations.step_parts");
  m.def("_accept_all", &accept_all, py::arg("x"));

  tbm::PyClass("_BaseDictItem", {parts.attr("SelectorMixin"), widgets.attr("HBox")})
      .doc("One key/value row. Subclasses lay it out in render().")
      .def("__init__", &item_init, py::arg("focus_after_init") = true, py::arg("key_class") = tbm::builtin("object"),
           py::arg("key_kwargs") = py::dict(), py::arg("key_is_valid") = py::none(),
           py::arg("value_class") = tbm::builtin("object"), py::arg("value_kwargs") = py::dict(),
           py::arg("value_is_valid") = py::none())
      .property("key", [](py::object self) { return self.attr("key_item").attr("value"); }, "The key.")
      .property("value", [](py::object self) { return self.attr("value_item").attr("value"); }, "The value.")
      .def("is_valid", &item_is_valid, "The key test, then (when it passes) the value test.")
      .def(
          "render", [](py::object self) { tbm::raise_not_implemented("TO BE OVERRIDEN"); },
          "TO BE OVERRIDEN: sets the row's children.")
      .build(m);

  tbm::PyClass("SideBySideDictItem", {m.attr("_BaseDictItem")})
      .doc("A row with key, value and delete button side by side.")
      .def("render",
           [](py::object self) {
             self.attr("children") =
                 py::make_tuple(self.attr("key_item"), self.attr("value_item"), self.attr("delete_selector_button"));
           })
      .build(m);

  tbm::PyClass("IndentationDictItem", {m.attr("_BaseDictItem")})
      .doc("A row with the key above the indented value, and the delete button on the right.")
      .def("render",
           [](py::object self) {
             py::module_ w = py::module_::import("ipywidgets");
             // HTML collapses ordinary spaces, so the indent is made of twelve non-breaking ones.
             std::string spacer;
             for (int i = 0; i < 12; ++i) spacer += "&nbsp;";
             py::object indented =
                 w.attr("HBox")(py::make_tuple(w.attr("HTML")(spacer), self.attr("value_item")));
             py::object block = w.attr("VBox")(py::make_tuple(self.attr("key_item"), indented));
             self.attr("children") = py::make_tuple(block, self.attr("delete_selector_button"));
           })
      .build(m);

  tbm::PyClass("KeyedEntries", {parts.attr("SelectorGroupMixin"), widgets.attr("VBox")})
      .doc("An input of key/value rows; `value` is the dictionary of the valid rows.")
      .def("__init__", &entries_init, py::arg("header") = py::none(), py::arg("item_class") = py::none(),
           py::arg("add_button_text") = "add", py::arg("focus_after_init") = false)
      .property("value", &entries_value, "The dictionary of the valid rows, in row order.")
      .def(
          "get_initial_selector",
          [](py::object self) {
            // The first row is requested without a delete button, and it takes the focus only if
            // the whole input was told to; rows created with the defaults of `create_selector` ask
            // for the focus.
            return self.attr("create_selector")(py::arg("focus_after_init") = self.attr("focus_after_init"),
                                                py::arg("show_delete_button") = false);
          })
      .def("create_selector", &create_selector, py::arg("focus_after_init") = true,
           py::arg("show_delete_button") = py::none())
      .build(m);
}
