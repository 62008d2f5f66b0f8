// Choosing and ordering columns: SelectColumns keeps or drops chosen columns, MoveColumns
// moves chosen columns to the start, the end, or before / after another column.
#include "tbm/tbm.h"

#include <string>

namespace {

// Builds two dataframe steps that write pandas code picking columns by label: one keeps or drops
// the chosen columns, the other reorders the whole frame. Both read their choice from a shared
// multi-select stored as `columns`, whose options are the input frame's labels at construction.
// Validation, the description and the generated code each read the widgets afresh, so no copy of
// the choice has to be kept in step. The code of both assigns its result to the new frame name and
// leaves the old frame as it was.
constexpr const char* kMod = "tabloom.transformations.column_choice";

py::object widget(const char* name) { return tbm::import_attr("tabloom.widgets", name); }
py::list as_list(py::handle value) { return tbm::builtin("list")(value); }
py::list frame_columns(py::handle self) { return as_list(self.attr("get_df")().attr("columns")); }
py::list chosen(py::handle self) { return as_list(self.attr("columns").attr("value")); }



// Labels of the same type that compare equal: 1 and True, or 1 and 1.0, are other columns.
bool same_label(py::handle a, py::handle b) { return Py_TYPE(a.ptr()) == Py_TYPE(b.ptr()) && a.equal(b); }

// Scans with same_label instead of Python's `in`, which compares by equality alone and would find
// the label 1 in a list that holds only True.
bool contains_label(py::handle labels, py::handle label) {
  for (auto item : labels) {
    if (same_label(item, label)) return true;
  }
  return false;
}

// Both steps call this after the base `__init__`, because the options come from get_df. Each
// change of the choice goes to `_maybe_update_code_preview`.
void columns_widget(py::object self, const char* placeholder) {
  self.attr("columns") =
      widget("Multiselect")("options"_a = tbm::label_options(frame_columns(self)), "placeholder"_a = placeholder,
                            "width"_a = "lg", "focus_after_init"_a = true,
                            "on_change"_a = tbm::bound(self, "_maybe_update_code_preview"));
}

// --- SelectColumns --------------------------------------------------------------------------

void select_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "SelectColumns", self).attr("__init__")(*args, **kwargs);
  // Each pair is (shown label, value); drops() compares the value, so a new wording of the label
  // is harmless while a changed value is not.
  py::list modes;
  modes.append(py::make_tuple("Select", "select"));
  modes.append(py::make_tuple("Drop", "drop"));
  self.attr("mode") = widget("Singleselect")("options"_a = modes, "set_soft_value"_a = true, "width"_a = "xs",
                                             "on_change"_a = tbm::bound(self, "_maybe_update_code_preview"));
  columns_widget(self, "Choose column(s)");
}

void select_render(py::object self) {
  self.attr("set_title")("Select or drop columns");
  self.attr("set_content")(tbm::ipywidget("HBox")(py::make_tuple(self.attr("mode"), self.attr("columns"))),
                           self.attr("rename_df_group"), self.attr("code_preview_group"));
}

// Every value other than "drop" counts as selecting, and the error text, the code and the
// description all branch on this one test.
bool drops(py::handle self) { return tbm::to_str(self.attr("mode").attr("value")) == "drop"; }

bool select_is_valid(py::object self) {
  if (py::len(chosen(self)) == 0) {
    tbm::raise_tabloom_error(std::string("You did not choose any column.<br>Please choose the column(s) to ") +
                             (drops(self) ? "drop" : "select"));
  }
  return true;
}

// The list literal sits inside the indexing brackets, as in df[["b", "a"]], so even one column
// gives a frame. Selecting returns the columns in the order of the choice; dropping leaves the
// remaining ones in the frame's order.
std::string select_code(py::object self) {
  std::string columns = tbm::list_code(chosen(self));
  std::string old = tbm::DF_OLD;
  if (drops(self)) return std::string(tbm::DF_NEW) + " = " + old + ".drop(columns=" + columns + ")";
  return std::string(tbm::DF_NEW) + " = " + old + "[" + columns + "]";
}

std::string select_description(py::object self) {
  return std::string(drops(self) ? "<b>Drop</b>" : "<b>Select</b>") + " columns " + tbm::escaped_list(chosen(self));
}

// --- MoveColumns ----------------------------------------------------------------------------

bool needs_reference(py::handle self) {
  // Only these two positions are relative to another column. The display, the validation, the
  // ordering and the description all ask here, so a further relative position has to be added here
  // as well as to the options.
  std::string position = tbm::to_str(self.attr("position").attr("value"));
  return position == "before" || position == "after";
}

void move_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "MoveColumns", self).attr("__init__")(*args, **kwargs);
  columns_widget(self, "Choose column(s)");
  py::list positions;
  positions.append(py::make_tuple("to the start", "start"));
  positions.append(py::make_tuple("to the end", "end"));
  positions.append(py::make_tuple("before", "before"));
  positions.append(py::make_tuple("after", "after"));
  // The handler of this widget reads `reference` and fills `reference_outlet`, both of which are
  // created below; they have to exist before it first runs.
  self.attr("position") = widget("Singleselect")("options"_a = positions, "set_soft_value"_a = true, "width"_a = "sm",
                                                 "on_change"_a = tbm::bound(self, "_inputs_did_change"));
  self.attr("reference") = widget("Singleselect")(
      "options"_a = tbm::label_options(frame_columns(self)), "placeholder"_a = "Choose column", "width"_a = "md",
      "on_change"_a = tbm::bound(self, "_maybe_update_code_preview"));
  self.attr("reference_outlet") = tbm::ipywidget("VBox")();
}

// Runs as the position widget's change callback and is also called without arguments by
// move_render, hence the ignored args. The reference choice is put in the outlet or taken out of
// it, but the widget itself lives on, so a column picked there survives a switch to "to the end"
// and back.
void move_inputs_did_change(py::object self, py::args, py::kwargs) {
  py::list children;
  if (needs_reference(self)) children.append(self.attr("reference"));
  self.attr("reference_outlet").attr("children") = children;
  self.attr("_maybe_update_code_preview")();
}

void move_render(py::object self) {
  py::object html = tbm::ipywidget("HTML");
  self.attr("set_title")("Move column(s)");
  // Fills the outlet for the current position before it is shown; otherwise a step that opens on
  // "before" or "after" would lack its reference choice until the next change.
  self.attr("_inputs_did_change")();
  self.attr("set_content")(html("Move"), self.attr("columns"), self.attr("position"), self.attr("reference_outlet"),
                           self.attr("rename_df_group"), self.attr("code_preview_group"));
}

bool move_is_valid(py::object self) {
  py::list moved = chosen(self);
  if (py::len(moved) == 0) {
    tbm::raise_tabloom_error("You did not choose any column.<br>Please choose the column(s) to move");
  }
  // The generated code selects by label, and pandas returns every column of a repeated label each
  // time it is named. With columns a, a, b, moving b to the start would give df[["b", "a", "a"]],
  // which holds four columns named a.
  if (tbm::truthy(self.attr("get_df")().attr("columns").attr("has_duplicates"))) {
    tbm::raise_tabloom_error("The dataframe has duplicate column names, so its columns cannot be told apart.<br>"
                             "Please rename the duplicate columns first");
  }
  if (needs_reference(self)) {
    py::object reference = self.attr("reference").attr("value");
    std::string position = tbm::to_str(self.attr("position").attr("value"));
    if (reference.is_none()) {
      tbm::raise_tabloom_error("You did not choose the column to move " + position +
                               ".<br>Please choose a column");
    }
    // new_order looks for the reference among the columns that stay, so a reference that moves
    // itself would have no place there.
    if (contains_label(moved, reference)) {
      tbm::raise_tabloom_error("The column <b>" + tbm::escaped(reference).cast<std::string>() +
                               "</b> is one of the columns to move.<br>Please choose another column to move " +
                               position);
    }
  }
  return true;
}

// The column order after the move: the moved columns in the order chosen, the others in
// their order.
py::list new_order(py::object self) {
  // With columns a, b, c, d and the choice d, a, the rest is b, c. Placing "after" c finds c at
  // index 1 and sets `at` to 2, giving b, c, d, a; "before" c keeps `at` at 1, giving b, d, a, c.
  py::list moved = chosen(self);
  py::list rest;
  for (auto label : frame_columns(self)) {
    if (!contains_label(moved, label)) rest.append(label);
  }
  std::string position = tbm::to_str(self.attr("position").attr("value"));
  // The value 0 serves "start", so that position needs no branch of its own.
  py::ssize_t at = 0;
  if (position == "end") at = py::len(rest);
  if (needs_reference(self)) {
    py::object reference = self.attr("reference").attr("value");
    // Falls back to the end when the reference is not among the remaining columns, for example
    // while none is chosen yet.
    at = py::len(rest);
    for (py::ssize_t i = 0; i < py::len(rest); ++i) {
      if (!same_label(rest[i], reference)) continue;
      at = position == "after" ? i + 1 : i;
      break;
    }
  }
  // The result holds the remaining columns up to `at`, the moved block, then the others. Since
  // move_code selects exactly this list, a label left out here would be lost from the new frame.
  py::list order;
  for (py::ssize_t i = 0; i < at; ++i) order.append(rest[i]);
  for (auto label : moved) order.append(label);
  for (py::ssize_t i = at; i < py::len(rest); ++i) order.append(rest[i]);
  return order;
}

std::string move_code(py::object self) {
  return std::string(tbm::DF_NEW) + " = " + tbm::DF_OLD + "[" + tbm::list_code(new_order(self)) + "]";
}

std::string move_description(py::object self) {
  // Takes the shown label, not the value, so the sentence reads "to the start" and not "start".
  std::string position = tbm::to_str(self.attr("position").attr("label"));
  std::string out = "<b>Move</b> columns " + tbm::escaped_list(chosen(self)) + " " + tbm::html_escape(position);
  // The description can be built before a reference is chosen; the None test then leaves the
  // sentence without a column name.
  if (needs_reference(self) && !self.attr("reference").attr("value").is_none()) {
    out += " " + tbm::escaped(self.attr("reference").attr("value")).cast<std::string>();
  }
  return out;
}

}  // namespace

PYBIND11_MODULE(column_choice, m) {
  m.doc() = "Select, drop and move columns.";
  py::object base = tbm::import_attr("tabloom.helper", "Transformation");
  py::object test_set = tbm::import_attr("tabloom.transformations.step_inputs", "test_set");
  tbm::PyClass("SelectColumns", {base})
      .doc("Select/delete one or multiple columns.")
      .attr("_inputs", py::dict("mode"_a = "mode", "columns"_a = "columns"))
      .attr("_column_inputs", py::make_tuple("columns"))
      .def("__init__", &select_init)
      .def("render", &select_render)
      .def("is_valid_transformation", &select_is_valid)
      .def("get_code", &select_code)
      .def("get_description", &select_description)
      .attr("test_set", test_set)
      .build(m);

  tbm::PyClass("MoveColumns", {base})
      .doc("Change the order of one or multiple columns.")
      .attr("_inputs", py::dict("columns"_a = "columns", "position"_a = "position", "reference"_a = "reference"))
      .attr("_column_inputs", py::make_tuple("columns"))
      .def("__init__", &move_init)
      .def("_inputs_did_change", &move_inputs_did_change)
      .def("render", &move_render)
      .def("is_valid_transformation", &move_is_valid)
      .def("get_code", &move_code)
      .def("get_description", &move_description)
      .attr("test_set", test_set)
      .build(m);
}
