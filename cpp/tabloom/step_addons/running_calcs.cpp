// Running calculations: cumulative sum, cumulative product and percentage change of one
// numeric column, optionally within groups, added as a new column.
//
// NumericTransformation gates the plugins on the data (no numeric column: an error notice and
// nothing else) and proposes the new column's name whenever a column is picked.
#include "tbm/tbm.h"
#include "tbm/group_code.h"

namespace {

// Registers a gating base class and three plugins that turn a picked numeric column into one line
// of pandas code. The base constructor collects the numeric columns and lets a plugin build its
// widgets when there are some; rendering repeats that test, so it does not reach for widgets that
// were not built. From then on the widgets hold the state: validation, code, written columns and
// the result notice read their current values. What differs between the plugins sits in one table,
// and an instance finds its row through a class attribute.
constexpr const char* kMod = "tabloom.step_addons.running_calcs";

const std::string D = tbm::DF_OLD;

// The name is resolved at call time, so this code holds no Python object in a global of its own.
py::object plugins(const char* name) { return tbm::import_attr("tabloom.plugins", name); }
py::object helper(const char* name) { return tbm::import_attr("tabloom.helper", name); }

const char* const kHookDoc = "TO BE OVERIDDEN by any child";

// One row per plugin. cls is both the Python class name and the key that calc_of compares.
// operation is the tail of the generated line and starts with the bracket that closes the column
// selection opened in calc_code.
struct Calc {
  const char* cls;
  const char* name;
  const char* description;
  const char* suffix;
  const char* operation;
  const char* title;
  const char* above;
  const char* calculation;
};

// An operation has to work on a plain column and on a grouped one alike, because calc_code puts
// the same tail behind both. With fill_method=None a missing value is not filled from an earlier
// row, so the change at a gap stays missing.
const Calc kCalcs[] = {
    {"PercentageChange", "Percentage change",
     "Window function: calculate the percentage change of a column, optionally within groups.", "pct_change",
     "].transform('pct_change', fill_method=None)", "Calculate percentage change", "Calculate percentage change of",
     "percentage change"},
    {"CumulativeProduct", "Cumulative product",
     "Window function: calculate the cumulative product, optionally within groups.", "cumprod", "].cumprod()",
     "Calculate cumulative product", "Calculate cumulative product of", "cumulative product"},
    {"CumulativeSum", "Cumulative sum", "Window function: calculate the cumulative sum, optionally within groups.",
     "cumsum", "].cumsum()", "Calculate cumulative sum", "Calculate cumulative sum of", "cumulative sum"},
};

const Calc& calc_of(py::handle self) {
  // The key is read from the type, so a Python subclass inherits the row of its parent. The
  // returned reference points into the static table and stays valid.
  std::string name = tbm::to_str(py::type::of(self).attr("_calculation"));
  for (const auto& c : kCalcs) {
    if (name == c.cls) return c;
  }
  tbm::raise_value_error("unknown running calculation " + name);
}

// --- the base -------------------------------------------------------------------------------

void nt_init(py::object self, py::args args, py::kwargs kwargs) {
  // super follows the class order of the instance, so the arguments are handed on untouched to
  // whichever base comes next.
  tbm::super_of(kMod, "NumericTransformation", self).attr("__init__")(*args, **kwargs);
  py::list include;
  include.append("number");
  py::object columns = self.attr("get_df")().attr("select_dtypes")("include"_a = include).attr("columns");
  // This has to be stored before the gate below: has_numeric_columns measures it, and the plugins
  // offer it as the choices for the value column.
  self.attr("numeric_columns") = tbm::builtin("list")(columns);
  if (tbm::truthy(self.attr("has_numeric_columns")())) self.attr("init_numeric_transformation")();
}

void nt_render(py::object self) {
  // Without numeric columns the plugin's widgets do not exist, so rendering them would fail on
  // missing attributes; the notice takes their place.
  if (tbm::truthy(self.attr("has_numeric_columns")())) {
    self.attr("render_numeric_transformation")();
    return;
  }
  self.attr("outlet").attr("set_content")(helper("notification")(
      "<b>Error:</b> Currently, the dataframe contains no numeric columns.", "type"_a = "error"));
}

void nt_user_changed_column_input(py::object self, py::object column, py::object suffix) {
  // Python's format also turns a label that is no text into text: column 2020 with suffix cumsum
  // proposes 2020_cumsum. With nothing picked the proposal is empty.
  py::object format = tbm::builtin("format");
  py::str proposal = column.is_none() ? py::str("")
                                      : py::str(tbm::to_str(format(column, "")) + "_" + tbm::to_str(format(suffix, "")));
  self.attr("set_column")(proposal);
}

// --- the plugins ------------------------------------------------------------------------------

void calc_init_widgets(py::object self) {
  const Calc& c = calc_of(self);
  // Grouping may use any column of the frame, while the value column is limited to the numeric
  // ones.
  py::list columns = tbm::builtin("list")(self.attr("get_df")().attr("columns"));
  self.attr("value_column_input") = plugins("Singleselect")(
      "options"_a = tbm::label_options(self.attr("numeric_columns")), "placeholder"_a = "Choose column",
      "focus_after_init"_a = true, "on_change"_a = tbm::bound(self, "_on_value_column_change"));
  self.attr("groupby_columns_input") = plugins("Multiselect")("options"_a = tbm::label_options(columns),
                                                              "placeholder"_a = "Choose column(s) - optional");
  // Sets the name for the initial state; later picks arrive through on_change. The value column
  // widget is read here, so it must be assigned first.
  self.attr("user_changed_column_input")(self.attr("value_column_input").attr("value"), c.suffix);
}

void calc_on_value_column_change(py::object self, py::object dropdown) {
  // Goes through the Python method, so an override in a subclass still takes effect.
  self.attr("user_changed_column_input")(dropdown.attr("value"), calc_of(self).suffix);
}

void calc_render(py::object self) {
  const Calc& c = calc_of(self);
  py::object html = tbm::ipywidget("HTML");
  self.attr("set_title")(c.title);
  self.attr("set_content")(html(c.above), self.attr("value_column_input"), html("For each group in - optional"),
                           self.attr("groupby_columns_input"), self.attr("column_retitle_group"));
}

// The group-by labels enter the code as literals, like every label.
std::string calc_code(py::object self) {
  // For value column sales, group column region and new name sales_cumsum, the line assigns to
  // column sales_cumsum of D the expression D.groupby([region], dropna=False)[sales].cumsum(),
  // with the labels as literals and the output of groupby_keywords added to the groupby call.
  // Without group columns the groupby part is empty and the selection follows D directly.
  const Calc& c = calc_of(self);
  py::object groupby = self.attr("groupby_columns_input").attr("value");
  std::string group_part;
  // rows without a key form a group of their own instead of getting no result
  if (py::len(groupby) > 0) {
    group_part = ".groupby([" + tbm::list_to_string(groupby, true) + "], dropna=False" +
                 tbm::groupby_keywords(self.attr("get_df")(), groupby) + ")";
  }
  return D + "[" + tbm::string_to_code(self.attr("new_column_name_input").attr("value")) + "] = " + D + group_part +
         "[" + tbm::string_to_code(self.attr("value_column_input").attr("value")) + c.operation;
}

py::list calc_written_columns(py::object self) {
  py::list out;
  if (!py::hasattr(self, "value_column_input")) return out;  // a frame without numeric columns
  // The pair is target name first, source column second; while no column is picked the list stays
  // empty.
  py::object column = self.attr("value_column_input").attr("value");
  if (!column.is_none()) out.append(py::make_tuple(self.attr("new_column_name_input").attr("value"), column));
  return out;
}

bool calc_is_valid(py::object self) {
  // A failed check raises an error with the text for the user; false is never returned.
  if (self.attr("value_column_input").attr("value").is_none()) {
    tbm::raise_tabloom_error("\n                You haven't specified the column for which you want to calculate the " +
                             std::string(calc_of(self).calculation) +
                             ".\n                Please select a column.\n            ");
  }
  return true;
}

// A running sum or product of whole numbers that leaves the range of the column's data type
// wraps around without a word from numpy: the rows where the same calculation on floats goes
// beyond that range are said in the step's result.
py::object calc_insight(py::object self) {
  // The empty box means that there is nothing to report, and the early exits below return it.
  py::object box = tbm::ipywidget("VBox")();
  const Calc& c = calc_of(self);
  std::string name = c.cls;
  // A percentage change is a division and yields floats, so integer wrapping does not apply.
  if (name == "PercentageChange") return box;
  py::object df = self.attr("get_df")();
  py::object label = self.attr("value_column_input").attr("value");
  py::object source = df[label];
  if (!tbm::truthy(tbm::import_attr("pandas.api.types", "is_integer_dtype")(source))) return box;
  py::module_ np = tbm::import_module("numpy");
  py::object dtype = source.attr("dtype");
  // Nullable pandas integer types carry their numpy type in numpy_dtype, and iinfo needs that one;
  // a plain numpy type has no such attribute and is used itself.
  py::object limits = np.attr("iinfo")(py::getattr(dtype, "numpy_dtype", dtype));
  // Floats keep the size of a result beyond the integer range instead of wrapping, at the cost of
  // the last digits of very large values.
  py::object floats = source.attr("astype")("float64");
  py::object groupby = self.attr("groupby_columns_input").attr("value");
  if (py::len(groupby) > 0) {
    // The float series stands alone, without the other columns of the frame, so the keys are
    // passed as series and not as labels. The grouping must match the one in calc_code, or the
    // running values would restart at other rows.
    py::list keys;
    for (auto g : groupby) keys.append(df[g]);
    floats = floats.attr("groupby")(keys, "dropna"_a = false);
  }
  py::object running = floats.attr(name == "CumulativeProduct" ? "cumprod" : "cumsum")();
  // In an int64 column, two values of 9e18 give running sums of 9e18 and 1.8e19. The upper limit
  // is about 9.22e18, so the second row is marked and the count below is 1. Missing values compare
  // as false and are not counted.
  py::object beyond = running.attr("__gt__")(py::float_(limits.attr("max"))).attr("__or__")(
      running.attr("__lt__")(py::float_(limits.attr("min"))));
  size_t rows = beyond.attr("sum")().cast<size_t>();
  if (rows == 0) return box;
  std::string column = "<b>" + tbm::to_str(tbm::escaped(label)) + "</b>";
  return helper("notification")(
      "The " + std::string(c.calculation) + " of column " + column + " goes beyond the range of its data type (" +
          tbm::html_escape(tbm::to_str(dtype)) + ") in " + tbm::thousands(py::int_(rows)) +
          (rows == 1 ? " row: that value wrapped around and is wrong." : " rows: those values wrapped around and are wrong.") +
          "<br>Please change column " + column + " to float first (To Float), then calculate the " + c.calculation +
          " again",
      "type"_a = "warning");
}

}  // namespace

PYBIND11_MODULE(running_calcs, m) {
  m.doc() = "Running calculations: cumulative sum, cumulative product and percentage change.";
  py::object TransformationPlugin = plugins("TransformationPlugin");
  m.attr("widgets") = py::module_::import("ipywidgets");

  tbm::PyClass("NumericTransformation", {tbm::import_attr("tabloom.helper", "Transformation")})
      .doc("Acts like a decorator for transformation plugins: it makes sure that the plugin is only rendered if the "
           "data has numeric columns.\n\nWhen a class inherits from NumericTransformation and TransformationPlugin, "
           "NumericTransformation must come first.")
      .def("init_numeric_transformation", [](py::object) {}, kHookDoc)
      .def("render_numeric_transformation", [](py::object) {}, kHookDoc)
      .def("__init__", &nt_init)
      .def("render", &nt_render)
      .def("has_numeric_columns", [](py::object self) { return py::len(self.attr("numeric_columns")) > 0; })
      .def("user_changed_column_input", &nt_user_changed_column_input, py::arg("column"), py::arg("suffix") = "",
           "Whenever the user picks a column, the new column name text field is filled with the column, an "
           "underscore and the suffix.")
      .build(m);
  // Reads back the class that build has just put on the module, so it has to follow that call.
  py::object base = m.attr("NumericTransformation");

  // The gating base stands first so that its constructor and render win over those of
  // TransformationPlugin. The two hooks registered here replace its empty ones and run behind its
  // gate.
  for (const auto& c : kCalcs) {
    tbm::PyClass(c.cls, {base, TransformationPlugin})
        .attr("name", py::str(c.name))
        .attr("description", py::str(c.description))
        .attr("_calculation", py::str(c.cls))
        .def("init_numeric_transformation", &calc_init_widgets)
        .def("render_numeric_transformation", &calc_render)
        .def("_on_value_column_change", &calc_on_value_column_change, py::arg("dropdown"))
        .def("get_code", &calc_code)
        .def("get_written_columns", &calc_written_columns)
        .def("is_valid_transformation", &calc_is_valid)
        .def("get_transformation_insight", &calc_insight)
        .build(m);
  }
}
