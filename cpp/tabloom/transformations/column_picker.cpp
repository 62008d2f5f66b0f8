// ColumnPicker: a multi-column choice over the columns of a step's input frame.
#include "tbm/tbm.h"

namespace {

// Wraps a multi-select in a box that other steps embed, filling it with the labels of the step's
// input frame. The choice is held by the inner multi-select alone: reading or setting the picker's
// value passes straight through, and the code literals are built from it on request. Changes
// travel from the multi-select to the picker, which hands itself to the owner's callback.
constexpr const char* kMod = "tabloom.transformations.column_picker";

void picker_init(py::object self, py::object transformation, py::object width, bool focus_after_init,
                 bool set_all_columns_as_default, py::object on_change, py::kwargs kwargs) {
  tbm::super_of(kMod, "ColumnPicker", self).attr("__init__")(**kwargs);
  self.attr("add_class")("tabloom-overflow-visible");
  self.attr("transformation") = transformation;
  // The labels are read once, at construction; a picker does not follow later changes of the
  // frame.
  py::list columns = tbm::builtin("list")(transformation.attr("get_df")().attr("columns"));
  // labels of any kind, tuples of a two-level header too, are given as label/value records
  py::list options;
  for (auto column : columns) {
    py::dict option;
    // Only the shown label is turned into text. A tuple ("a", 1) appears as "('a', 1)" while its
    // value stays the tuple, so the generated code can still address the column.
    option["label"] = py::str(column);
    option["value"] = column;
    options.append(option);
  }
  self.attr("multiselect") = tbm::import_attr("tabloom.widgets.selectize", "Multiselect")(
      py::arg("options") = options, py::arg("value") = set_all_columns_as_default ? columns : py::list(),
      py::arg("placeholder") = "Choose column(s)", py::arg("width") = width,
      py::arg("focus_after_init") = focus_after_init);
  self.attr("children") = py::make_tuple(self.attr("multiselect"));
  // `on_change` is called with the picker after every change of the choice
  self.attr("_on_change") = on_change;
  // Registered last, when the multi-select and the callback are both in place.
  self.attr("multiselect").attr("on_change")(tbm::bound(self, "_on_choice_change"));
}

// The argument is the inner widget and is ignored; the callback gets the picker, whose `value`
// gives the new choice. Without a callback the change passes silently.
void picker_on_choice_change(py::object self, py::object) {
  py::object callback = py::getattr(self, "_on_change", py::none());
  if (!callback.is_none()) callback(self);
}

// get_df_code puts this literal in the brackets of the input frame, giving the form df[["a",
// "b"]], which is a frame even for one label.
std::string columns_code(py::object self) {
  return tbm::list_code(self.attr("multiselect").attr("value"));
}

}  // namespace

PYBIND11_MODULE(column_picker, m) {
  tbm::PyClass("ColumnPicker", {tbm::import_attr("ipywidgets", "VBox")})
      .doc("Chooses columns of the step's input frame.")
      .def("__init__", &picker_init, py::arg("transformation"), py::arg("width") = py::none(),
           py::arg("focus_after_init") = false, py::arg("set_all_columns_as_default") = false,
           py::arg("on_change") = py::none())
      .def("_on_choice_change", &picker_on_choice_change, py::arg("widget"))
      .property(
          "value", [](py::object self) { return self.attr("multiselect").attr("value"); },
          [](py::object self, py::object v) { self.attr("multiselect").attr("value") = v; },
          "The chosen column labels in order.")
      .def("get_columns_code", &columns_code, "A list literal of the chosen labels.")
      .def(
          "get_df_code", [](py::object self) { return std::string(tbm::DF_OLD) + "[" + columns_code(self) + "]"; },
          "The chosen columns of the input frame, also valid as an assignment target.")
      .def("has_column_names", [](py::object self) { return true; }, "The choice is a plain list of labels.")
      .build(m);
}
