// Fill the missing values of chosen columns.
//
// GapFiller offers six strategies in a dropdown; each strategy is itself the widget shown
// under the dropdown and writes the code suffix that follows the column selection:
//   DF_OLD[[...]] = DF_OLD[[...]]<suffix>
// A typed custom value is read once per chosen column, in that column's type, so that 0
// fills a float column with 0.0 and a text column with "0"; text that is no value of a
// column's type is refused with a TabloomError that names the column.
#include "tbm/tbm.h"
#include "tbm/typed_values.h"

#include <string>
#include <vector>

namespace {

constexpr const char* kMod = "tabloom.transformations.gap_filler";

py::module_ self_module() { return tbm::import_module(kMod); }
py::object api(const char* name) { return tbm::import_attr("pandas.api.types", name); }
bool is_dtype(const char* check, py::handle dtype) { return tbm::truthy(api(check)(dtype)); }

// --- strategies -----------------------------------------------------------------------------

void option_init(py::object self, py::object transformation, py::kwargs kwargs) {
  self.attr("transformation") = transformation;
  tbm::super_of(kMod, "Option", self).attr("__init__")(**kwargs);
}

std::string df_code(py::handle option) { return option.attr("transformation").attr("get_df_code")().cast<std::string>(); }

void custom_value_init(py::object self, py::kwargs kwargs) {
  self_module().attr("Option").attr("__init__")(self, **kwargs);
  py::object transformation = self.attr("transformation");
  self.attr("value") = tbm::import_attr("tabloom.transformations.step_parts", "ValueSelector")(
      transformation, "show_column"_a = false, "show_missing_value"_a = false);
  self.attr("children") = py::make_tuple(self.attr("value"));
}

// `why`, when given, tells what was read in the text (HTML).
[[noreturn]] void refuse(py::handle column, const std::string& text, const std::string& what,
                         const std::string& why = "") {
  if (tbm::to_str(py::str(text).attr("strip")()).empty()) {
    tbm::raise_tabloom_error("The field <b>Value</b> is empty, and column <b>" + tbm::escaped(column).cast<std::string>() +
                             "</b> holds " + what + ".<br>Please type the value that fills its missing values");
  }
  tbm::raise_tabloom_error("The value <b>" + tbm::html_escape(text) + "</b> does not fit column <b>" +
                           tbm::escaped(column).cast<std::string>() + "</b>, which holds " + what +
                           (why.empty() ? "" : ": " + why) + ".<br>Please type a value that fits every chosen column");
}

// Python's int(text) / float(text), or none when the text is no such number.
py::object parse(const char* type, py::handle text) {
  try {
    return tbm::builtin(type)(text);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_OverflowError)) throw;
    return py::none();
  }
}

// The typed text as a value of the column's type.
py::object typed_value_for(py::handle column, py::object dtype, py::str text) {
  std::string shown = text.cast<std::string>();
  py::object stripped = text.attr("strip")();
  if (py::isinstance(dtype, tbm::import_attr("pandas", "CategoricalDtype"))) {
    py::object categories = dtype.attr("categories");
    py::object value = typed_value_for(column, categories.attr("dtype"), text);
    if (!tbm::truthy(categories.attr("__contains__")(value))) {
      tbm::raise_tabloom_error("The value <b>" + tbm::html_escape(shown) + "</b> is no category of column <b>" +
                               tbm::escaped(column).cast<std::string>() +
                               "</b>.<br>Please type one of its categories or change its data type first");
    }
    return value;
  }
  if (is_dtype("is_bool_dtype", dtype)) {
    std::string lowered = stripped.attr("lower")().cast<std::string>();
    if (lowered == "true") return py::bool_(true);
    if (lowered == "false") return py::bool_(false);
    refuse(column, shown, "booleans (True or False)");
  }
  if (is_dtype("is_integer_dtype", dtype)) {
    py::object whole = parse("int", stripped);
    if (!whole.is_none()) return whole;
    py::object number = parse("float", stripped);
    if (!number.is_none() && tbm::truthy(number.attr("is_integer")())) return tbm::builtin("int")(number);
    refuse(column, shown, "whole numbers");
  }
  if (is_dtype("is_numeric_dtype", dtype)) {
    bool is_complex = is_dtype("is_complex_dtype", dtype);
    py::object number = parse(is_complex ? "complex" : "float", stripped);
    if (!number.is_none()) return number;
    refuse(column, shown, "numbers");
  }
  // dates and durations as the user reads them: a bare number is neither (pandas would read -1
  // as the year 1 BC, or as -1 nanosecond)
  if (is_dtype("is_datetime64_any_dtype", dtype)) {
    std::string why;
    py::object stamp = tbm::typed_moment(stripped, &why, dtype);
    if (stamp.is_none()) refuse(column, shown, "dates and times", why);
    py::object tz = py::getattr(dtype, "tz", py::none());
    if (!tz.is_none() && stamp.attr("tzinfo").is_none()) stamp = stamp.attr("tz_localize")(tz);
    if (tz.is_none() && !stamp.attr("tzinfo").is_none()) {
      refuse(column, shown, "dates and times without a time zone");
    }
    return stamp;
  }
  if (is_dtype("is_timedelta64_dtype", dtype)) {
    std::string why;
    py::object span = tbm::typed_time_span(stripped, &why, dtype);
    if (span.is_none()) refuse(column, shown, "time spans", why);
    return span;
  }
  return text;
}

// The typed text as code of a value of the column's type; a time span as the user typed it
// (pd.Timedelta('1 days')).
std::string typed_code_for(py::handle column, py::object dtype, py::str text) {
  py::object value = typed_value_for(column, dtype, text);
  if (is_dtype("is_timedelta64_dtype", dtype)) return "pd.Timedelta(" + tbm::string_to_code(text.attr("strip")()) + ")";
  return tbm::string_to_code(value);
}

// ".fillna(V)": one literal when every chosen column reads the text alike, else a
// dictionary of one literal per column.
std::string custom_value_code(py::object self) {
  py::object step = self.attr("transformation");
  py::object selector = self.attr("value");
  py::list columns = tbm::builtin("list")(step.attr("column").attr("value"));
  if (columns.empty()) return ".fillna(" + selector.attr("get_value_code")().cast<std::string>() + ")";
  py::str text = py::str(selector.attr("value_input").attr("value"));
  py::object df = step.attr("df");
  std::vector<std::string> literals;
  for (auto column : columns) {
    py::object dtype = df[column].attr("dtype");
    literals.push_back(typed_code_for(column, dtype, text));
  }
  bool alike = true;
  for (const auto& literal : literals) alike = alike && literal == literals.front();
  if (alike) return ".fillna(" + literals.front() + ")";
  std::string out = ".fillna({";
  for (size_t i = 0; i < literals.size(); ++i) {
    if (i) out += ", ";
    out += tbm::string_to_code(columns[i]) + ": " + literals[i];
  }
  return out + "})";
}

void plain_option_init(py::object self, py::kwargs kwargs) { self_module().attr("Option").attr("__init__")(self, **kwargs); }

// --- the step -------------------------------------------------------------------------------

void filler_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "GapFiller", self).attr("__init__")(*args, **kwargs);
  self.attr("df") = self.attr("get_df")();
  self.attr("column") = tbm::import_attr("tabloom.transformations.column_picker", "ColumnPicker")(
      "transformation"_a = self, "width"_a = "lg", "focus_after_init"_a = true, "set_all_columns_as_default"_a = true);
  self.attr("type_dropdown") = tbm::import_attr("tabloom.widgets", "Singleselect")(
      "options"_a = self_module().attr("OPTIONS"), "set_soft_value"_a = true,
      "on_change"_a = tbm::bound(self, "_update_type_outlet"));
  self.attr("type_outlet") = tbm::ipywidget("VBox")();
  self.attr("type_option") = py::none();
  self.attr("_update_type_outlet")();
}

void update_type_outlet(py::object self, py::args, py::kwargs) {
  py::object previous = self.attr("type_option");
  py::object option = self.attr("type_dropdown").attr("value")("transformation"_a = self);
  self.attr("type_option") = option;
  py::list children;
  children.append(option);
  self.attr("type_outlet").attr("children") = children;
  // the replaced strategy and whatever was typed into it are gone
  if (!previous.is_none()) tbm::close_widget_tree(previous);
}

void filler_render(py::object self) {
  py::object html = tbm::ipywidget("HTML");
  self.attr("set_title")("Replace missing values");
  self.attr("set_content")(tbm::ipywidget("VBox")(py::make_tuple(html("Replace missing values in"), self.attr("column"),
                                                                 html("with"), self.attr("type_dropdown"),
                                                                 self.attr("type_outlet"))));
}

std::string filler_code(py::object self) {
  std::string p = self.attr("get_df_code")().cast<std::string>();
  std::string s = self.attr("type_option").attr("get_code")().cast<std::string>();
  return p + " = " + p + s;
}

// A typed value that fits no chosen column is refused before anything runs.
bool filler_is_valid(py::object self) {
  self.attr("type_option").attr("get_code")();
  return true;
}

// The mean and the median are computed of numbers (or dates): a chosen column of texts or
// categories is refused, naming the column, before pandas fails on it.
void check_averaged_columns(py::handle option, const std::string& what) {
  py::object step = option.attr("transformation");
  py::object df = step.attr("df");
  for (auto column : step.attr("column").attr("value")) {
    py::object series = df[column];
    bool categories = py::isinstance(series.attr("dtype"), tbm::import_attr("pandas", "CategoricalDtype"));
    // texts, alone or among numbers, in a column of any text type or of Python objects
    std::string kind = categories ? "" : tbm::to_str(api("infer_dtype")(series, "skipna"_a = true));
    bool text = kind == "string" || kind == "mixed" || kind == "mixed-integer";
    if (!text && !categories) continue;
    tbm::raise_tabloom_error("Column <b>" + tbm::escaped(column).cast<std::string>() + "</b> holds " +
                             (text ? "texts" : "categories") + ", and the " + what +
                             " needs a column of numbers or dates.<br>Please choose only such columns, or "
                             "replace with a custom value or the mode (most frequent value)");
  }
}

void def_statistic(py::module_ m, py::object base, const char* name, const char* doc, const char* call,
                   const char* averaged) {
  std::string suffix = call;
  std::string what = averaged ? averaged : "";
  tbm::PyClass(name, {base})
      .doc(doc)
      .def("__init__", &plain_option_init)
      .def("get_code",
           [suffix, what](py::object self) {
             if (!what.empty()) check_averaged_columns(self, what);
             return ".fillna(" + df_code(self) + suffix + ")";
           })
      .build(m);
}

void def_constant(py::module_ m, py::object base, const char* name, const char* doc, const char* code) {
  std::string text = code;
  tbm::PyClass(name, {base})
      .doc(doc)
      .def("__init__", &plain_option_init)
      .def("get_code", [text](py::object) { return text; })
      .build(m);
}

}  // namespace

PYBIND11_MODULE(gap_filler, m) {
  m.doc() = "Fill / impute the missing values of chosen columns.";
  py::object option = tbm::PyClass("Option", {tbm::ipywidget("VBox")})
                          .doc("Base class for the replace option.")
                          .def("__init__", &option_init, py::arg("transformation") = py::none())
                          .def(
                              "get_code", [](py::object) -> py::object { tbm::raise_not_implemented("TO BE OVERRIDEN"); },
                              "TO BE OVERRIDEN: the code that follows the column selection.")
                          .build(m);

  tbm::PyClass("CustomValue", {option})
      .doc("Replace with custom value.")
      .def("__init__", &custom_value_init)
      .def("get_code", &custom_value_code)
      .build(m);
  def_statistic(m, option, "Mean", "Replace with mean of column.", ".mean()", "mean");
  def_statistic(m, option, "Median", "Replace with median of column.", ".median()", "median");
  def_statistic(m, option, "Mode", "Replace with mode of column.", ".mode().iloc[0]", nullptr);
  def_constant(m, option, "ForwardFill", "Forward fill nas in column.", ".ffill()");
  def_constant(m, option, "BackwardFill", "Backward fill nas in column.", ".bfill()");

  py::list options;
  options.append(py::make_tuple("Custom value", m.attr("CustomValue")));
  options.append(py::make_tuple("Mean of column", m.attr("Mean")));
  options.append(py::make_tuple("Median of column", m.attr("Median")));
  options.append(py::make_tuple("Mode (most frequent value) of column", m.attr("Mode")));
  options.append(py::make_tuple("Last valid value (forward fill)", m.attr("ForwardFill")));
  options.append(py::make_tuple("Next valid value (backward fill)", m.attr("BackwardFill")));
  m.attr("OPTIONS") = options;

  tbm::PyClass("GapFiller", {tbm::import_attr("tabloom.helper", "Transformation")})
      .doc("Fill / Impute missing values (NAs) in one or more columns.")
      .def("__init__", &filler_init)
      .def("_update_type_outlet", &update_type_outlet)
      .def("render", &filler_render)
      .def("get_description", [](py::object) { return std::string("<b>Replace missing values</b>"); })
      .def("get_df_code", [](py::object self) { return self.attr("column").attr("get_df_code")(); },
           "The code of the chosen columns of DF_OLD, also valid as an assignment target.")
      .def("get_code", &filler_code)
      .def("is_valid_transformation", &filler_is_valid)
      .build(m);
}
