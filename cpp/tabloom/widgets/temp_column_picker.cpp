// The preview-column chooser of the main window: a compact toggle that names how many
// columns the grid previews and opens a searchable multiselect of all columns.
//
// `value` holds the chosen column positions (frame order). The selection that outlives a
// step is kept as column labels (`get_selection()`), so that it follows its columns
// when a step adds, drops or moves others; None means "the default for the frame".
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.widgets.temp_column_picker";

py::list range_list(py::ssize_t start, py::ssize_t stop) {
  py::list out;
  for (py::ssize_t i = start; i < stop; ++i) out.append(py::int_(i));
  return out;
}

// The positions shown when no selection applies: all columns, or the first and last
// FIRST_AND_LAST_COUNT columns of a wide frame.
py::list default_positions(py::object self) {
  py::ssize_t n = py::len(self.attr("_labels"));
  py::ssize_t k = self.attr("FIRST_AND_LAST_COUNT").cast<py::ssize_t>();
  bool first_and_last = tbm::truthy(self.attr("_show_first_and_last"));
  if (first_and_last && n > 2 * k) {
    py::list out = range_list(0, k);
    for (auto p : range_list(n - k, n)) out.append(p);
    return out;
  }
  return range_list(0, n);
}

// Positions of the frame's columns whose labels are in `selection`, in frame order.
// pandas' isin compares labels as the frame does (missing-value labels included).
py::list positions_of(py::object columns, py::object selection) {
  if (selection.is_none()) return py::list();
  py::object mask = columns.attr("isin")(tbm::builtin("list")(selection));
  return tbm::import_attr("numpy", "flatnonzero")(mask).attr("tolist")();
}

std::string summary_text(py::object self) {
  py::ssize_t shown = py::len(self.attr("value"));
  py::ssize_t n = py::len(self.attr("_labels"));
  return tbm::thousands(py::int_(shown)) + " of " + tbm::thousands(py::int_(n)) + " columns";
}

void init(py::object self, py::object df, py::object selection, bool show_all_columns, bool show_first_and_last,
          py::object width, py::object multi_select_width, py::kwargs kwargs) {
  tbm::super_of(kMod, "TempColumnPicker", self).attr("__init__")(**kwargs);
  if (!tbm::isinstance_of(df, "pandas", "DataFrame")) {
    tbm::raise_type_error("TempColumnPicker needs a pandas.DataFrame as df, not " +
                          tbm::to_str(py::type::of(df)));
  }
  py::object columns = df.attr("columns");
  self.attr("_labels") = tbm::builtin("list")(columns);
  self.attr("_show_all_columns") = py::bool_(show_all_columns);
  self.attr("_show_first_and_last") = py::bool_(show_first_and_last);
  self.attr("add_class")("tabloom-temp-column-picker");

  py::list positions = positions_of(columns, selection);
  if (py::len(positions) == 0) positions = default_positions(self);

  self.attr("_dtypes") = df.attr("dtypes");
  self.attr("_multi_select_width") = multi_select_width;

  py::module_ widgets = tbm::import_module("ipywidgets");
  py::object toggle = widgets.attr("ToggleButton")(py::arg("value") = false,
                                                   py::arg("tooltip") = "Choose the columns that the grid shows");
  if (!width.is_none()) toggle.attr("add_class")("tabloom-width-" + tbm::to_str(width));
  self.attr("toggle") = toggle;

  self.attr("value") = positions;
  toggle.attr("description") = summary_text(self);
  toggle.attr("observe")(tbm::bound(self, "_on_toggle"), py::arg("names") = "value");
  self.attr("children") = py::make_tuple(toggle);
}

// The list of columns to choose from, made when the user first opens it (or it is asked for):
// a frame of many columns costs nothing until then.
py::object picker_multiselect(py::object self) {
  py::object multiselect = tbm::own_attr(self, "_multiselect");
  if (!multiselect.is_none()) return multiselect;
  py::list options;
  py::list labels = self.attr("_labels");
  py::list dtypes = self.attr("_dtypes").attr("tolist")();
  for (size_t i = 0; i < labels.size(); ++i) {
    py::dict option;
    option["label"] = py::str(labels[i]);
    option["value"] = py::int_(i);
    option["description"] = py::str(dtypes[i]);
    options.append(option);
  }
  multiselect = tbm::import_attr("tabloom.widgets", "Multiselect")(
      py::arg("options") = options, py::arg("placeholder") = "Choose columns",
      py::arg("width") = self.attr("_multi_select_width"),
      py::arg("on_change") = tbm::bound(self, "_on_multiselect_change"));
  if (!tbm::truthy(self.attr("toggle").attr("value"))) multiselect.attr("add_class")("tabloom-hidden");
  multiselect.attr("value") = tbm::builtin("list")(self.attr("value"));
  self.attr("_multiselect") = multiselect;
  self.attr("children") = py::make_tuple(self.attr("toggle"), multiselect);
  return multiselect;
}

void on_multiselect_change(py::object self, py::object widget) {
  py::list positions;
  for (auto p : widget.attr("value")) positions.append(py::int_(py::reinterpret_borrow<py::object>(p)));
  positions.attr("sort")();
  self.attr("value") = positions;
  if (py::hasattr(self, "toggle")) self.attr("toggle").attr("description") = summary_text(self);
}

void on_toggle(py::object self, py::object change) {
  py::object multiselect = self.attr("multiselect");
  if (tbm::truthy(py::object(change["new"]))) {
    multiselect.attr("remove_class")("tabloom-hidden");
  } else {
    multiselect.attr("add_class")("tabloom-hidden");
  }
}

py::object get_selection(py::object self) {
  py::list value = tbm::builtin("list")(self.attr("value"));
  if (py::len(value) == 0 || value.equal(default_positions(self))) return py::none();
  py::list labels;
  py::object all_labels = self.attr("_labels");
  for (auto p : value) labels.append(all_labels[p]);
  return labels;
}

void picker_close(py::object self) {
  for (const char* name : {"toggle", "_multiselect"}) {
    py::object widget = tbm::own_attr(self, name);
    if (!widget.is_none()) tbm::close_widget_tree(widget);
  }
  tbm::super_of(kMod, "TempColumnPicker", self).attr("close")();
}

}  // namespace

PYBIND11_MODULE(temp_column_picker, m) {
  m.doc() = "The preview-column chooser of the main window.";
  py::module_ widgets = py::module_::import("ipywidgets");
  py::module_ traitlets = py::module_::import("traitlets");
  tbm::PyClass("TempColumnPicker", {widgets.attr("HBox")})
      .doc("Chooses the columns that the grid previews.\n\n"
           "`value` is the list of chosen column positions. `get_selection()` returns the chosen\n"
           "column labels, or None when the choice is the frame's default (all columns, or the\n"
           "first and last FIRST_AND_LAST_COUNT columns when `show_first_and_last` is set).\n"
           "A `selection` of labels none of which the frame has falls back to that default.")
      .attr("FIRST_AND_LAST_COUNT", py::int_(50))
      .attr("value", traitlets.attr("List")(py::arg("trait") = traitlets.attr("Int")()))
      .def("__init__", &init, py::arg("df"), py::arg("selection") = py::none(), py::arg("show_all_columns") = true,
           py::arg("show_first_and_last") = false, py::arg("width") = py::none(),
           py::arg("multi_select_width") = py::none())
      .property("multiselect", &picker_multiselect,
                [](py::object self, py::object widget) { self.attr("_multiselect") = widget; },
                "The dropdown of the columns to choose from (made when first opened).")
      .def("_on_multiselect_change", &on_multiselect_change, py::arg("widget"))
      .def("_on_toggle", &on_toggle, py::arg("change"))
      .def("get_selection", &get_selection,
           "The chosen column labels, or None when the choice is the frame's default.")
      .def("close", &picker_close)
      .build(m);
}
