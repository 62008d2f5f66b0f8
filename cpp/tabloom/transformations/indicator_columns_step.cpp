// IndicatorColumnsStep: replaces chosen columns by one indicator column per distinct value.
//
// Before anything runs, the step estimates the indicator cells (rows times distinct values,
// one byte each) and refuses a choice that would not fit in the free memory.
#include "tbm/tbm.h"
#include "tbm/result_size.h"

#include <sstream>

namespace {

// Builds the dialog, the generated pandas code and the pre-run memory check of a one-hot encoding
// step. The column picker holds the choice that the rest works from: each change to it refreshes
// the warning, and the description, the code and the check read it afresh when they are called.
// The two checkboxes become arguments of the generated call, and the one for missing values also
// enters the memory estimate. Nothing here encodes data itself; the step only hands out code as
// text.
constexpr const char* kMod = "tabloom.transformations.indicator_columns_step";

py::object checkbox(const char* description) {
  py::object box = tbm::ipywidget("Checkbox")(py::arg("value") = false, py::arg("description") = description);
  box.attr("add_class")("tabloom-checkbox");
  return box;
}

void step_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "IndicatorColumnsStep", self).attr("__init__")(*args, **kwargs);
  self.attr("column") = py::none();
  // An empty box that keeps its place in the dialog; the picker's callback fills or clears it
  // later, so it has to exist by the time that callback runs.
  self.attr("count_note") = tbm::ipywidget("VBox")();
  self.attr("column_picker") = tbm::import_attr("tabloom.widgets", "Multiselect")(
      py::arg("options") = tbm::label_options(self.attr("get_df")().attr("columns")),
      py::arg("placeholder") = "Choose column(s)", py::arg("value") = py::list(), py::arg("focus_after_init") = true,
      py::arg("on_change") = tbm::bound(self, "_update_count_note"));
  self.attr("drop_first_dummy_checkbox") = checkbox("Remove the first dummy (k-1 instead of k dummies)");
  self.attr("create_na_dummy_checkbox") = checkbox("Create dummy for missing values");
}

// From this many new columns on, the dialog says how many the chosen columns make.
constexpr long long kManyIndicators = 100;

// Before the step runs: a choice that makes many columns says how many.
void update_count_note(py::object self, py::args, py::kwargs) {
  py::object df = self.attr("get_df")();
  long long count = 0;
  // The counts are summed over the chosen columns, so two columns with 60 and 40 distinct values
  // reach the limit of 100 together. Missing values are not counted, as nunique skips them by
  // default.
  for (auto column : self.attr("column_picker").attr("value")) {
    try {
      count += py::int_(df[column].attr("nunique")()).cast<long long>();
    } catch (py::error_already_set& e) {
      // A column whose values cannot be counted, such as one holding lists, adds nothing to the
      // sum. KeyboardInterrupt and SystemExit are no subclasses of Exception and still propagate.
      if (!e.matches(PyExc_Exception)) throw;
    }
  }
  py::list children;
  if (count >= kManyIndicators) {
    children.append(tbm::import_attr("tabloom.helper", "notification")(
        "The chosen columns hold <b>" + tbm::thousands(py::int_(count)) +
            "</b> distinct values: the step makes one new column for each of them.",
        py::arg("type") = "warning"));
  }
  // Assigned even when the list is empty, which removes an earlier warning once the choice shrinks
  // below the limit.
  self.attr("count_note").attr("children") = children;
}

void step_render(py::object self) {
  self.attr("set_title")("One Hot Encode column(s)");
  self.attr("set_content")(self.attr("column_picker"), self.attr("count_note"), tbm::ipywidget("HTML")("<br>"),
                           self.attr("drop_first_dummy_checkbox"), self.attr("create_na_dummy_checkbox"));
}

std::string step_description(py::object self) {
  std::string out = "<b>OneHotEncode column(s)</b> ";
  bool first = true;
  for (auto label : self.attr("column_picker").attr("value")) {
    if (!first) out += ", ";
    first = false;
    // Labels come from the data and the description is HTML, so they are escaped.
    out += tbm::html_escape(tbm::to_str(label));
  }
  return out;
}

// The result is spliced into the generated code, hence Python's capitalised literals.
const char* flag(py::handle box) { return tbm::truthy(box.attr("value")) ? "True" : "False"; }

std::string step_code(py::object self) {
  const char* drop_first = flag(self.attr("drop_first_dummy_checkbox"));
  const char* dummy_na = flag(self.attr("create_na_dummy_checkbox"));
  std::string d = tbm::DF_OLD;
  return d + " = pd.get_dummies(" + d + ", columns=[" +
         tbm::list_to_string(self.attr("column_picker").attr("value"), true) + "], drop_first=" + drop_first +
         ", dummy_na=" + dummy_na + ")";
}

std::string human_bytes(double bytes) {
  const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
  int unit = 0;
  // Stops at TB, the last unit, so larger amounts just show a bigger number. For example,
  // 500,000,000 bytes are divided twice and give "476.8 MB".
  while (bytes >= 1024.0 && unit < 4) {
    bytes /= 1024.0;
    ++unit;
  }
  std::ostringstream out;
  out.precision(unit == 0 ? 0 : 1);
  out << std::fixed << bytes << " " << units[unit];
  return out.str();
}

bool step_is_valid(py::object self) {
  py::object df = self.attr("get_df")();
  py::list columns = tbm::builtin("list")(self.attr("column_picker").attr("value"));
  if (py::len(columns) == 0) return true;
  double rows = static_cast<double>(py::len(df));
  bool dummy_na = tbm::truthy(self.attr("create_na_dummy_checkbox").attr("value"));
  double values = 0;
  for (auto column : columns) {
    try {
      // The option for missing values makes one more column per encoded column, whether or not
      // that column has gaps, hence the 1 added inside the loop.
      values += py::int_(df[column].attr("nunique")()).cast<double>() + (dummy_na ? 1 : 0);
    } catch (py::error_already_set& e) {
      // a column that cannot be counted is left to pandas, which reports the problem
      if (!e.matches(PyExc_Exception)) throw;
    }
  }
  // One byte per cell: 1,000,000 rows and 500 values need 500,000,000 bytes. Doubles keep a huge
  // product from overflowing an integer.
  double needed = rows * values;
  double free = tbm::import_attr(kMod, "_available_memory")().cast<double>();
  // A free amount of 0 means unknown, and then the step is let through instead of refused.
  if (free > 0 && needed > free) {
    tbm::raise_tabloom_error(
        "The indicator columns would need about " + human_bytes(needed) + " of memory (" +
        tbm::thousands(py::int_(static_cast<long long>(rows))) + " rows &times; " +
        tbm::thousands(py::int_(static_cast<long long>(values))) + " distinct values), but only " +
        human_bytes(free) + " are free.<br>Please choose columns with fewer distinct values");
  }
  return true;
}

}  // namespace

PYBIND11_MODULE(indicator_columns_step, m) {
  m.attr("pd") = tbm::import_module("pandas");
  // The validity check fetches this function by its name from the module, so both names must
  // change together.
  m.def("_available_memory", &tbm::available_memory, "The memory the system can still hand out, in bytes (0: unknown).");
  tbm::PyClass("IndicatorColumnsStep", {tbm::import_attr("tabloom.helper", "Transformation")})
      .doc("Create a column for each unique value indicating its presence or absence.")
      .def("__init__", &step_init)
      .def("render", &step_render)
      .def("_update_count_note", &update_count_note)
      .def("is_valid_transformation", &step_is_valid)
      .def("get_description", &step_description)
      .def("get_code", &step_code)
      .build(m);
}
