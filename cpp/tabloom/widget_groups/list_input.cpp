// ListInput: an editable list of item widgets of one class; `value` is the list of the item values.
#include "../widgets/protocol.h"

namespace {

constexpr const char* kMod = "tabloom.widget_groups.list_input";

bool accept_all(py::object) { return true; }

// The settings that `create_selector` and `list_value` read are stored before
// `init_selector_group` sets up the rows. `item_kwargs` is copied, so entries the caller later
// adds to its own dict do not reach new rows. Without a header the box has two children, the rows
// and the add button, and no placeholder.
void list_init(py::object self, py::object item_class, py::object item_kwargs, py::object item_is_valid,
               py::object header, py::object add_button_text, py::object focus_after_init) {
  tbm::super_of(kMod, "ListInput", self).attr("__init__")();
  self.attr("add_class")("tabloom-overflow-visible");
  self.attr("item_class") = item_class.is_none() ? tbm::import_attr("tabloom.widgets.text", "Text") : item_class;
  self.attr("item_kwargs") = item_kwargs.is_none() ? py::dict() : tbm::dict_copy(item_kwargs);
  self.attr("item_is_valid") = item_is_valid.is_none() ? tbm::import_attr(kMod, "_accept_all") : item_is_valid;
  self.attr("focus_after_init") = focus_after_init;
  self.attr("init_selector_group")(py::arg("add_button_text") = add_button_text);
  py::list children;
  if (!header.is_none()) children.append(header);
  children.append(self.attr("selector_group"));
  children.append(self.attr("add_selector_button"));
  self.attr("children") = children;
}

// Builds the input widget first, then wraps it in the row that carries the delete button.
// `focus_after_init` overrides an entry of that name in `item_kwargs`, so every `item_class` must
// accept this argument. The copy keeps the flag of one row out of the stored arguments.
py::object create_selector(py::object self, py::object show_delete_button, py::object focus_after_init) {
  py::dict kw = tbm::dict_copy(self.attr("item_kwargs"));
  kw["focus_after_init"] = focus_after_init;
  py::object item = self.attr("item_class")(**kw);
  return tbm::import_attr(kMod, "ListInputItem")(item, py::arg("selector_group") = self,
                                                 py::arg("show_delete_button") = show_delete_button);
}

// Tests the value itself, not the row, and reads it once, so the object tested is the one
// returned. Duplicates stay: with a test that rejects empty text, rows "a", "" and "a" give ["a",
// "a"]. The default test accepts everything, so empty rows are then listed too.
py::list list_value(py::object self) {
  py::list out;
  for (auto row : self.attr("get_selectors")()) {
    py::object value = row.attr("item").attr("value");
    if (tbm::truthy(self.attr("item_is_valid")(value))) out.append(value);
  }
  return out;
}

}  // namespace

PYBIND11_MODULE(list_input, m) {
  py::module_ widgets = py::module_::import("ipywidgets");
  py::module_ parts = py::module_::import("tabloom.transformations.step_parts");
  m.def("_accept_all", &accept_all, py::arg("x"));

  tbm::PyClass("ListInputItem", {parts.attr("SelectorMixin"), widgets.attr("HBox")})
      .doc("One entry of a ListInput: the item widget and its delete button.")
      .def("__init__",
           [](py::object self, py::object item, py::kwargs kwargs) {
             // The base initialiser gets `selector_group` and `show_delete_button` through
             // `kwargs`. It has to run before the children are set, since `delete_selector_button`
             // is read there and is not created in this class.
             tbm::super_of(kMod, "ListInputItem", self).attr("__init__")(**kwargs);
             self.attr("add_class")("tabloom-overflow-visible");
             self.attr("item") = item;
             self.attr("children") = py::make_tuple(item, self.attr("delete_selector_button"));
           },
           py::arg("item"))
      .build(m);

  tbm::PyClass("ListInput", {parts.attr("SelectorGroupMixin"), widgets.attr("VBox")})
      .doc("An editable list of widgets of `item_class` built with `item_kwargs`; `value` lists the values\n"
           "of the items that pass `item_is_valid`, in the order shown.")
      .def("__init__", &list_init, py::arg("item_class") = py::none(), py::arg("item_kwargs") = py::none(),
           py::arg("item_is_valid") = py::none(), py::arg("header") = py::none(), py::arg("add_button_text") = "add",
           py::arg("focus_after_init") = false)
      .def(
          "get_initial_selector",
          [](py::object self) {
            return self.attr("create_selector")(py::arg("show_delete_button") = false,
                                                py::arg("focus_after_init") = self.attr("focus_after_init"));
          })
      .def("create_selector", &create_selector, py::arg("show_delete_button") = py::none(),
           py::arg("focus_after_init") = true)
      .property("value", &list_value, "The values of the valid items, in order.")
      .build(m);
}
