// Combining the frame with other frames of the notebook: JoinTransformation merges another
// frame's columns by key columns, Concat stacks frames below or beside the frame.
//
// The other frames are the notebook's variables that hold a data frame (the frame itself
// excluded); they enter the code by their variable name, which is checked to be a plain
// name. A frame with no other frame in the notebook gets a notice in place of the dialog.
#include "tbm/tbm.h"

#include <string>
#include <vector>

namespace {

// Generates a merge or a pd.concat call that combines the current frame with frames held in other
// notebook variables. Both steps list the candidate names once, in their constructors, and show a
// notice when the list is empty. The variables can be reassigned while a dialog is open, so
// validation looks them up again by name. Code generation then writes the names as bare source
// text and the labels as literals. After a run, the insight functions compare the result's columns
// with the input frames and warn about suffixed, duplicated or no longer categorical columns.
constexpr const char* kMod = "tabloom.transformations.frame_merge";

py::object widget(const char* name) { return tbm::import_attr("tabloom.widgets", name); }
// Makes a new Python list from a widget's value, so that it can be measured and indexed whatever
// kind of sequence the widget holds.
py::list as_list(py::handle value) { return tbm::builtin("list")(value); }

// The name is later written unquoted into generated code, so it must be readable as a variable.
// isidentifier alone is not enough, since it accepts keywords: "sales" passes, while "sales 2",
// "class" and "_5" do not. The type test comes first because the later steps need text.
bool is_plain_name(py::handle name) {
  if (!PyUnicode_Check(name.ptr())) return false;
  if (!py::str(name).attr("isidentifier")().cast<bool>()) return false;
  if (tbm::truthy(tbm::import_attr("keyword", "iskeyword")(name))) return false;
  std::string text = tbm::to_str(name);
  return !text.empty() && text[0] != '_';  // IPython's output history (_, _5, _oh) is no variable of the user's
}

// The notebook's other frame variables, in the order of the namespace.
py::list other_frame_names(py::object self) {
  py::list names;
  py::object symbols = self.attr("frame_keeper").attr("symbols");
  if (symbols.is_none()) return names;
  py::object own = self.attr("_get_old_df_name")();
  py::object frame_type = tbm::import_attr("pandas", "DataFrame");
  for (auto item : py::dict(symbols)) {
    // The frame itself is excluded by name, not by identity: a second variable bound to the same
    // frame object is still offered.
    if (!is_plain_name(item.first) || item.first.equal(own)) continue;
    if (!py::isinstance(item.second, frame_type)) continue;
    names.append(item.first);
  }
  return names;
}

// The frame a variable holds now; a refusal when the variable holds no frame any more.
py::object frame_of(py::object self, py::handle name) {
  py::object symbols = self.attr("frame_keeper").attr("symbols");
  // The order of the tests matters: membership is checked before the lookup, which would raise a
  // KeyError for a deleted variable. A variable that now holds something else, such as a number,
  // is refused by the last test.
  if (!is_plain_name(name) || symbols.is_none() || !py::dict(symbols).contains(name) ||
      !py::isinstance(py::dict(symbols)[name], tbm::import_attr("pandas", "DataFrame"))) {
    tbm::raise_tabloom_error("The variable <b>" + tbm::escaped(name).cast<std::string>() +
                             "</b> holds no dataframe.<br>Please choose another dataframe");
  }
  return py::dict(symbols)[name];
}

const char* const kNoOtherFrame =
    "There is no other dataframe in your notebook.<br>Please create or load a second dataframe (a variable that "
    "holds a pandas DataFrame), then open this dialog again";

// Renders the notice in place of the dialog; returns whether there was nothing to combine.
bool show_notice_without_frames(py::object self, const char* title) {
  // The title is set before the test because both outcomes need it. The function reads
  // _other_frames, so the constructor must have stored that list before render is called.
  self.attr("set_title")(title);
  if (py::len(self.attr("_other_frames")) > 0) return false;
  self.attr("outlet").attr("set_content")(
      tbm::import_attr("tabloom.helper", "notification")(kNoOtherFrame, "type"_a = "warning"));
  return true;
}

// --- JoinTransformation ---------------------------------------------------------------------

void join_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "JoinTransformation", self).attr("__init__")(*args, **kwargs);
  py::list names = other_frame_names(self);
  // The list is taken once, at construction. A frame created later does not appear until the
  // dialog is opened again, which is what the notice asks the user to do.
  self.attr("_other_frames") = names;
  py::object preview = tbm::bound(self, "_maybe_update_code_preview");
  // This widget calls its own handler in place of the plain preview, because a new choice also
  // changes which key columns can be offered. The handler updates the preview itself.
  self.attr("other") = widget("Singleselect")("options"_a = names, "set_soft_value"_a = true, "width"_a = "md",
                                              "placeholder"_a = "Other dataframe", "focus_after_init"_a = true,
                                              "on_change"_a = tbm::bound(self, "_on_other_change"));
  py::list hows;
  // The second part of each pair goes unchanged into the how argument of merge, so it has to be a
  // word that pandas knows.
  hows.append(py::make_tuple("left join (keep all rows of this dataframe)", "left"));
  hows.append(py::make_tuple("inner join (keep the rows with keys in both)", "inner"));
  hows.append(py::make_tuple("outer join (keep all rows of both)", "outer"));
  hows.append(py::make_tuple("right join (keep all rows of the other dataframe)", "right"));
  self.attr("how") = widget("Singleselect")("options"_a = hows, "set_soft_value"_a = true, "width"_a = "lg",
                                            "on_change"_a = preview);
  self.attr("left_on") = widget("Multiselect")("options"_a = tbm::label_options(self.attr("get_df")().attr("columns")),
                                               "placeholder"_a = "Key column(s) of this dataframe", "width"_a = "lg",
                                               "on_change"_a = preview);
  // Created without options, since they depend on the other frame. The handler fills them in.
  self.attr("right_on") = widget("Multiselect")("placeholder"_a = "Key column(s) of the other dataframe",
                                                "width"_a = "lg", "on_change"_a = preview);
  // Has to stay last: the handler writes the options of right_on and then updates the preview,
  // which needs the widgets above. It loads the keys for whatever frame the dialog starts with.
  self.attr("_on_other_change")();
}

// The keys of the other frame are columns of the frame now chosen.
void join_on_other_change(py::object self, py::args, py::kwargs) {
  py::object name = self.attr("other").attr("value");
  // Stays empty when no frame is chosen or the variable no longer holds one. The handler raises no
  // error for that; join_is_valid refuses the choice later.
  py::list options;
  if (!name.is_none()) {
    py::object symbols = self.attr("frame_keeper").attr("symbols");
    py::object frame = py::dict(symbols).attr("get")(name);
    // A deleted variable gives None from get, which fails this test just as a value of another
    // type does.
    if (py::isinstance(frame, tbm::import_attr("pandas", "DataFrame"))) {
      options = tbm::label_options(frame.attr("columns"));
    }
  }
  // The options are replaced before the preview is updated, so the preview works with the key
  // choices of the new frame.
  self.attr("right_on").attr("options") = options;
  self.attr("_maybe_update_code_preview")();
}

void join_render(py::object self) {
  if (show_notice_without_frames(self, "Join / Merge dataframes")) return;
  py::object html = tbm::ipywidget("HTML");
  self.attr("set_content")(html("Join this dataframe with"), self.attr("other"), html("as"), self.attr("how"),
                           html("where the key column(s)"), self.attr("left_on"),
                           html("equal the key column(s) of the other dataframe"), self.attr("right_on"),
                           self.attr("rename_df_group"), self.attr("code_preview_group"));
}

// The checks build on each other: a chosen frame, keys on both sides, equally many keys, and
// finally keys that exist in the other frame. The first one that fails decides the message.
bool join_is_valid(py::object self) {
  py::object name = self.attr("other").attr("value");
  if (name.is_none()) tbm::raise_tabloom_error("You did not choose the dataframe to join with.<br>Please choose one");
  py::object other = frame_of(self, name);
  py::list left = as_list(self.attr("left_on").attr("value"));
  py::list right = as_list(self.attr("right_on").attr("value"));
  // When both lists are empty, the message names this dataframe first; the other one is reported
  // once this side has a key.
  if (py::len(left) == 0 || py::len(right) == 0) {
    tbm::raise_tabloom_error(std::string("You did not choose the key column(s) of ") +
                             (py::len(left) == 0 ? "this dataframe" : "the other dataframe") +
                             ".<br>Please choose the columns whose values must match");
  }
  // merge pairs the keys by position, the first of one list with the first of the other, so two
  // keys against one cannot be matched.
  if (py::len(left) != py::len(right)) {
    tbm::raise_tabloom_error("The key lists have unequal lengths: " + std::to_string(py::len(left)) +
                             " key column(s) of this dataframe and " + std::to_string(py::len(right)) +
                             " of the other dataframe.<br>Please choose as many keys of the other dataframe as of "
                             "this one, in matching order");
  }
  // The options of right_on date from the last change of the other frame. If the variable has been
  // reassigned since, a chosen key may be gone, so each one is looked up in the columns the frame
  // has now.
  py::object columns = other.attr("columns");
  for (auto key : right) {
    if (!tbm::truthy(columns.attr("__contains__")(key))) {
      tbm::raise_tabloom_error("The dataframe <b>" + tbm::escaped(name).cast<std::string>() + "</b> has no column <b>" +
                               tbm::escaped(key).cast<std::string>() + "</b> any more.<br>Please choose its keys again");
    }
  }
  return true;
}

std::string join_code(py::object self) {
  // For the frame orders, a left join and the keys id and customer_id, this gives DF_NEW =
  // DF_OLD.merge(orders, how='left', left_on=['id'], right_on=['customer_id']). The frame's name
  // stands there as a variable, without quotes, which is why join_is_valid has to accept it first.
  return std::string(tbm::DF_NEW) + " = " + tbm::DF_OLD + ".merge(" + tbm::to_str(self.attr("other").attr("value")) +
         ", how=" + tbm::string_to_code(self.attr("how").attr("value")) + ", left_on=" +
         tbm::list_code(self.attr("left_on").attr("value")) + ", right_on=" + tbm::list_code(self.attr("right_on").attr("value")) +
         ")";
}

py::object warning(const std::string& html) {
  return tbm::import_attr("tabloom.helper", "notification")(html, "type"_a = "warning");
}

// The labels as bold HTML, joined with ", ".
std::string bold_labels(const std::vector<py::object>& labels) {
  std::string out;
  for (const auto& label : labels) {
    // The separator depends on what is already written, not on a counter. Even an empty label adds
    // its tags, so the next label still gets its comma.
    if (!out.empty()) out += ", ";
    out += "<b>" + tbm::escaped(label).cast<std::string>() + "</b>";
  }
  return out;
}

// The columns of both frames that are no shared key: pandas keeps both, this frame's with the
// suffix _x and the other's with _y.
py::object join_insight(py::object self) {
  // An empty box is the answer whenever there is nothing to report: before a run, when the other
  // variable is gone, or when no column was suffixed.
  py::object base = tbm::ipywidget("VBox")();
  py::object result = self.attr("result");
  if (result.is_none()) return base;
  py::object name = self.attr("other").attr("value");
  py::object symbols = self.attr("frame_keeper").attr("symbols");
  if (name.is_none() || symbols.is_none() || !py::dict(symbols).contains(name)) return base;
  py::object other = py::dict(symbols)[name];
  py::object left_columns = self.attr("get_df")().attr("columns");
  py::object right_columns = other.attr("columns");
  py::list left_on = as_list(self.attr("left_on").attr("value"));
  py::list right_on = as_list(self.attr("right_on").attr("value"));
  py::object result_columns = py::object(result["result_df"]).attr("columns");
  std::vector<py::object> suffixed;
  for (auto label : left_columns) {
    if (!tbm::truthy(right_columns.attr("__contains__")(label))) continue;
    // A key is shared only if the same label stands at the same place in both lists. With left_on
    // a, b and right_on b, a, neither is shared, and pandas suffixes both columns.
    bool shared_key = false;
    // Bounded by both lengths, since the widgets can be changed after the run and the lists may
    // then differ in length.
    for (size_t i = 0; i < py::len(left_on) && i < py::len(right_on); ++i) {
      shared_key = shared_key || (label.equal(py::object(left_on[i])) && label.equal(py::object(right_on[i])));
    }
    // A label that is still in the result was not suffixed. If both frames have id and price and
    // are joined on id, then id is skipped as a shared key, while price is missing from the
    // result, which has price_x and price_y, and so is reported.
    if (shared_key || tbm::truthy(result_columns.attr("__contains__")(label))) continue;
    // The loop variable is only a borrowed handle. The vector takes its own reference, so the
    // label outlives the iteration.
    suffixed.push_back(py::reinterpret_borrow<py::object>(label));
  }
  if (suffixed.empty()) return base;
  std::string other_name = tbm::escaped(name).cast<std::string>();
  // The first label serves as the example. It is turned into text before the suffix is added, so a
  // numeric label such as 5 gives 5_x and 5_y.
  std::string first = tbm::to_str(suffixed[0]);
  std::string x = "<b>" + tbm::html_escape(first + "_x") + "</b>";
  std::string y = "<b>" + tbm::html_escape(first + "_y") + "</b>";
  // One column gets its own wording, with both new names spelled out. For several, the text
  // explains the suffixes and gives the first column as an example.
  if (suffixed.size() == 1) {
    return warning("Both dataframes have the column " + bold_labels(suffixed) + ": the result keeps both, as " + x +
                   " (this dataframe) and " + y + " (<b>" + other_name +
                   "</b>).<br>To keep one column, drop or rename it in one of the dataframes first, or add it to "
                   "the key columns");
  }
  return warning("Both dataframes have the columns " + bold_labels(suffixed) +
                 ": the result keeps both of each, with <b>_x</b> at the end for this dataframe's and <b>_y</b> for "
                 "those of <b>" + other_name + "</b> (e.g. " + x + " and " + y +
                 ").<br>To keep one column each, drop or rename them in one of the dataframes first, or add them "
                 "to the key columns");
}

// Uses the option's short value, so a left join reads "(left join)" without the explanation shown
// in the dialog.
std::string join_description(py::object self) {
  return "<b>Join</b> with " + tbm::escaped(self.attr("other").attr("value")).cast<std::string>() + " (" +
         tbm::escaped(self.attr("how").attr("value")).cast<std::string>() + " join)";
}

// --- Concat ---------------------------------------------------------------------------------

void concat_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "Concat", self).attr("__init__")(*args, **kwargs);
  py::list names = other_frame_names(self);
  // Stored under the same attribute as in the join step, because both render functions share the
  // notice that reads it.
  self.attr("_other_frames") = names;
  py::object preview = tbm::bound(self, "_maybe_update_code_preview");
  self.attr("frames") = widget("Multiselect")("options"_a = names, "placeholder"_a = "Choose dataframe(s)",
                                              "width"_a = "lg", "focus_after_init"_a = true, "on_change"_a = preview);
  py::list axes;
  // The words rows and columns belong to this step and are not arguments of pandas. concat_code
  // and concat_insight compare the value with "columns" and treat anything else as stacking.
  axes.append(py::make_tuple("vertically (add rows)", "rows"));
  axes.append(py::make_tuple("horizontally (add columns)", "columns"));
  self.attr("axis") = widget("Singleselect")("options"_a = axes, "set_soft_value"_a = true, "width"_a = "md",
                                             "on_change"_a = preview);
}

void concat_render(py::object self) {
  if (show_notice_without_frames(self, "Concatenate")) return;
  py::object html = tbm::ipywidget("HTML");
  self.attr("set_content")(html("Concatenate this dataframe with"), self.attr("frames"), self.attr("axis"),
                           self.attr("rename_df_group"), self.attr("code_preview_group"));
}

bool concat_is_valid(py::object self) {
  // An empty choice is refused here, since pd.concat would otherwise get this frame alone and the
  // step would combine nothing.
  py::list names = as_list(self.attr("frames").attr("value"));
  if (py::len(names) == 0) {
    tbm::raise_tabloom_error("You did not choose a dataframe to concatenate with.<br>Please choose one or more");
  }
  // Called for its refusal, with the returned frame dropped: every chosen name must still be a
  // plain variable name that holds a frame before it enters the code.
  for (auto name : names) frame_of(self, name);
  return true;
}

std::string concat_code(py::object self) {
  // This frame comes first, so its rows stand on top or its columns to the left; the others follow
  // in the order of the widget's value.
  std::string frames = tbm::DF_OLD;
  for (auto name : self.attr("frames").attr("value")) frames += ", " + tbm::to_str(name);
  // stacked rows are numbered afresh: the frames' row labels would repeat
  std::string axis = tbm::to_str(self.attr("axis").attr("value")) == "columns" ? "axis=1" : "ignore_index=True";
  // For the frames a and b stacked below this one, the code is DF_NEW = pd.concat([DF_OLD, a, b],
  // ignore_index=True). Side by side, the row labels are kept, because pandas uses them to align
  // the rows of the frames.
  return std::string(tbm::DF_NEW) + " = pd.concat([" + frames + "], " + axis + ")";
}

// Frames side by side keep the labels of each: a label of both is then the label of several
// columns, on which later steps that name a column fail.
//
// Frames stacked below each other keep a category column only where every frame holds the same
// categories; otherwise pandas makes it a column of objects, which the result says.
py::object lost_categories_notice(py::object self, py::object stacked) {
  // Collects the inputs in the order in which the generated code joins them. frame_of raises an
  // error if a variable has stopped holding a frame since the run.
  std::vector<py::object> frames{self.attr("get_df")()};
  for (auto name : self.attr("frames").attr("value")) frames.push_back(frame_of(self, name));
  py::object categorical = tbm::import_attr("pandas", "CategoricalDtype");
  std::vector<py::object> lost;
  py::object columns = stacked.attr("columns");
  // With repeated labels, selecting by label gives a frame and not a single column, and the dtype
  // test below would not work. No notice is given in that case.
  if (!tbm::truthy(columns.attr("is_unique"))) return py::none();
  for (auto label : columns) {
    // A column that is still categorical in the result has lost nothing, so the inputs need not be
    // searched for it.
    if (py::isinstance(stacked[label].attr("dtype"), categorical)) continue;
    bool was_category = false;
    for (const auto& frame : frames) {
      // The frames may have different columns. One that lacks the label cannot have held it as a
      // category and is passed over.
      if (!tbm::truthy(frame.attr("columns").attr("__contains__")(label))) continue;
      py::object part = frame[label];
      // One categorical input is enough to set the flag. The default of None covers a selection
      // without a dtype, such as the frame that a repeated label yields.
      was_category = was_category || py::isinstance(py::getattr(part, "dtype", py::none()), categorical);
    }
    // If size has the categories S and M in one frame and S and L in the other, the stacked column
    // is no longer categorical and is listed here. A column that was categorical in no input is
    // left out.
    if (was_category) lost.push_back(py::reinterpret_borrow<py::object>(label));
  }
  if (lost.empty()) return py::none();
  // Chooses between the singular and plural pieces of the sentence, which is put together from
  // parts.
  bool one = lost.size() == 1;
  std::string dtype = tbm::html_escape(tbm::to_str(stacked[lost[0]].attr("dtype")));
  return warning(std::string(one ? "The column " : "The columns ") + bold_labels(lost) + (one ? " holds" : " hold") +
                 " categories, but not the same categories in every dataframe (or not in all of them), so pandas "
                 "made " + (one ? "it a column" : "them columns") + " of data type " + dtype +
                 " in the result.<br>To keep the categories, change the data type of " + (one ? "that column" : "these columns") +
                 " now with <b>Change column data type</b> to <b>Categorical/Factor</b> (or give the dataframes the same "
                 "categories before you concatenate them)");
}

py::object concat_insight(py::object self) {
  // Serves as the empty answer for both directions, returned before a run and when the columns
  // need no warning.
  py::object base = tbm::ipywidget("VBox")();
  py::object result = self.attr("result");
  if (result.is_none()) return base;
  // The two directions have different side effects: stacking can cost a column its categories,
  // while placing frames side by side can repeat labels. Only the check that fits the current axis
  // is made.
  if (tbm::to_str(self.attr("axis").attr("value")) != "columns") {
    py::object notice = lost_categories_notice(self, result["result_df"]);
    return notice.is_none() ? base : notice;
  }
  py::object columns = py::object(result["result_df"]).attr("columns");
  if (tbm::truthy(columns.attr("is_unique"))) return base;
  // duplicated marks the second and later occurrences, and unique reduces them to one entry per
  // label. The columns id, x, id, id give id, id and then just id.
  py::object doubled = columns[columns.attr("duplicated")()].attr("unique")();
  std::vector<py::object> labels;
  for (auto label : doubled) labels.push_back(py::reinterpret_borrow<py::object>(label));
  bool one = labels.size() == 1;
  return warning(std::string("The result has several columns named ") + bold_labels(labels) +
                 ": the dataframes share " + (one ? "this label" : "these labels") +
                 ". Steps that name a column cannot tell such columns apart.<br>Please rename or drop " +
                 (one ? "it" : "them") + " in all but one dataframe first, or use <b>Rename columns</b> now, "
                 "where each column is chosen by its place");
}

// The names are escaped one by one and then joined, so the bold tag is the only markup in the
// text.
std::string concat_description(py::object self) {
  std::string names;
  for (auto name : self.attr("frames").attr("value")) {
    if (!names.empty()) names += ", ";
    names += tbm::escaped(name).cast<std::string>();
  }
  return "<b>Concatenate</b> with " + names;
}

}  // namespace

PYBIND11_MODULE(frame_merge, m) {
  m.doc() = "Join and concatenate the frame with other frames of the notebook.";
  // The base class and the test_set helper are imported once and used for both classes, so they
  // have to be fetched before the first class is built.
  py::object base = tbm::import_attr("tabloom.helper", "Transformation");
  py::object test_set = tbm::import_attr("tabloom.transformations.step_inputs", "test_set");
  // The constructor finds its base through this class name and its handler through the name
  // _on_other_change, both as text. Changing either one means changing join_init as well.
  tbm::PyClass("JoinTransformation", {base})
      .doc("Add columns from another dataframe based on keys.")
      .attr("_inputs", py::dict("other"_a = "other", "how"_a = "how", "left_on"_a = "left_on", "right_on"_a = "right_on"))
      .attr("test_set", test_set)
      .def("__init__", &join_init)
      .def("_on_other_change", &join_on_other_change)
      .def("render", &join_render)
      .def("is_valid_transformation", &join_is_valid)
      .def("get_code", &join_code)
      .def("get_transformation_insight", &join_insight)
      .def("get_description", &join_description)
      .build(m);

  // This name is likewise repeated as text in concat_init. The keys in _inputs point to the two
  // widgets made there, frames and axis.
  tbm::PyClass("Concat", {base})
      .doc("Concatenate (union / stack) multiple dataframes vertically or horizontally.")
      .attr("_inputs", py::dict("frames"_a = "frames", "axis"_a = "axis"))
      .attr("test_set", test_set)
      .def("__init__", &concat_init)
      .def("render", &concat_render)
      .def("is_valid_transformation", &concat_is_valid)
      .def("get_code", &concat_code)
      .def("get_transformation_insight", &concat_insight)
      .def("get_description", &concat_description)
      .build(m);
}
