// What the catalogue's smaller steps and views share: setting their inputs by name
// (`test_set`), a new-column name that follows its default until the user types one, and
// typed code (formulas, conditions, values) turned into code of the step.
#include "tbm/tbm.h"

#include <algorithm>
#include <string>

namespace {

// Sets the named inputs in the order of the class's `_inputs` table (input name -> widget
// attribute), so that an input whose choices depend on another one (the key columns of the
// chosen frame) is set after it, whatever the order of the keywords.
void set_inputs(py::object self, py::kwargs inputs) {
  py::dict table = py::type::of(self).attr("_inputs");
  for (auto item : inputs) {
    if (!table.contains(item.first)) {
      tbm::raise_type_error(tbm::to_str(py::type::of(self).attr("__name__")) + " has no input " +
                            tbm::to_repr(item.first));
    }
  }
  for (auto item : table) {
    if (!inputs.contains(item.first)) continue;
    py::object given = inputs[item.first];
    py::object widget = self.attr(py::str(item.second));
    widget.attr("value") = given;
    py::object now = widget.attr("value");
    if (!now.equal(given)) {
      tbm::raise_value_error(tbm::to_repr(given) + " is no choice of the input " + tbm::to_str(item.first));
    }
  }
  if (py::hasattr(self, "_inputs_did_change")) self.attr("_inputs_did_change")();
  if (py::hasattr(self, "_maybe_update_code_preview")) self.attr("_maybe_update_code_preview")();
}

// The new column name input shows the default name (e.g. "d_month") until the user types a
// name of their own; a name that the user typed is kept when the choices change.
void follow_default_name(py::object self, py::object name) {
  py::object input = self.attr("new_column_name_input");
  py::object previous = py::getattr(self, "_default_column_name", py::str(""));
  py::str typed = py::str(input.attr("value"));
  if (py::len(typed) == 0 || typed.equal(previous)) input.attr("value") = name;
  self.attr("_default_column_name") = name;
}

// The new column's name: the typed name, or the default when the input is blank.
py::object new_column_name(py::object self) {
  py::str typed = py::str(self.attr("new_column_name_input").attr("value"));
  if (py::len(typed.attr("strip")()) == 0) return py::getattr(self, "_default_column_name", py::str(""));
  return std::move(typed);
}

// Where Python stops reading typed code, in the user's words: Python's reason and the place in
// the text as typed ("at its end, after ...", "at ... (character 5)"); "" when the text with
// its column names masked reads without fault.
std::string syntax_place(py::str text, py::object columns) {
  py::str masked = tbm::import_attr("tabloom.transformations.formula_column_step", "_replace_column_names")(
      text, columns, "masked"_a = true);
  py::object fault;
  try {
    tbm::builtin("compile")(masked, "<typed>", "eval");
    return "";
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_SyntaxError)) return "";
    fault = e.value();
  }
  // "unterminated string literal (detected at line 1)": the line is said with the place
  std::string reason = tbm::to_str(tbm::import_attr("re", "sub")(" \\(detected at line \\d+\\)", "",
                                                                 py::str(py::getattr(fault, "msg", py::str("")))));
  py::list lines = text.attr("split")("\n");
  long line = 1, offset = 0;
  try {
    line = py::getattr(fault, "lineno", py::int_(1)).cast<long>();
    offset = py::getattr(fault, "offset", py::int_(0)).cast<long>();
  } catch (py::cast_error&) {
  }
  long length = static_cast<long>(py::len(text));
  long index = 0;
  for (long l = 1; l < line && l <= static_cast<long>(py::len(lines)); ++l) index += static_cast<long>(py::len(lines[l - 1])) + 1;
  index += offset - 1;
  std::string place;
  if (offset <= 0 || index >= length) {
    py::object tail = text[py::slice(std::max(0L, length - 20), length, 1)];
    place = " at its end, after <code>" + tbm::html_escape(tbm::to_str(tail)) + "</code>";
  } else {
    py::object piece = text[py::slice(index, std::min(length, index + 20), 1)];
    place = " at <code>" + tbm::html_escape(tbm::to_str(piece)) + "</code> (character " + std::to_string(index + 1) + ")";
  }
  return tbm::html_escape(reason) + place;
}

// Typed code as code of the step: names of the frame's columns become references to the
// columns of DF_OLD, and code with a line break or a comment is put in parentheses so that
// it stays one expression wherever it is placed. What is no expression is refused, naming
// the input.
std::string user_code(py::object text, py::object columns, const std::string& what) {
  py::str stripped = py::str(text).attr("strip")();
  if (py::len(stripped) == 0) tbm::raise_tabloom_error("The " + what + " is empty.<br>Please type the " + what);
  std::string code = tbm::import_attr("tabloom.transformations.formula_column_step", "_replace_column_names")(
                         stripped, columns)
                         .cast<std::string>();
  try {
    // the code as it runs, with the frame under a plain name
    tbm::builtin("compile")(tbm::replace_code_placeholder(code, "df", "df"), "<" + what + ">", "eval");
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_SyntaxError) && !e.matches(PyExc_ValueError)) throw;
    std::string why = e.matches(PyExc_SyntaxError) ? syntax_place(stripped, columns)
                                                   : tbm::html_escape(tbm::exception_message(e.value()));
    if (why.empty()) why = tbm::html_escape(tbm::to_str(py::getattr(e.value(), "msg", py::str(e.value()))));
    tbm::raise_tabloom_error("The " + what + " <code>" + tbm::html_escape(stripped.cast<std::string>()) +
                             "</code> is no valid Python expression: " + why + ".<br>Please correct it there: a " +
                             what + " is Python code in which the column names stand for the columns, e.g. <code>" +
                             (what == "condition" ? "Age &gt; 18" : "Fare / 2") + "</code>");
  }
  if (code.find('\n') != std::string::npos || code.find('#') != std::string::npos) return "(" + code + "\n)";
  return code;
}

// What a condition gave, in words, when it is not one truth value per row of the frame; ""
// when it is: a boolean Series on the frame's rows, or a boolean array of the frame's length.
// (`.loc` reads anything else as row labels: 'x' adds a row, 1 sets one row.)
std::string condition_fault(py::object result, py::object df) {
  py::module_ pd = tbm::import_module("pandas");
  py::object is_bool_dtype = tbm::import_attr("pandas.api.types", "is_bool_dtype");
  size_t rows = py::len(df.attr("index"));
  auto truth_values = [&](py::handle values) {
    if (tbm::truthy(is_bool_dtype(values.attr("dtype")))) return true;
    // Python's True and False held as objects, none missing
    return tbm::to_str(values.attr("dtype")) == "object" &&
           tbm::to_str(tbm::import_attr("pandas.api.types", "infer_dtype")(values, "skipna"_a = false)) == "boolean";
  };
  if (py::isinstance(result, pd.attr("DataFrame"))) {
    size_t n = py::len(result.attr("columns"));
    return "a dataframe (" + tbm::thousands(py::int_(n)) + (n == 1 ? " column)" : " columns)");
  }
  if (py::isinstance(result, pd.attr("Series"))) {
    if (!truth_values(result)) {
      return "values of type " + tbm::html_escape(tbm::to_str(result.attr("dtype"))) + ", not truth values";
    }
    if (!tbm::truthy(result.attr("index").attr("equals")(df.attr("index")))) {
      return "truth values for other rows than the dataframe's (their row labels differ)";
    }
    return "";
  }
  if (py::isinstance<py::list>(result)) result = tbm::import_attr("numpy", "asarray")(result);
  bool array = py::isinstance(result, tbm::import_attr("numpy", "ndarray")) ||
               py::isinstance(result, tbm::import_attr("pandas.api.extensions", "ExtensionArray"));
  if (array && py::len(result.attr("shape")) == 1) {
    if (!truth_values(result)) {
      return "values of type " + tbm::html_escape(tbm::to_str(result.attr("dtype"))) + ", not truth values";
    }
    size_t n = py::len(result);
    if (n != rows) return tbm::thousands(py::int_(n)) + " truth values for " + tbm::thousands(py::int_(rows)) + " rows";
    return "";
  }
  if (array) return "an array of shape " + tbm::html_escape(tbm::to_str(result.attr("shape")));
  // (reprlib shortens a long text or list)
  std::string shown = tbm::to_str(tbm::import_attr("reprlib", "repr")(result));
  return "the single value <code>" + tbm::html_escape(shown) + "</code>";
}

// A typed condition as code of the step, checked on a copy of the step's frame: it must give
// one truth value (True or False) per row of the frame. What it gives otherwise is refused in
// words, before the step's code runs. What the condition raises reaches the caller.
std::string condition_code(py::object step, py::object text) {
  py::object df = step.attr("get_df")();
  std::string code = user_code(text, df.attr("columns"), "condition");
  std::string fault = condition_fault(step.attr("eval_code")(code), df);
  if (!fault.empty()) {
    tbm::raise_tabloom_error("The condition <code>" + tbm::html_escape(tbm::to_str(py::str(text).attr("strip")())) +
                             "</code> gives " + fault +
                             ", but it needs to give one truth value (True or False) per row.<br>Please type a "
                             "condition on the columns, e.g. <code>Age &gt; 18</code> or "
                             "<code>city == 'Chicago'</code>");
  }
  return code;
}

// The notice of a datetime step on a frame without a datetime column. Dates in the index (a
// time series as statsmodels and many readers give it) are named as such, with the way to
// make them a column.
std::string no_datetime_notice(py::object step) {
  py::object df = step.attr("get_df")();
  if (tbm::truthy(tbm::import_attr("pandas.api.types", "is_datetime64_any_dtype")(df.attr("index").attr("dtype")))) {
    std::string name = tbm::html_escape(tbm::to_str(step.attr("frame_keeper").attr("get_current_df_name")()));
    return "The dates of this dataframe are in its index, not in a column, and this step works on a datetime "
           "column.<br>Please make the index a column first: choose 'Add Python Code' in the search and run <code>" +
           name + " = " + name + ".reset_index()</code>";
  }
  return "This component needs a 'datetime' column but there is no column with type 'datetime' in your dataframe."
         "<br>Please change the datatype of your target column to 'datetime'";
}

}  // namespace

PYBIND11_MODULE(step_inputs, m) {
  m.doc() = "Inputs shared by the catalogue's smaller steps and views.";
  m.def("set_inputs", &set_inputs, "Sets the named inputs of a step or view (its test_set).");
  // a class's test_set(**inputs): set_inputs bound to the instance
  m.attr("test_set") = tbm::import_attr("functools", "partialmethod")(m.attr("set_inputs"));
  m.def("follow_default_name", &follow_default_name, py::arg("step"), py::arg("name"),
        "Shows the default new column name unless the user typed a name of their own.");
  m.def("new_column_name", &new_column_name, py::arg("step"), "The typed new column name, or the default.");
  m.def("user_code", &user_code, py::arg("text"), py::arg("columns"), py::arg("what"),
        "Typed code with the frame's column names as references to DF_OLD's columns.");
  m.def("condition_code", &condition_code, py::arg("step"), py::arg("text"),
        "A typed condition as code of the step; refused unless it gives one truth value per row.");
  m.def("no_datetime_notice", &no_datetime_notice, py::arg("step"),
        "Why a datetime step has no column to work on, and how to go on.");
}
