// Shared parts of transformation dialogs.
//
//   SelectorGroupMixin  first base of a box that hosts a growing list of rows with an add button
//   SelectorMixin       first base of a row; gives it a delete button
//   SingleColumnSelector  a Singleselect of column labels that always holds a column
//   ValueSelector       an input for one cell value: a typed value, another column, or missing
#include "../widgets/protocol.h"
#include "tbm/typed_values.h"

namespace {

// Builds the pieces of a dialog: a box whose rows can be added and deleted, a column dropdown, and
// an input that turns one cell value into code and into HTML text. The box asks its own
// overridable methods for new rows, and a row's delete button hands the row back to its host for
// removal. The value input swaps the widget in its outlet when the kind changes, and the code and
// description methods read the same dropdown again. init_selector_group has to run before rows are
// added, removed or listed, because it creates the box they live in.
constexpr const char* kMod = "tabloom.transformations.step_parts";

// --- SelectorMixin --------------------------------------------------------------------------

void selector_init(py::object self, py::object selector_group, py::object show_delete_button, py::args args,
                   py::kwargs kwargs) {
  // The mixin comes first among a row's bases, so this call passes the remaining arguments on to
  // the widget base behind it.
  tbm::super_of(kMod, "SelectorMixin", self).attr("__init__")(*args, **kwargs);
  self.attr("selector_group") = selector_group;
  self.attr("show_delete_button") = show_delete_button;
  py::object button = tbm::import_attr("tabloom.widgets.glyph_button", "CloseButton")(
      py::arg("on_click") = tbm::bound(self, "_on_delete_selector_click"), py::arg("tooltip") = "Delete");
  button.attr("add_class")("tabloom-selector-delete-button");
  // The button exists even when it is hidden, so a row can place it without a test. The default
  // None counts as false and hides it.
  if (!tbm::truthy(show_delete_button)) button.attr("add_class")("tabloom-hidden");
  // The button is only stored here; putting it among the row's children is left to the row.
  self.attr("delete_selector_button") = button;
}

void on_delete_click(py::object self, py::object button) {
  // a row built without a delete button stays, whatever reaches its hidden button
  if (!tbm::truthy(self.attr("show_delete_button"))) return;
  // In a row, selector_group is the host object that has remove_selector, whereas in the host the
  // same name holds the VBox. A row without a host ignores the click.
  py::object group = self.attr("selector_group");
  if (!group.is_none()) group.attr("remove_selector")(self);
}

// --- SelectorGroupMixin ---------------------------------------------------------------------

void init_selector_group(py::object self, py::object add_button_text) {
  // Each call makes a fresh box, so a second call would leave the earlier rows behind in the old
  // one.
  py::object box = tbm::ipywidget("VBox")();
  box.attr("add_class")("tabloom-selector-group");
  self.attr("selector_group") = box;
  self.attr("add_selector_button") = tbm::import_attr("tabloom.widgets.button", "Button")(
      py::arg("description") = add_button_text, py::arg("icon") = "plus",
      py::arg("on_click") = tbm::bound(self, "_on_add_selector_click"));
  self.attr("add_selector_button").attr("add_class")("tabloom-add-selector-button");
  // The first row is built last, so an override of get_initial_selector can already use the box
  // and the add button.
  box.attr("children") = py::make_tuple(self.attr("get_initial_selector")());
}

// The add button's handler calls this function directly, so a Python override of add_selector is
// not reached by a click; an override of get_new_selector is.
void add_selector(py::object self) {
  py::object box = self.attr("selector_group");
  // ipywidgets keeps children as a tuple and notices a change only on assignment, hence the copy
  // to a list and the assignment below.
  py::list children = tbm::builtin("list")(box.attr("children"));
  children.append(self.attr("get_new_selector")());
  box.attr("children") = children;
}

// Rebuilds the children without the given row and then closes it: from rows a, b, c, removing b
// leaves a, c in that order. No minimum is kept, so the last row can go too.
void remove_selector(py::object self, py::object selector) {
  py::object box = self.attr("selector_group");
  py::list kept;
  bool found = false;
  for (auto child : box.attr("children")) {
    // Compares identity, not equality, so only this very widget is dropped.
    if (child.is(selector)) {
      found = true;
    } else {
      kept.append(child);
    }
  }
  // A row that is not in the box, such as one already removed, is left alone and not closed.
  if (!found) return;
  box.attr("children") = kept;
  // Closing comes after the box has let go of the row, so the box never holds closed widgets.
  tbm::close_widget_tree(selector);
}

// --- SingleColumnSelector -------------------------------------------------------------------

void single_column_init(py::object self, py::kwargs kwargs) {
  // The defaults go into a copy, and setdefault lets a value given by the caller win.
  py::dict kw = tbm::dict_copy(kwargs);
  kw.attr("setdefault")("set_soft_value", true);
  kw.attr("setdefault")("placeholder", "Choose column");
  tbm::super_of(kMod, "SingleColumnSelector", self).attr("__init__")(**kw);
}

// --- ValueSelector --------------------------------------------------------------------------

constexpr const char* kKindValue = "value";
// These strings are the values behind the dropdown's labels; the change handler, the code and the
// description all compare against them.
constexpr const char* kKindColumn = "column";
constexpr const char* kKindMissing = "missing";

void value_selector_init(py::object self, py::object step, py::object series, bool show_column,
                         bool show_missing_value, py::object focus_after_init) {
  tbm::super_of(kMod, "ValueSelector", self).attr("__init__")();
  self.attr("add_class")("tabloom-overflow-visible");
  self.attr("step") = step;
  // The series only supplies the data type by which typed text is read; with None the text becomes
  // a string literal.
  self.attr("series") = series;
  py::list kinds;
  kinds.append(py::make_tuple("Value", kKindValue));
  if (show_column) kinds.append(py::make_tuple("Column", kKindColumn));
  if (show_missing_value) kinds.append(py::make_tuple("Missing value", kKindMissing));
  py::object select = tbm::import_attr("tabloom.widgets.selectize", "Singleselect");
  self.attr("kind_dropdown") = select(py::arg("options") = kinds, py::arg("set_soft_value") = true,
                                      py::arg("width") = "sm",
                                      py::arg("on_change") = tbm::bound(self, "_on_kind_change"));
  self.attr("value_input") = tbm::import_attr("tabloom.widgets.text", "Text")(
      py::arg("placeholder") = "Value", py::arg("width") = "md", py::arg("focus_after_init") = focus_after_init);
  // None marks the column dropdown as not built yet; the first switch to the column kind creates
  // it.
  self.attr("column_dropdown") = py::none();
  self.attr("outlet") = tbm::ipywidget("HBox")();
  self.attr("outlet").attr("add_class")("tabloom-overflow-visible");
  py::list children;
  // With a single kind there is nothing to choose, so the dropdown is left out of the display, but
  // it is still read for the current kind.
  if (py::len(kinds) > 1) children.append(self.attr("kind_dropdown"));
  children.append(self.attr("outlet"));
  self.attr("children") = children;
  // Fills the outlet for the starting kind. It must stay last, since the handler uses the value
  // input, the column dropdown field and the outlet.
  self.attr("_on_kind_change")(self.attr("kind_dropdown"));
}

// Reads the kind from the stored dropdown, not from the argument. For a missing value the outlet
// is left empty.
void on_kind_change(py::object self, py::object dropdown) {
  std::string kind = tbm::to_str(self.attr("kind_dropdown").attr("value"));
  py::list children;
  if (kind == kKindValue) {
    children.append(self.attr("value_input"));
  } else if (kind == kKindColumn) {
    // Built once and then reused, so the chosen column survives a switch to another kind and back.
    // Its options are the frame's columns at the time of that first switch.
    if (self.attr("column_dropdown").is_none()) {
      py::object columns = tbm::builtin("list")(self.attr("step").attr("get_df")().attr("columns"));
      self.attr("column_dropdown") = tbm::import_attr(kMod, "SingleColumnSelector")(
          py::arg("options") = columns, py::arg("width") = "md", py::arg("focus_after_init") = true);
    }
    children.append(self.attr("column_dropdown"));
  }
  self.attr("outlet").attr("children") = children;
}

// Sorts a column into the kinds that typed_value_code treats specially. An empty result, for None
// or another type such as text, means a plain string literal.
std::string dtype_kind(py::handle series) {
  if (series.is_none()) return "";
  py::module_ types = tbm::import_module("pandas.api.types");
  py::object dtype = series.attr("dtype");
  // Has to come before the numeric test, because pandas counts booleans as numeric and a boolean
  // column would otherwise be read as numbers.
  if (types.attr("is_bool_dtype")(dtype).cast<bool>()) return "bool";
  if (types.attr("is_numeric_dtype")(dtype).cast<bool>()) return "number";
  if (types.attr("is_datetime64_any_dtype")(dtype).cast<bool>()) return "datetime";
  if (types.attr("is_timedelta64_dtype")(dtype).cast<bool>()) return "timedelta";
  return "";
}

// The typed text as a literal that fits the column.
std::string typed_value_code(py::object self) {
  // Kept as typed: the branches for numbers, booleans and dates strip it themselves, while for a
  // text column the surrounding spaces belong to the value.
  py::str text = py::str(self.attr("value_input").attr("value"));
  std::string kind = dtype_kind(self.attr("series"));
  // Escaped for the notices only; the generated code uses the unescaped text.
  std::string shown = tbm::html_escape(text.cast<std::string>());
  if (kind == "number") {
    py::object stripped = text.attr("strip")();
    // int goes first so that 3 stays a whole number; 2.5 fails there and is taken by float. Text
    // that both refuse ends in the notice below.
    for (const char* type : {"int", "float"}) {
      try {
        return tbm::string_to_code(tbm::builtin(type)(stripped));
      } catch (py::error_already_set&) {
      }
    }
    tbm::raise_tabloom_error("The value '" + shown + "' is not a number, but the column holds numbers.");
  }
  if (kind == "bool") {
    // Case and outer spaces do not matter, so " TRUE " gives True, but 1 or yes is refused.
    std::string lowered = text.attr("strip")().attr("lower")().cast<std::string>();
    if (lowered == "true") return "True";
    if (lowered == "false") return "False";
    tbm::raise_tabloom_error("The value '" + shown + "' is neither True nor False, but the column holds booleans.");
  }
  // dates and durations as the user reads them, never a bare number (pandas would read -1 as
  // the year 1 BC, or as -1 nanosecond); the code shows the typed text
  if (kind == "datetime" || kind == "timedelta") {
    bool moment = kind == "datetime";
    py::object stripped = text.attr("strip")();
    py::object dtype = self.attr("series").attr("dtype");
    std::string why;
    // The parsed value serves only as a check: None means unreadable, with the reason in why. The
    // code below is built from the stripped text.
    py::object value = moment ? tbm::typed_moment(stripped, &why, dtype) : tbm::typed_time_span(stripped, &why, dtype);
    if (value.is_none()) {
      tbm::raise_tabloom_error("The value '" + shown + "' cannot be read as a " +
                               (moment ? "date and time" : "time span") + ": " + why + ".");
    }
    return std::string(moment ? "pd.Timestamp(" : "pd.Timedelta(") + tbm::string_to_code(stripped) + ")";
  }
  // Empty input is accepted here and gives an empty string literal, whereas a number or boolean
  // column refuses it.
  return tbm::string_to_code(text);
}

// Raises the notice of typed_value_code when the text does not fit the column, so callers get
// either an expression or an error.
std::string get_value_code(py::object self) {
  std::string kind = tbm::to_str(self.attr("kind_dropdown").attr("value"));
  if (kind == kKindMissing) return "np.nan";
  if (kind == kKindColumn) {
    return std::string(tbm::DF_OLD) + "[" + tbm::string_to_code(self.attr("column_dropdown").attr("value")) + "]";
  }
  return typed_value_code(self);
}

// Does not check the typed text against the column, so it can describe a value that get_value_code
// refuses. Labels and text are escaped because the result is HTML.
std::string get_value_description(py::object self) {
  std::string kind = tbm::to_str(self.attr("kind_dropdown").attr("value"));
  if (kind == kKindMissing) return "missing value";
  if (kind == kKindColumn) {
    return "column <b>" + tbm::html_escape(tbm::to_str(self.attr("column_dropdown").attr("value"))) + "</b>";
  }
  return "<b>" + tbm::html_escape(tbm::to_str(self.attr("value_input").attr("value"))) + "</b>";
}

}  // namespace

PYBIND11_MODULE(step_parts, m) {
  py::object object = tbm::builtin("object");

  tbm::PyClass("SelectorMixin", {object})
      .doc("Mixin of a row in a SelectorGroupMixin host: keeps `selector_group` (the host) and adds\n"
           "`delete_selector_button`, shown when `show_delete_button` is true, which removes the row.")
      .def("__init__", &selector_init, py::arg("selector_group") = py::none(),
           py::arg("show_delete_button") = py::none())
      .def("_on_delete_selector_click", &on_delete_click, py::arg("button"))
      .build(m);

  // The first row is created without show_delete_button and so hides its button, while rows from
  // the add button pass true. create_selector is not given the host, so an override has to pass it
  // to the row itself for deletion to work.
  tbm::PyClass("SelectorGroupMixin", {object})
      .doc("Mixin of a box that hosts a list of rows with an add button. The host calls\n"
           "init_selector_group(add_button_text) once and places `selector_group` and `add_selector_button`.")
      .def("init_selector_group", &init_selector_group, py::arg("add_button_text") = "add")
      .def(
          "create_selector",
          [](py::object self, py::object show_delete_button, py::kwargs kwargs) -> py::object {
            // This always raises, so a host must override create_selector, or both methods that
            // call it, before init_selector_group runs.
            tbm::raise_not_implemented("TO BE OVERRIDEN");
          },
          py::arg("show_delete_button") = py::none(),
          "TO BE OVERRIDEN: returns a new row, with its delete button shown when show_delete_button is true.")
      .def(
          "get_initial_selector", [](py::object self) { return self.attr("create_selector")(); },
          "CAN BE OVERRIDEN: the first row.")
      .def(
          "get_new_selector",
          [](py::object self) { return self.attr("create_selector")(py::arg("show_delete_button") = true); },
          "CAN BE OVERRIDEN: the row that the add button appends.")
      .def("add_selector", &add_selector, "Appends a new row.")
      .def("_on_add_selector_click", [](py::object self, py::object button) { add_selector(self); },
           py::arg("button"))
      .def("remove_selector", &remove_selector, py::arg("selector"), "Removes the row and closes its widgets.")
      .def(
          "get_selectors",
          [](py::object self) { return tbm::builtin("list")(self.attr("selector_group").attr("children")); },
          "The current rows in display order.")
      .build(m);

  tbm::PyClass("SingleColumnSelector", {tbm::import_attr("tabloom.widgets.selectize", "Singleselect")})
      .doc("A dropdown of column labels that always holds a column (the first one unless `value` names one).")
      .def("__init__", &single_column_init)
      .build(m);

  tbm::PyClass("ValueSelector", {tbm::import_attr("ipywidgets", "HBox")})
      .doc("An input for one cell value: a typed value (read according to the column's data type),\n"
           "another column, or the missing value.")
      .def("__init__", &value_selector_init, py::arg("step"), py::arg("series") = py::none(),
           py::arg("show_column") = true, py::arg("show_missing_value") = true, py::arg("focus_after_init") = false)
      .def("_on_kind_change", &on_kind_change, py::arg("dropdown"))
      .def("get_value_code", &get_value_code, "The chosen value as the text of a code expression.")
      .def("get_value_description", &get_value_description, "The chosen value as HTML text.")
      .build(m);
}
