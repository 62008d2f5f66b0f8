// The pivot table view: rows, columns, values and an aggregation give a table of the current
// frame, shown with the pandas code that computes it and a button that copies the code.
// Labels and cell values reach the page only escaped.
#include "tbm/tbm.h"

#include <string>

namespace {

constexpr const char* kMod = "tabloom.views.pivot_table";
constexpr const char* kInputs = "tabloom.transformations.step_inputs";

// At most this many rows and columns of the table are shown; the code gives all of them.
constexpr int kShownRows = 200;
constexpr int kShownColumns = 50;

py::object widget(const char* name) { return tbm::import_attr("tabloom.widgets", name); }
py::list as_list(py::handle value) { return tbm::builtin("list")(value); }

const char* const kFunctions[] = {"count", "nunique", "sum", "mean", "median", "min", "max", "std", "first", "last"};

py::object frame(py::handle self) { return self.attr("frame_keeper").attr("get_current_df")(); }

void view_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "PivotTable", self).attr("__init__")(*args, **kwargs);
  py::object options = tbm::label_options(frame(self).attr("columns"));
  py::object changed = tbm::bound(self, "_inputs_did_change");
  py::object multi = widget("Multiselect");
  self.attr("index") = multi("options"_a = options, "placeholder"_a = "Rows (index)", "width"_a = "lg",
                             "focus_after_init"_a = true, "on_change"_a = changed);
  self.attr("columns") =
      multi("options"_a = options, "placeholder"_a = "Columns", "width"_a = "lg", "on_change"_a = changed);
  self.attr("values") = multi("options"_a = options, "placeholder"_a = "Values (all other columns)", "width"_a = "lg",
                              "on_change"_a = changed);
  py::list functions;
  for (auto option : tbm::import_attr("tabloom.transformations.aggregate_step", "AGGREGATION_OPTIONS")) {
    for (const char* fn : kFunctions) {
      if (tbm::to_str(option[py::int_(1)]) == fn) functions.append(option);
    }
  }
  self.attr("aggfunc") = widget("Singleselect")("options"_a = functions, "value"_a = "sum", "set_soft_value"_a = true,
                                                "width"_a = "sm", "on_change"_a = changed);
  self.attr("clipboard_trigger") = tbm::import_attr("tabloom.widgets", "ClipboardTrigger")("style"_a = "primary");
  self.attr("code_output") = tbm::ipywidget("HTML")();
  self.attr("code_output").attr("add_class")("tabloom-code-preview");
  self.attr("table_output") = tbm::ipywidget("VBox")();
  py::object html = tbm::ipywidget("HTML");
  py::object controls = tbm::ipywidget("VBox")(py::make_tuple(
      html("Rows"), self.attr("index"), html("Columns"), self.attr("columns"), html("Values"), self.attr("values"),
      html("Aggregation"), self.attr("aggfunc")));
  py::object code = tbm::ipywidget("HBox")(py::make_tuple(self.attr("clipboard_trigger"), self.attr("code_output")));
  py::object content = tbm::ipywidget("VBox")(py::make_tuple(controls, code, self.attr("table_output")));
  content.attr("add_class")("tabloom-pivot-view");
  self.attr("_content") = content;
}


// The table is computed as pandas' pivot_table computes it, by a group-by of the row and
// column keys whose column keys are then unstacked, but with dropna=False: rows of missing
// keys form a row or column of their own, so that the totals are the frame's. (pivot_table's
// own dropna=False would also fill in every combination of the keys of several levels.)
struct Pivot {
  py::list index, columns, values;
};

Pivot chosen(py::handle self) {
  return {as_list(self.attr("index").attr("value")), as_list(self.attr("columns").attr("value")),
          as_list(self.attr("values").attr("value"))};
}

std::string view_code(py::object self) {
  py::object name = self.attr("frame_keeper").attr("get_current_df_name")();
  Pivot p = chosen(self);
  py::list keys = as_list(p.index);
  for (auto key : p.columns) keys.append(key);
  std::string code = (name.is_none() ? std::string("df") : tbm::to_str(name)) + ".groupby(" + tbm::list_code(keys) +
                     ", dropna=False)";
  if (py::len(p.values)) code += "[" + tbm::list_code(p.values) + "]";
  code += ".agg(" + tbm::string_to_code(self.attr("aggfunc").attr("value")) + ")";
  if (py::len(p.columns) && py::len(p.index)) code += ".unstack(" + tbm::list_code(p.columns) + ")";
  if (py::len(p.columns) && !py::len(p.index)) code += ".T";
  return code;
}

py::object pivot_of(py::object self, py::object df) {
  Pivot p = chosen(self);
  py::list keys = as_list(p.index);
  for (auto key : p.columns) keys.append(key);
  py::object grouped = df.attr("groupby")(keys, "dropna"_a = false);
  if (py::len(p.values)) grouped = grouped.attr("__getitem__")(p.values);
  py::object table = grouped.attr("agg")(self.attr("aggfunc").attr("value"));
  if (py::len(p.columns) && py::len(p.index)) table = table.attr("unstack")(p.columns);
  if (py::len(p.columns) && !py::len(p.index)) table = table.attr("T");
  return table;
}

py::object notice(const std::string& html, const char* type) {
  return tbm::import_attr("tabloom.helper", "notification")(html, "type"_a = type);
}

void show_table(py::object self, py::object shown) {
  py::object previous = self.attr("table_output").attr("children");
  py::list children;
  children.append(shown);
  self.attr("table_output").attr("children") = children;
  for (auto child : previous) tbm::close_widget_tree(child);
}

// Recomputes the table and the code after any change of the inputs.
void inputs_did_change(py::object self, py::args, py::kwargs) {
  std::string code = view_code(self);
  self.attr("code_output").attr("value") = "<code>" + tbm::html_escape(code) + "</code>";
  self.attr("clipboard_trigger").attr("copy_string") = code;
  py::list index = as_list(self.attr("index").attr("value"));
  py::list columns = as_list(self.attr("columns").attr("value"));
  if (py::len(index) == 0 && py::len(columns) == 0) {
    show_table(self, notice("Please choose the rows (index) or the columns of the pivot table", "info"));
    return;
  }
  try {
    py::object table = pivot_of(self, frame(self));
    // to_html escapes labels and cell texts
    std::string html = tbm::to_str(table.attr("to_html")("max_rows"_a = kShownRows, "max_cols"_a = kShownColumns,
                                                          "escape"_a = true));
    py::object shown = tbm::ipywidget("HTML")(html);
    shown.attr("add_class")("tabloom-pivot-table");
    show_table(self, shown);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    show_table(self, notice("The pivot table cannot be computed: " + tbm::html_escape(tbm::exception_message(e.value())),
                            "error"));
  }
}

void view_render(py::object self) {
  // the column choices follow the current frame; chosen columns that it still has stay chosen
  py::object options = tbm::label_options(frame(self).attr("columns"));
  for (const char* input : {"index", "columns", "values"}) self.attr(input).attr("options") = options;
  self.attr("_inputs_did_change")();
  self.attr("set_title")("Pivot table");
  self.attr("set_content")(self.attr("_content"));
}

}  // namespace

PYBIND11_MODULE(pivot_table, m) {
  m.doc() = "The pivot table view.";
  tbm::PyClass("PivotTable", {tbm::import_attr("tabloom.helper", "TabViewable")})
      .doc("A pivot table of the current dataframe with the code that computes it.")
      .attr("_inputs", py::dict("index"_a = "index", "columns"_a = "columns", "values"_a = "values",
                                "aggfunc"_a = "aggfunc"))
      .attr("test_set", tbm::import_attr(kInputs, "test_set"))
      .def("__init__", &view_init)
      .def("_inputs_did_change", &inputs_did_change)
      .def("render", &view_render)
      .def("get_code", &view_code, "The pandas code of the pivot table.")
      .build(m);
}
