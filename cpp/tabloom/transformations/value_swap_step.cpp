// Replace every cell that equals one exact value, in one column or in all columns.
//
// The all-columns entry of the column dropdown has a value of its own, a sentinel that
// equals nothing but itself, so that columns named "[All columns]" (or like the sentinel's
// text) stay columns.
#include "tbm/tbm.h"
#include "tbm/typed_values.h"
#include "tbm/column_names.h"

#include <string>

namespace {

constexpr const char* kMod = "tabloom.transformations.value_swap_step";

py::module_ self_module() { return tbm::import_module(kMod); }
py::object all_columns() { return self_module().attr("REPLACE_IN_ALL_COLUMNS_STRING"); }

void swap_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "ValueSwapStep", self).attr("__init__")(*args, **kwargs);
  self.attr("df") = self.attr("get_df")();
  self.attr("column") = py::none();
  py::list options;
  options.append(py::make_tuple("[All columns]", all_columns()));
  for (auto name : self.attr("df").attr("columns")) options.append(py::make_tuple(name, name));
  self.attr("column_dropdown") = tbm::import_attr("tabloom.transformations.step_parts", "SingleColumnSelector")(
      "placeholder"_a = "Choose column(s)", "value"_a = self.attr("column"), "options"_a = options,
      "set_soft_value"_a = true, "focus_after_init"_a = true, "width"_a = "md",
      "on_change"_a = tbm::bound(self, "_on_column_change"));
  self.attr("find_value_box") = tbm::ipywidget("VBox")();
  self.attr("replace_value_box") = tbm::ipywidget("VBox")();
  self.attr("_on_column_change")();
}

void on_column_change(py::object self, py::args, py::kwargs) {
  self.attr("column") = self.attr("column_dropdown").attr("value");
  self.attr("_update_value_selectors")();
}

// The two value inputs are built once and kept: a new column only changes how their texts are
// read. Replacing them would drop what the user types while the new ones are on their way to
// the page (the front end still shows the old ones and sends their text to closed widgets).
void update_value_selectors(py::object self) {
  py::object chosen = self.attr("column_dropdown").attr("value");
  py::object series = chosen.is(all_columns()) ? py::none() : py::object(self.attr("df")[self.attr("column")]);
  if (py::hasattr(self, "find_value")) {
    self.attr("find_value").attr("series") = series;
    self.attr("replace_value").attr("series") = series;
    return;
  }
  // Each cell is compared with one exact value: another column can be neither the value to
  // find nor the one put in its place (pandas' replace takes no column there).
  py::object selector = tbm::import_attr("tabloom.transformations.step_parts", "ValueSelector");
  self.attr("find_value") = selector(self, "series"_a = series, "show_column"_a = false);
  self.attr("replace_value") = selector(self, "series"_a = series, "show_column"_a = false);
  self.attr("find_value_box").attr("children") = py::make_tuple(self.attr("find_value"));
  self.attr("replace_value_box").attr("children") = py::make_tuple(self.attr("replace_value"));
}

const char* const kHint =
    "<b>Cannot do what you want?</b><br>\n"
    "                                <ul>\n"
    "                                    <li>If you want to <b>replace substrings</b>, please use 'String "
    "manipulations'.</li>\n"
    "                                    <li>If you want to <b>change values based on a condition</b>, please use "
    "'Set/Update values'.</li>\n"
    "                                </ul>";

void swap_render(py::object self) {
  py::object html = tbm::ipywidget("HTML");
  self.attr("set_title")("Replace exact values");
  py::object box = tbm::ipywidget("VBox")(py::make_tuple(
      html("<h4>In</h4>"), self.attr("column_dropdown"), html("<h4>Find the exact value</h4>"),
      self.attr("find_value_box"), html("<h4>And replace with</h4>"), self.attr("replace_value_box"), html("<br>"),
      self.attr("execute_button"), html("<br>"), tbm::import_attr("tabloom.helper", "notification")(kHint)));
  self.attr("outlet").attr("set_content")(box);
}

bool in_all_columns(py::handle self) {
  py::object column = self.attr("column");
  return column.is(all_columns());
}

std::string column_description(py::object self) {
  if (in_all_columns(self)) return "all columns";
  return "'" + tbm::escaped(self.attr("column")).cast<std::string>() + "'";
}

std::string swap_description(py::object self) {
  std::string f = self.attr("find_value").attr("get_value_description")().cast<std::string>();
  std::string r = self.attr("replace_value").attr("get_value_description")().cast<std::string>();
  std::string c = self.attr("get_column_description")().cast<std::string>();
  return "<b>Replace</b> " + f + " with " + r + " in " + c;
}

// The typed text of a value selector, or none when it gives a column or the missing value.
py::object typed_text(py::handle selector) {
  if (tbm::to_str(selector.attr("kind_dropdown").attr("value")) != "value") return py::none();
  return selector.attr("value_input").attr("value");
}

// A typed value that reads as a number, as that number's literal; "" for other values.
std::string typed_number_code(py::handle selector) {
  py::object text = typed_text(selector);
  if (text.is_none()) return "";
  py::object number = tbm::typed_number(text);
  return number.is_none() ? "" : tbm::string_to_code(number);
}

// A typed value that reads as a truth value (true or false, in any case), as its literal; "" for
// other values.
std::string typed_truth_code(py::handle selector) {
  py::object text = typed_text(selector);
  if (text.is_none()) return "";
  py::object truth = tbm::typed_truth(text);
  return truth.is_none() ? "" : tbm::string_to_code(truth);
}

// True when columns of the given data types hold the value exactly.
bool columns_hold(py::object df, std::initializer_list<const char*> dtypes, py::object value) {
  py::list kinds;
  for (const char* kind : dtypes) kinds.append(kind);
  py::object columns = df.attr("select_dtypes")("include"_a = kinds);
  if (py::len(columns.attr("columns")) == 0) return false;
  return tbm::truthy(columns.attr("isin")(py::make_tuple(value)).attr("to_numpy")().attr("any")());
}

bool has_truth_columns(py::object df) {
  py::list kinds;
  kinds.append("bool");
  kinds.append("boolean");
  return py::len(df.attr("select_dtypes")("include"_a = kinds).attr("columns")) > 0;
}

// In all columns, a typed number is meant as the number in the columns of numbers, and as the
// text that reads so where columns of texts hold it: DF_OLD.replace({5.5: 5, '5.5': '5'}). A
// typed true or false is meant likewise as the truth value where columns of truth values are:
// DF_OLD.replace({True: False, 'True': 'False'}).
std::string code_suffix(py::object self) {
  py::object find = self.attr("find_value");
  py::object replace = self.attr("replace_value");
  std::string f = find.attr("get_value_code")().cast<std::string>();
  std::string r = replace.attr("get_value_code")().cast<std::string>();
  if (!in_all_columns(self)) return ".replace(" + f + ", " + r + ")";
  py::object df = self.attr("df");
  std::string typed = typed_number_code(find);
  std::string typed_replace = typed_number_code(replace);
  if (typed.empty() && has_truth_columns(df)) {
    typed = typed_truth_code(find);
    typed_replace = typed_truth_code(replace);
  }
  if (typed.empty()) return ".replace(" + f + ", " + r + ")";
  if (typed_replace.empty()) typed_replace = r;
  if (!columns_hold(df, {"object", "string"}, find.attr("value_input").attr("value"))) {
    return ".replace(" + typed + ", " + typed_replace + ")";
  }
  return ".replace({" + typed + ": " + typed_replace + ", " + f + ": " + r + "})";
}

// Two empty fields replace the empty text with itself: nothing would change.
bool swap_is_valid(py::object self) {
  py::object find = typed_text(self.attr("find_value"));
  py::object replace = typed_text(self.attr("replace_value"));
  if (!find.is_none() && !replace.is_none() && py::len(replace) == 0) {
    tbm::check_text_given(find, "Find the exact value",
                          "the value to find: with both fields empty nothing would change");
  }
  return true;
}

std::string swap_code(py::object self) {
  const std::string d = tbm::DF_OLD;
  std::string prefix;
  if (tbm::truthy(self.attr("_replacing_in_all_columns")())) {
    prefix = d + " = " + d;
  } else {
    std::string k = tbm::string_to_code(self.attr("column"));
    prefix = d + "[" + k + "] = " + d + "[" + k + "]";
  }
  return prefix + self.attr("get_code_suffix")().cast<std::string>();
}

}  // namespace

PYBIND11_MODULE(value_swap_step, m) {
  m.doc() = "Substitute exact cell values in one or all columns.";
  py::object marker = tbm::PyClass("AllColumns", {tbm::builtin("object")})
                          .doc("The value of the all-columns entry: it equals nothing but itself.")
                          .def("__repr__", [](py::object) { return std::string("REPLACE_IN_ALL_COLUMNS"); })
                          .build(std::string(kMod));
  m.attr("REPLACE_IN_ALL_COLUMNS_STRING") = marker();

  tbm::PyClass("ValueSwapStep", {tbm::import_attr("tabloom.helper", "Transformation")})
      .doc("Substitute *exact* cell values in one or all columns.")
      .def("__init__", &swap_init)
      .def("_on_column_change", &on_column_change)
      .def("_update_value_selectors", &update_value_selectors)
      .def("render", &swap_render)
      .def("_replacing_in_all_columns", [](py::object self) { return in_all_columns(self); })
      .def("get_column_description", &column_description)
      .def("get_description", &swap_description)
      .def("get_code_suffix", &code_suffix)
      .def("get_code", &swap_code)
      .def("is_valid_transformation", &swap_is_valid)
      .def("get_chosen_columns",
           [](py::object self) {
             py::list out;
             if (!in_all_columns(self) && !py::object(self.attr("column")).is_none()) out.append(self.attr("column"));
             return out;
           })
      .build(m);
}
