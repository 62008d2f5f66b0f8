// Typed Python code as a step: one expression whose value is the new frame, or statements
// that change the frame's variable.
//
//   UserSnippetBase  the whole behaviour
//   UserSnippet      general code, prefilled with the frame's name
//   ColumnFormula    prefilled to assign a new column
//
// The code is run on a copy of the frame in the notebook's namespace. Statements run with
// that namespace as their globals, so that the notebook's names are also visible inside the
// lambdas, comprehensions and functions they define. The recorded code always replays to
// the recorded frame: an expression is assigned to the frame's name (inside parentheses when
// a comment or line break would end the assignment early), a series becomes a one-column
// frame, and statements must leave a frame under the frame's name.
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.transformations.user_snippet";

const char* const kDefaultTitle = "Custom Python Code";
const char* const kDefaultDescription = "<b>Python code:</b> <code>%s</code>";

const char* const kCodeHint =
    "All pandas operations are possible. For example:<br>\n"
    "                        <ul>\n"
    "                            <li><code>df[df[\"Age\"] < 18]</code></li>\n"
    "                            <li><code>df.loc[df[\"Age\"] < 18, \"is_adult\"] = False</code></li>\n"
    "                        </ul>\n"
    "                        In addition, there is auto-completion for column names.<br>\n"
    "                        And, you can use variables from the notebook.";

const char* const kFormulaHint =
    "Write any valid formula (including lambdas).<br>\n"
    "                                    There is autocompletion for column names.<br>\n"
    "                                    You can also use variables from the notebook.";

const char* const kNoFrameNotice =
    "Your Python code did not return a pd.DataFrame or a pd.Series. Your code returned:";

py::object helper(const char* name) { return tbm::import_attr("tabloom.helper", name); }

bool is_frame(py::handle value) { return tbm::isinstance_of(value, "pandas", "DataFrame"); }
bool is_series(py::handle value) { return tbm::isinstance_of(value, "pandas", "Series"); }

// True when the text compiles as Python statements.
bool compiles(const std::string& code) {
  try {
    tbm::builtin("compile")(code, "<tabloom code>", "exec");
    return true;
  } catch (py::error_already_set& e) {
    if (e.matches(PyExc_SyntaxError) || e.matches(PyExc_ValueError)) return false;
    throw;
  }
}

// --- constructors -------------------------------------------------------------------------

void snippet_init(py::object self, py::args args, py::object column, py::kwargs kwargs) {
  tbm::super_of(kMod, "UserSnippet", self).attr("__init__")(*args, **kwargs);
  py::object name = self.attr("frame_keeper").attr("get_current_df_name")();
  self.attr("_setup")(py::arg("column") = column, py::arg("value") = name, py::arg("notification_text") = kCodeHint);
}

void formula_init(py::object self, py::args args, py::object column, py::kwargs kwargs) {
  tbm::super_of(kMod, "ColumnFormula", self).attr("__init__")(*args, **kwargs);
  py::object name = self.attr("frame_keeper").attr("get_current_df_name")();
  self.attr("_setup")(py::arg("column") = column, py::arg("title") = "Create new column from formula",
                      py::arg("value") = tbm::to_str(name) + "[\"new_column\"] = ",
                      py::arg("notification_text") = kFormulaHint,
                      py::arg("description_template") = "<b>Create column</b> via formula <code>%s</code>");
}

// --- UserSnippetBase ----------------------------------------------------------------------

void setup(py::object self, py::args, py::object column, py::object title, py::object value,
           py::object notification_text, py::object description_template, py::kwargs) {
  self.attr("description_template") = description_template;
  self.attr("title") = title;
  self.attr("notification_text") = notification_text;
  py::object fk = self.attr("frame_keeper");
  py::object symbols = fk.attr("get_symbols_with_masked_df")();
  py::list columns = tbm::builtin("list")(self.attr("get_df")().attr("columns"));
  py::object input = tbm::import_attr("tabloom.widgets", "TbmAutocompleteTextV0")(
      py::arg("placeholder") = "Enter Python code", py::arg("show_symbol_completions") = true,
      py::arg("symbols") = symbols, py::arg("column_names") = columns, py::arg("focus_after_init") = true);
  self.attr("input_") = input;
  input.attr("value") = value;
  input.attr("on_submit")(tbm::bound(self, "_on_submit"));
  self.attr("code_is_expression") = false;
  self.attr("_result_is_series") = false;
  self.attr("update_note") = tbm::ipywidget("HTML")("");
}

// Once the code ran, Enter runs it again in place of that step: the dialog says which step.
void on_update_state(py::object self, bool updates) {
  if (!updates) {
    self.attr("update_note").attr("value") = "";
    return;
  }
  std::string description = tbm::to_str(self.attr("result")["description"]);
  self.attr("update_note").attr("value") =
      "Running the code again updates this step of the history: " + description;
}

void render(py::object self) {
  self.attr("set_title")(self.attr("title"));
  self.attr("set_content")(self.attr("input_"), self.attr("update_note"), tbm::ipywidget("HTML")("<br>"),
                           helper("notification")(self.attr("notification_text")));
}

bool is_dataframe_like(py::object, py::object result) { return is_frame(result) || is_series(result); }

void display_result(py::object self, py::object result) {
  py::object fk = self.attr("frame_keeper");
  py::object window = fk.attr("zavirozi");
  if (window.is_none()) {
    // no main window to show the value in: say so in the step's own error notice
    tbm::raise_tabloom_error(std::string(kNoFrameNotice) + " <code>" +
                             tbm::html_escape(tbm::to_repr(result)) + "</code>");
  }
  py::object pane = tbm::import_attr("tabloom.views.output_pane", "OutputPane")(
      result, helper("notification")(kNoFrameNotice), py::arg("frame_keeper") = fk);
  pane.attr("render_in")(window.attr("full_parent_modal_outlet"));
}

bool is_valid(py::object self) {
  py::object code = self.attr("input_").attr("value");
  if (!tbm::truthy(code.attr("strip")())) {
    tbm::raise_tabloom_error("The input is empty.<br>Please insert Python code");
  }
  py::object value;
  try {
    py::object df = self.attr("get_df")().attr("copy")();
    py::dict symbols = self.attr("frame_keeper").attr("get_symbols_with_masked_df")(df);
    value = self.attr("_eval_step_code")(code, symbols, py::dict());
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_SyntaxError)) throw;
    self.attr("code_is_expression") = false;
    return true;
  }
  if (tbm::truthy(self.attr("_is_dataframe_like")(value))) {
    bool series = is_series(value);
    self.attr("_result_is_series") = series;
    self.attr("_result_df") = series ? value.attr("to_frame")() : value;
    self.attr("code_is_expression") = true;
    return true;
  }
  self.attr("_display_result")(value);
  return false;
}

py::object get_result_df(py::object self) {
  if (tbm::truthy(self.attr("code_is_expression"))) return self.attr("_result_df");
  py::object fk = self.attr("frame_keeper");
  py::object df = self.attr("get_df")().attr("copy")();
  py::dict symbols = fk.attr("get_symbols_with_masked_df")(df);
  // the recorded text: the typed statements with their common indentation removed
  py::object code = self.attr("get_final_code")();
  // what the code prints or warns is shown with the step's result
  self.attr("_run_step_code")(tbm::builtin("compile")(code, "<tabloom code>", "exec"), symbols,
                              py::arg("user_code") = true);
  py::object name = fk.attr("get_current_df_name")();
  std::string shown = tbm::html_escape(tbm::to_str(name));
  if (!symbols.contains(name)) {
    tbm::raise_tabloom_error("After your Python code, the variable <code>" + shown +
                             "</code> no longer exists.<br>Please keep the dataframe in <code>" + shown + "</code>");
  }
  py::object result = symbols[name];
  if (!is_frame(result)) {
    tbm::raise_tabloom_error("After your Python code, the variable <code>" + shown + "</code> holds a <code>" +
                             tbm::html_escape(tbm::to_str(py::type::of(result).attr("__name__"))) +
                             "</code>, not a pd.DataFrame.<br>Please keep a dataframe in <code>" + shown + "</code>");
  }
  return result;
}

py::object get_description(py::object self) {
  py::str code = py::str(self.attr("input_").attr("value"));
  return py::str(self.attr("description_template")).attr("__mod__")(py::make_tuple(tbm::escaped(code)));
}

std::string get_code(py::object self) {
  std::string code = tbm::to_str(self.attr("input_").attr("value"));
  if (!tbm::truthy(self.attr("code_is_expression"))) return code;
  std::string d = tbm::DF_OLD;
  bool series = tbm::truthy(self.attr("_result_is_series"));
  std::string plain = series ? "(" + code + ").to_frame()" : code;
  if (compiles("_ = " + plain)) return d + " = " + plain;
  // a leading line break or a trailing comment: the expression goes inside parentheses
  return d + " = (" + code + "\n)" + (series ? ".to_frame()" : "");
}

}  // namespace

PYBIND11_MODULE(user_snippet, m) {
  m.doc() = "Typed Python code as a step.";
  m.attr("pd") = tbm::import_module("pandas");
  m.attr("widgets") = tbm::import_module("ipywidgets");
  for (const char* name : {"Transformation", "notification", "DF_OLD", "TabloomError"}) m.attr(name) = helper(name);
  m.attr("TbmAutocompleteTextV0") = tbm::import_attr("tabloom.widgets", "TbmAutocompleteTextV0");
  m.attr("OutputPane") = tbm::import_attr("tabloom.views.output_pane", "OutputPane");

  tbm::PyClass("UserSnippetBase", {m.attr("Transformation")})
      .def("_setup", &setup, py::arg("column") = py::none(), py::arg("title") = kDefaultTitle,
           py::arg("value") = "", py::arg("notification_text") = "",
           py::arg("description_template") = kDefaultDescription)
      .def("_on_submit", [](py::object self, py::object) { self.attr("execute")(); }, py::arg("widget"))
      .def("render", &render)
      .def("_is_dataframe_like", &is_dataframe_like, py::arg("result"))
      .def("_display_result", &display_result, py::arg("result"))
      .def("is_valid_transformation", &is_valid)
      .def("get_result_df", &get_result_df)
      .def("get_description", &get_description)
      .def("get_code", &get_code)
      .def("_on_update_state", &on_update_state, py::arg("updates"))
      .build(m);

  tbm::PyClass("UserSnippet", {m.attr("UserSnippetBase")})
      .def("__init__", &snippet_init, py::arg("column") = py::none())
      .build(m);

  tbm::PyClass("ColumnFormula", {m.attr("UserSnippetBase")})
      .def("__init__", &formula_init, py::arg("column") = py::none())
      .build(m);
}
