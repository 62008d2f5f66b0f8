// Extract a property (year, month, week, ..., timestamp) of a datetime column into a new
// column. Datetime columns with a time zone count too. The week is the ISO week, the weekday
// counts from Monday = 0, the timestamp is in whole seconds since 1970-01-01 (UTC for a column
// with a time zone), whatever the column's unit.
#include "tbm/tbm.h"

#include <string>

namespace {

// Offers the datetime columns of the frame and writes code that puts one property of the chosen
// column into a new column. A static table drives both the option list and the code generation.
// The constructor records whether there is a datetime column at all, and rendering, validation and
// the list of written columns check that flag before they use the column choice. Each change of
// column or property passes through one handler, which proposes a name for the new column and then
// updates the preview. The name is read back through a shared helper when the step is validated or
// its code is built.
constexpr const char* kMod = "tabloom.transformations.datetime_attributes";
constexpr const char* kInputs = "tabloom.transformations.step_inputs";

py::object widget(const char* name) { return tbm::import_attr("tabloom.widgets", name); }

// One row of the table: label is what the user sees, while name is the option's value, the key
// that step_code looks up and the ending of the proposed column name.
struct Property {
  const char* name;
  const char* label;
  const char* accessor;  // follows DF_OLD[column]; empty: the timestamp
};

// The rows appear as options in this order. A new property that a plain accessor can express needs
// one more row and no other change.
const Property kProperties[] = {
    {"year", "year", ".dt.year"},
    {"quarter", "quarter", ".dt.quarter"},
    {"month", "month", ".dt.month"},
    {"week", "week (ISO calendar week)", ".dt.isocalendar().week"},
    {"weekday", "weekday (Monday = 0)", ".dt.day_of_week"},
    {"day", "day of the month", ".dt.day"},
    {"hour", "hour", ".dt.hour"},
    {"minute", "minute", ".dt.minute"},
    {"second", "second", ".dt.second"},
    {"timestamp", "timestamp (seconds since 1970)", ""},
};

void step_init(py::object self, py::args args, py::kwargs kwargs) {
  // The argument is popped before the remaining ones go to the base constructor, so the base never
  // receives it as a keyword.
  py::object column = kwargs.attr("pop")("column", py::none());
  tbm::super_of(kMod, "DatetimeAttributesTransformer", self).attr("__init__")(*args, **kwargs);
  // Both kinds are needed: in select_dtypes, "datetime" covers columns without a time zone and
  // "datetimetz" those with one.
  py::list kinds;
  kinds.append("datetime");
  kinds.append("datetimetz");
  py::object names = self.attr("get_df")().attr("select_dtypes")("include"_a = kinds).attr("columns");
  self.attr("_no_datetime_columns") = py::bool_(py::len(names) == 0);
  py::object changed = tbm::bound(self, "_inputs_did_change");
  self.attr("column") = widget("Singleselect")("options"_a = tbm::label_options(names), "value"_a = column,
                                               "set_soft_value"_a = true, "width"_a = "md",
                                               "focus_after_init"_a = true, "on_change"_a = changed);
  py::list properties;
  for (const auto& p : kProperties) properties.append(py::make_tuple(p.label, p.name));
  self.attr("property") = widget("Singleselect")("options"_a = properties, "set_soft_value"_a = true,
                                                 "width"_a = "md", "on_change"_a = changed);
  // Runs once by hand, after both widgets exist, since the handler reads both. This gives a
  // preselected column its proposed name without waiting for a change.
  self.attr("_inputs_did_change")();
}

void inputs_did_change(py::object self, py::args, py::kwargs) {
  py::object column = self.attr("column").attr("value");
  py::object name = py::str("");
  // The column created and the property year give created_year. With no column chosen the proposal
  // stays the empty text.
  if (!column.is_none()) name = py::str(tbm::to_str(column) + "_" + tbm::to_str(self.attr("property").attr("value")));
  tbm::import_attr(kInputs, "follow_default_name")(self, name);
  self.attr("_maybe_update_code_preview")();
}

void step_render(py::object self) {
  self.attr("set_title")("Extract datetime property");
  // The notice replaces the whole dialog, and the early return keeps the inputs from being laid
  // out over it.
  if (tbm::truthy(self.attr("_no_datetime_columns"))) {
    py::object notice = tbm::import_attr(kInputs, "no_datetime_notice")(self);
    self.attr("outlet").attr("set_content")(tbm::import_attr("tabloom.helper", "notification")(notice, "type"_a = "error"));
    return;
  }
  py::object html = tbm::ipywidget("HTML");
  self.attr("set_content")(html("Extract the"), self.attr("property"), html("of the datetime column"),
                           self.attr("column"), self.attr("column_retitle_group"), self.attr("code_preview_group"));
}

py::object new_name(py::object self) { return tbm::import_attr(kInputs, "new_column_name")(self); }

bool step_is_valid(py::object self) {
  if (tbm::truthy(self.attr("_no_datetime_columns")) || self.attr("column").attr("value").is_none()) {
    tbm::raise_tabloom_error("You did not choose a datetime column.<br>Please choose one");
  }
  // Stripping makes a name of spaces alone count as blank; the conversion to str lets a name that
  // is not text pass through the same test.
  if (py::len(py::str(new_name(self)).attr("strip")()) == 0) tbm::raise_tabloom_error("New column name cannot be blank");
  return true;
}

// A new column of a frame whose labels have several levels is named by a full-length tuple,
// (name, '', ...): pandas 3 deprecates setting it by a shorter key, and both give the same label.
py::object column_key(py::object self, py::object name) {
  // A name that is not text is returned as it is. Only a text name is extended, and only when the
  // frame has at least two label levels.
  if (!PyUnicode_Check(name.ptr())) return name;
  size_t levels = self.attr("get_df")().attr("columns").attr("nlevels").cast<size_t>();
  if (levels < 2) return name;
  py::list parts;
  parts.append(name);
  // Counting starts at 1 because the name already fills the first level: with three levels, year
  // becomes ('year', '', '').
  for (size_t i = 1; i < levels; ++i) parts.append(py::str(""));
  return py::tuple(parts);
}

// Gives pairs of new column and source column. Where validation would raise an error for a missing
// choice, this returns an empty list.
py::list written_columns(py::object self) {
  py::list out;
  if (tbm::truthy(self.attr("_no_datetime_columns"))) return out;
  py::object column = self.attr("column").attr("value");
  if (!column.is_none()) out.append(py::make_tuple(new_name(self), column));
  return out;
}

std::string step_code(py::object self) {
  std::string old = tbm::DF_OLD;
  std::string source = old + "[" + tbm::string_to_code(self.attr("column").attr("value")) + "]";
  std::string property = tbm::to_str(self.attr("property").attr("value"));
  std::string expression;
  for (const auto& p : kProperties) {
    if (property != p.name) continue;
    // An empty accessor marks the timestamp, whose code subtracts the epoch. pandas subtracts only
    // when both sides have a time zone or neither has, which is why the column's own zone, None if
    // it has none, is passed along. The floor division rounds down: 1970-01-02 00:00 UTC gives
    // 86400, and half a second before the epoch gives -1.
    if (*p.accessor) {
      expression = source + p.accessor;
    } else {
      // the instant 0 (1970-01-01 UTC) in the column's time zone: the difference counts the
      // same in any unit and any time zone
      expression = "(" + source + " - pd.Timestamp(0, tz=" + source + ".dt.tz)) // pd.Timedelta(seconds=1)";
    }
  }
  // The expression is still empty when the chosen value matched no row of the table, for example
  // when nothing was chosen.
  if (expression.empty()) tbm::raise_tabloom_error("You did not choose a datetime property.<br>Please choose one");
  return old + "[" + tbm::string_to_code(column_key(self, new_name(self))) + "] = " + expression;
}

std::string step_description(py::object self) {
  // Shows the short name from the table, so the week property reads "week" and not its longer
  // label.
  return "<b>Extract " + tbm::escaped(self.attr("property").attr("value")).cast<std::string>() + "</b> of column " +
         tbm::escaped(self.attr("column").attr("value")).cast<std::string>();
}

}  // namespace

PYBIND11_MODULE(datetime_attributes, m) {
  m.doc() = "Extract a property of a datetime column into a new column.";
  // The change handler has to be registered under exactly this name, because the constructor binds
  // it by name and also calls it that way.
  tbm::PyClass("DatetimeAttributesTransformer", {tbm::import_attr("tabloom.helper", "Transformation")})
      .doc("Create new column and get properties like year, month or timestamp from a datetime column.")
      .attr("_inputs",
            py::dict("column"_a = "column", "property"_a = "property", "new_column"_a = "new_column_name_input"))
      .attr("test_set", tbm::import_attr(kInputs, "test_set"))
      .def("__init__", &step_init, "column: a datetime column to preselect.")
      .def("_inputs_did_change", &inputs_did_change)
      .def("render", &step_render)
      .def("is_valid_transformation", &step_is_valid)
      .def("get_code", &step_code)
      .def("get_written_columns", &written_columns)
      .def("get_description", &step_description)
      .build(m);
}
