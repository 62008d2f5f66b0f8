// Renaming columns: one or several in one step, one column in place, and an inline box.
//
//   ColumnRetitleTransformation          renames one column under the frame's own name
//   ColumnRetitleQuickAccess             a text box and a button that rename one column at once
//   RenameEntry / RenameSection          the (column, new name) rows of the several-columns dialog
//   RenameMultipleColumnsTransformation  renames one or more columns into a new frame
//
// Labels enter the code as literals (a label 0 stays the key 0, quotes are escaped) and the
// descriptions as escaped text.
#include "tbm/tbm.h"
#include "tbm/column_names.h"

namespace {

// Renames dataframe columns through three interfaces that end in generated pandas code. The inline
// box builds a single-column step and executes it, while the dialog collects rows and renames them
// together into a new frame. Labels are the usual key, but the dialog also tracks each column's
// position, because a label may occur more than once and rename() cannot tell such columns apart.
// Validation therefore works out the complete list of labels after the renames and looks for
// clashes in that, not row by row.
constexpr const char* kMod = "tabloom.transformations.column_retitle";

py::object widget(const char* name) { return tbm::import_attr("tabloom.widgets", name); }
py::object column_selector() { return tbm::import_attr("tabloom.transformations.step_parts", "SingleColumnSelector"); }

// The text a box shows for a label: the text itself, or the text form of another label.
py::str text_of(py::handle value) {
  // With no column chosen the box stays empty instead of showing the text "None".
  if (value.is_none()) return py::str("");
  if (PyUnicode_Check(value.ptr())) return py::reinterpret_borrow<py::str>(value);
  return py::str(value);
}

// {<old literal>: <new literal>, ...}
std::string mapping_code(py::handle mapping) {
  // Pairs follow the dict's insertion order. An empty mapping gives {}, with which rename()
  // changes nothing.
  std::string out = "{";
  bool first = true;
  for (auto item : py::reinterpret_borrow<py::dict>(mapping)) {
    if (!first) out += ", ";
    first = false;
    out += tbm::string_to_code(item.first) + ": " + tbm::string_to_code(item.second);
  }
  return out + "}";
}

// Repeated labels stay in the list, so an index into it is also the column's position in the
// frame. The position-based checks below depend on that.
py::list frame_columns(py::handle df) { return tbm::builtin("list")(df.attr("columns")); }

// How many columns of the frame carry the label.
size_t label_count(py::handle labels, py::handle label) {
  // Compares with Python equality, so 1 and 1.0 count as the same label here.
  size_t n = 0;
  for (auto other : labels) n += other.equal(label) ? 1 : 0;
  return n;
}

// --- ColumnRetitleTransformation ----------------------------------------------------------

void single_init(py::object self, py::args args, py::object column, py::object new_name, py::kwargs kwargs) {
  tbm::super_of(kMod, "ColumnRetitleTransformation", self).attr("__init__")(*args, **kwargs);
  // Without a new name the box starts with the column's own text, ready to be edited; with no
  // column either, text_of leaves it empty.
  if (new_name.is_none()) new_name = column;
  self.attr("column_dropdown") =
      column_selector()(py::arg("options") = tbm::label_options(frame_columns(self.attr("get_df")())),
                        py::arg("value") = column, py::arg("width") = "md");
  self.attr("new_name_input") = widget("Text")(py::arg("value") = text_of(new_name), py::arg("focus_after_init") = true,
                                               py::arg("execute") = self);
}

void single_render(py::object self) {
  self.attr("set_title")("Rename column");
  py::object HTML = tbm::ipywidget("HTML");
  self.attr("set_content")(HTML("Rename"), self.attr("column_dropdown"), HTML("To"), self.attr("new_name_input"));
}

std::string single_description(py::object self) {
  return "<b>Rename column</b> '" + tbm::html_escape(tbm::to_str(self.attr("column_dropdown").attr("value"))) +
         "' to '" + tbm::html_escape(tbm::to_str(self.attr("new_name_input").attr("value"))) + "'";
}

// The box names its column by label alone: of two columns of one label it cannot tell which is
// meant, and a rename by label renames both.
bool single_is_valid(py::object self) {
  py::object column = self.attr("column_dropdown").attr("value");
  py::object new_name = self.attr("new_name_input").attr("value");
  py::list labels = frame_columns(self.attr("get_df")());
  size_t n = label_count(labels, column);
  if (n > 1) {
    tbm::raise_tabloom_error("The dataframe has " + std::to_string(n) + " columns named <b>" +
                             tbm::to_str(tbm::escaped(column)) +
                             "</b>, and renaming by that name would rename all of them.<br>Please use the "
                             "<b>Rename columns</b> step, where each column is chosen by its place");
  }
  // An unchanged name is skipped because the column itself already holds it and the check would
  // report it as taken. The comparison is with the label and not its text: for a column labelled
  // 0, the typed "0" is a different name and is checked.
  if (!new_name.equal(column)) tbm::check_column_name_free(self.attr("get_df")(), new_name);
  return true;
}

// Assigns the result back to the old frame's name, unlike multi_code, which assigns to the new
// one.
std::string single_code(py::object self) {
  py::dict mapping;
  mapping[self.attr("column_dropdown").attr("value")] = self.attr("new_name_input").attr("value");
  std::string d = tbm::DF_OLD;
  return d + " = " + d + ".rename(columns=" + mapping_code(mapping) + ")";
}

// --- ColumnRetitleQuickAccess -----------------------------------------------------------

void quick_init(py::object self, py::object frame_keeper, py::object column, py::object parent_view) {
  tbm::super_of(kMod, "ColumnRetitleQuickAccess", self).attr("__init__")();
  self.attr("frame_keeper") = frame_keeper;
  self.attr("column") = column;
  self.attr("parent_view") = parent_view;
  py::object input = widget("Text")(py::arg("value") = text_of(column), py::arg("focus_after_init") = true);
  self.attr("new_name_input") = input;
  // Submitting the text box and clicking the button both lead to `_rename`, which ignores the
  // widget it is passed.
  input.attr("on_submit")(tbm::bound(self, "_rename"));
  py::object button = widget("Button")(py::arg("description") = "Rename", py::arg("on_click") = tbm::bound(self, "_rename"));
  self.attr("children") = py::make_tuple(input, button);
}

void quick_rename(py::object self, py::object) {
  py::object text = self.attr("new_name_input").attr("value");
  py::object column = self.attr("column");
  // the box starts with the column's text: unchanged text renames nothing
  if (text.equal(text_of(column))) return;
  // Built with the original label, which may not be text, and the typed text. The class is looked
  // up in the module by name at each call, so its registered name has to match this string.
  py::object step = tbm::import_attr(kMod, "ColumnRetitleTransformation")(
      py::arg("frame_keeper") = self.attr("frame_keeper"), py::arg("column") = column, py::arg("new_name") = text);
  // The step is made here without a view of its own, so it takes the parent's outlet before it is
  // executed.
  step.attr("outlet") = self.attr("parent_view").attr("outlet");
  // After a rename from a to b, the next one has to start from b, as a no longer exists. When
  // `result` is None the old label is kept and the user can try again.
  step.attr("execute")();
  // once renamed, the box stands for the column under its new name
  if (!step.attr("result").is_none()) self.attr("column") = text;
}

// --- RenameEntry ---------------------------------------------------------------------------

void entry_init(py::object self, py::object column_options, py::kwargs kwargs) {
  tbm::super_of(kMod, "RenameEntry", self).attr("__init__")(**kwargs);
  py::object dropdown = column_selector()(py::arg("options") = tbm::label_options(column_options),
                                          py::arg("set_soft_value") = true, py::arg("focus_after_init") = true,
                                          py::arg("width") = "sm");
  self.attr("column_dropdown") = dropdown;
  // Filled from the dropdown after its creation, so the box matches a column that was preselected.
  // The owning step is reached through the row's group, which therefore must already carry
  // `transformation`.
  self.attr("new_name") = widget("Text")(py::arg("value") = text_of(dropdown.attr("value")),
                                         py::arg("execute") = self.attr("selector_group").attr("transformation"));
  // The handler writes to `new_name`, so it is connected only once that box exists.
  dropdown.attr("on_change")(tbm::bound(self, "_on_column_change"));
  self.attr("children") = py::make_tuple(dropdown, tbm::ipywidget("HTML")("&nbsp;to&nbsp;"), self.attr("new_name"),
                                         self.attr("delete_selector_button"));
}

// Choosing another column replaces whatever was typed in the name box with that column's text, so
// a name meant for the former column does not carry over.
void entry_on_column_change(py::object self, py::args) {
  self.attr("new_name").attr("value") = text_of(self.attr("column_dropdown").attr("value"));
}

void entry_test_set_rename(py::object self, py::object old_column_name, py::object new_column_name) {
  // The column has to be set first: a change of it refills the name box and would overwrite a name
  // set earlier.
  self.attr("column_dropdown").attr("value") = old_column_name;
  self.attr("new_name").attr("value") = new_column_name;
}

// --- RenameSection ---------------------------------------------------------------------------

void section_init(py::object self, py::object transformation, py::object df) {
  tbm::super_of(kMod, "RenameSection", self).attr("__init__")();
  // Rows read `df` through create_selector and `transformation` through their group, so both are
  // stored before the group is initialised.
  self.attr("df") = df;
  self.attr("transformation") = transformation;
  self.attr("init_selector_group")("add column");
  self.attr("children") = py::make_tuple(self.attr("selector_group"), self.attr("add_selector_button"));
}

// Every row offers all columns of the frame, including those chosen in other rows; multi_is_valid
// deals with the overlaps. The section passes itself as the row's group.
py::object section_create_selector(py::object self, py::object show_delete_button, py::kwargs) {
  return tbm::import_attr(kMod, "RenameEntry")(frame_columns(self.attr("df")), py::arg("selector_group") = self,
                                               py::arg("show_delete_button") = show_delete_button);
}

// Keyed by label, so a later row replaces an earlier one of the same label. Two distinct columns
// that share a label also fall together here, which is why multi_code does not use this mapping
// for them.
py::dict section_rename_dict(py::object self) {
  py::dict mapping;
  for (auto row : self.attr("get_selectors")()) {
    mapping[row.attr("column_dropdown").attr("value")] = row.attr("new_name").attr("value");
  }
  return mapping;
}

// --- RenameMultipleColumnsTransformation -----------------------------------------------------

void multi_init(py::object self, py::args args, py::object column, py::kwargs kwargs) {
  tbm::super_of(kMod, "RenameMultipleColumnsTransformation", self).attr("__init__")(*args, **kwargs);
  self.attr("rename_section") = tbm::import_attr(kMod, "RenameSection")(self, self.attr("get_df")());
}

void multi_render(py::object self) {
  self.attr("set_title")("Rename column(s)");
  self.attr("set_content")(self.attr("rename_section"), self.attr("rename_df_group"));
}

std::string multi_description(py::object self) {
  py::dict mapping = self.attr("rename_section").attr("get_rename_dict")();
  // Counts distinct labels and not rows, so two rows for the same column still read as a single
  // rename.
  return py::len(mapping) > 1 ? "<b>Rename multiple columns</b>" : "<b>Rename column</b>";
}

// The place of each row's column among the frame's columns (the dropdown lists them in order,
// so two columns of one label stay apart) with its new name; rows without a column are left out.
std::vector<std::pair<size_t, py::object>> renamed_places(py::handle self, size_t width) {
  // With columns a, a, b, choosing the second a gives place 1, where the label alone would fit
  // places 0 and 1.
  std::vector<std::pair<size_t, py::object>> out;
  for (auto row : self.attr("rename_section").attr("get_selectors")()) {
    long place = row.attr("column_dropdown").attr("_index").cast<long>();
    // A negative index means that no column is chosen. The upper bound keeps each place usable as
    // an index into the frame's label list, which the callers do without a further test.
    if (place < 0 || static_cast<size_t>(place) >= width) continue;
    out.emplace_back(static_cast<size_t>(place), row.attr("new_name").attr("value"));
  }
  return out;
}

// The frame's labels after the renames, a later row winning over an earlier one of one column.
py::list renamed_labels(py::handle labels, const std::vector<std::pair<size_t, py::object>>& places) {
  // Works on a new list; multi_is_valid goes on to compare the result with the untouched original
  // labels.
  py::list out = tbm::builtin("list")(labels);
  for (const auto& p : places) out[p.first] = p.second;
  return out;
}

bool multi_is_valid(py::object self) {
  // The checks run in order: every new name on its own, then rows that contradict each other over
  // one column, then clashes in the resulting header. The last step can rely on each column having
  // one agreed name.
  py::list labels = frame_columns(self.attr("get_df")());
  auto places = renamed_places(self, py::len(labels));
  py::list after = renamed_labels(labels, places);
  for (const auto& p : places) tbm::check_column_name_given(p.second);
  // one column in two rows: only one of the two names could be kept
  for (size_t i = 0; i < places.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      // Two rows that give the same column the same name are accepted, since they do not
      // contradict each other.
      if (places[i].first != places[j].first || places[i].second.equal(places[j].second)) continue;
      tbm::raise_tabloom_error("Column <b>" + tbm::to_str(tbm::escaped(py::object(labels[places[i].first]))) +
                               "</b> is chosen in two rows, to be named <b>" + tbm::to_str(tbm::escaped(places[j].second)) +
                               "</b> and <b>" + tbm::to_str(tbm::escaped(places[i].second)) +
                               "</b>.<br>Please remove one of the two rows, or choose another column in one of them");
    }
  }
  // Comparing with the labels after all renames permits a swap: with columns a, b and the rows a
  // to b and b to a, the result is b, a and nothing clashes. Comparing with the old labels would
  // refuse both rows.
  for (const auto& p : places) {
    // This also lets a frame with repeated labels through when a row leaves its column's name as
    // it was.
    if (p.second.equal(py::object(labels[p.first]))) continue;  // the column keeps its name
    if (!p.second.equal(py::object(after[p.first]))) continue;   // a later row renames it
    for (size_t q = 0; q < py::len(after); ++q) {
      py::object other = after[q];
      if (q == p.first || !other.equal(p.second)) continue;
      // Decides which message fits. With columns a, b and both renamed to x, the other column got
      // x by a rename, so two new names collide. With only a renamed to b, the other column had
      // the name b all along, so the name is taken.
      if (!other.equal(py::object(labels[q]))) {
        tbm::raise_tabloom_error("Two columns would both be named <b>" + tbm::to_str(tbm::escaped(p.second)) +
                                 "</b>.<br>Please choose another name for one of them");
      }
      tbm::raise_column_name_taken(p.second);
    }
  }
  return true;
}

std::string multi_code(py::object self) {
  py::list labels = frame_columns(self.attr("get_df")());
  auto places = renamed_places(self, py::len(labels));
  bool shared_label = false;
  // Only the columns being renamed matter: a repeated label elsewhere in the frame is not touched
  // by rename(), so the shorter form still serves.
  for (const auto& p : places) shared_label = shared_label || label_count(labels, py::object(labels[p.first])) > 1;
  // rename() renames every column of a label: of columns that share one, only the chosen one
  // gets its new name when all labels are given by place
  if (shared_label) {
    // With columns a, a, b and the second a renamed to x, the list is a, x, b. It has to name
    // every column, as set_axis replaces the whole header and fails on a list of another length.
    return std::string(tbm::DF_NEW) + " = " + tbm::DF_OLD + ".set_axis(" +
           tbm::list_code(renamed_labels(labels, places)) + ", axis=1)";
  }
  return std::string(tbm::DF_NEW) + " = " + tbm::DF_OLD + ".rename(columns=" +
         mapping_code(self.attr("rename_section").attr("get_rename_dict")()) + ")";
}

void multi_test_set_rename(py::object self, py::object old_column_name, py::object new_column_name) {
  py::list rows = self.attr("rename_section").attr("get_selectors")();
  // Fills the last row, so at least one row must exist; for several renames a row has to be added
  // before each further call.
  rows[py::len(rows) - 1].attr("test_set_rename")(old_column_name, new_column_name);
}

}  // namespace

PYBIND11_MODULE(column_retitle, m) {
  m.doc() = "Renaming columns.";
  m.attr("widgets") = tbm::import_module("ipywidgets");
  py::object helper = tbm::import_module("tabloom.helper");
  // The base classes below are taken from the module's own attributes, so these loops have to run
  // before the classes are built.
  for (const char* name : {"Transformation", "DF_OLD", "DF_NEW"}) m.attr(name) = helper.attr(name);
  py::object parts = tbm::import_module("tabloom.transformations.step_parts");
  for (const char* name : {"SelectorGroupMixin", "SelectorMixin", "SingleColumnSelector"}) {
    m.attr(name) = parts.attr(name);
  }
  m.attr("Text") = widget("Text");
  m.attr("Button") = widget("Button");
  py::object widgets = m.attr("widgets");

  tbm::PyClass("ColumnRetitleTransformation", {m.attr("Transformation")})
      .doc("Rename a single column.")
      .def("__init__", &single_init, py::arg("column") = py::none(), py::arg("new_name") = py::none())
      .def("render", &single_render)
      .def("is_valid_transformation", &single_is_valid)
      .def("get_description", &single_description)
      .def("get_code", &single_code)
      .def("get_written_columns",
           [](py::object self) {
             py::list out;
             py::object column = self.attr("column_dropdown").attr("value");
             // The pair is (new name, old label), and nothing is reported while no column is
             // chosen.
             if (!column.is_none()) out.append(py::make_tuple(self.attr("new_name_input").attr("value"), column));
             return out;
           })
      .build(m);

  tbm::PyClass("ColumnRetitleQuickAccess", {widgets.attr("HBox")})
      .doc("An inline rename column widget.")
      .def("__init__", &quick_init, py::arg("frame_keeper"), py::arg("column"), py::arg("parent_view"))
      .def("_rename", &quick_rename, py::arg("widget"))
      .build(m);

  // The mixin is listed before the box, so Python finds its methods first where both define one;
  // RenameSection follows the same order.
  tbm::PyClass("RenameEntry", {m.attr("SelectorMixin"), widgets.attr("HBox")})
      .doc("Manages a (<old_column_name>, <new_column_name>) pair.")
      .def("__init__", &entry_init, py::arg("column_options"))
      .def("_on_column_change", &entry_on_column_change)
      .def("test_set_rename", &entry_test_set_rename, py::arg("old_column_name"), py::arg("new_column_name"))
      .build(m);

  tbm::PyClass("RenameSection", {m.attr("SelectorGroupMixin"), widgets.attr("VBox")})
      .doc("Manages a group of `RenameEntry`s.")
      .def("__init__", &section_init, py::arg("transformation"), py::arg("df"))
      .def("create_selector", &section_create_selector, py::arg("show_delete_button") = py::none())
      .def("get_rename_dict", &section_rename_dict)
      .build(m);

  tbm::PyClass("RenameMultipleColumnsTransformation", {m.attr("Transformation")})
      .doc("Rename one or more columns.")
      .def("__init__", &multi_init, py::arg("column") = py::none())
      .def("render", &multi_render)
      .def("is_valid_transformation", &multi_is_valid)
      .def("get_description", &multi_description)
      .def("get_code", &multi_code)
      .def("test_set_rename", &multi_test_set_rename, py::arg("old_column_name"), py::arg("new_column_name"))
      .build(m);
}
