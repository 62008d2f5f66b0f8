// Conditional replace: the rows where a typed condition holds get a typed value in one column.
//
// Condition and value are the user's code: column names in them refer to the frame's columns
// (`Age > 18` becomes DF_OLD['Age'] > 18), the notebook's variables are visible.
#include "tbm/tbm.h"

#include <string>

namespace {

constexpr const char* kMod = "tabloom.transformations.conditional_values";
constexpr const char* kInputs = "tabloom.transformations.step_inputs";

py::object widget(const char* name) { return tbm::import_attr("tabloom.widgets", name); }

void step_init(py::object self, py::args args, py::kwargs kwargs) {
  // The base constructor runs first, ahead of the use of get_df and the preview callback. The
  // class is looked up by its name as text, so a rename in the module block has to be repeated
  // here.
  tbm::super_of(kMod, "SetValuesTransformation", self).attr("__init__")(*args, **kwargs);
  py::object preview = tbm::bound(self, "_maybe_update_code_preview");
  self.attr("column") = widget("Singleselect")(
      "options"_a = tbm::label_options(self.attr("get_df")().attr("columns")), "placeholder"_a = "Choose column",
      "width"_a = "md", "focus_after_init"_a = true, "on_change"_a = preview);
  self.attr("condition") = widget("Text")("description"_a = "Where (condition)", "placeholder"_a = "e.g. Age > 18",
                                          "width"_a = "lg", "on_change"_a = preview, "execute"_a = self);
  self.attr("value") = widget("Text")("description"_a = "Set the value to",
                                      "placeholder"_a = "e.g. 'adult' or Age * 2", "width"_a = "lg",
                                      "on_change"_a = preview, "execute"_a = self);
}

void step_render(py::object self) {
  py::object html = tbm::ipywidget("HTML");
  self.attr("set_title")("Conditional replace (if else logic)");
  self.attr("set_content")(html("Update the values of column"), self.attr("column"), self.attr("condition"),
                           self.attr("value"),
                           html("Condition and value are Python code: column names refer to the columns, "
                                "text needs quotes."), self.attr("code_preview_group"));
}

py::object columns(py::handle self) { return self.attr("get_df")().attr("columns"); }

bool step_is_valid(py::object self) {
  if (self.attr("column").attr("value").is_none()) {
    tbm::raise_tabloom_error("You did not choose the column to update.<br>Please choose a column");
  }
  // The returned code is dropped here and below: the calls matter for the exceptions they may
  // raise, because without one the function returns true.
  tbm::import_attr(kInputs, "condition_code")(self, self.attr("condition").attr("value"));
  tbm::import_attr(kInputs, "user_code")(self.attr("value").attr("value"), columns(self), "value");
  return true;
}

std::string step_code(py::object self) {
  py::object code = tbm::import_attr(kInputs, "user_code");
  std::string old = tbm::DF_OLD;
  // With the column Group, the condition Age > 18 and the value 'adult', the result is
  // DF_OLD.loc[DF_OLD['Age'] > 18, 'Group'] = 'adult'. Rows where the condition is false keep
  // their values. The column goes in as a literal, the other two as translated code.
  return old + ".loc[" + tbm::to_str(code(self.attr("condition").attr("value"), columns(self), "condition")) + ", " +
         tbm::string_to_code(self.attr("column").attr("value")) +
         "] = " + tbm::to_str(code(self.attr("value").attr("value"), columns(self), "value"));
}

// The typed texts are escaped because the description is HTML: a condition such as Age < 18 would
// otherwise be read as the start of a tag.
std::string step_description(py::object self) {
  return "<b>Set values</b> of column " + tbm::escaped(self.attr("column").attr("value")).cast<std::string>() +
         " where <code>" + tbm::escaped(self.attr("condition").attr("value")).cast<std::string>() + "</code>";
}

// pandas refuses a value that its column's data type cannot hold.
py::object step_exception_message(py::object self, py::object exception) {
  std::string text = tbm::exception_message(exception);
  // The error is recognised by its wording, so both phrases have to stay in step with the messages
  // of pandas. An exception with neither phrase yields None.
  if (text.find("Invalid value") == std::string::npos && text.find("incompatible dtype") == std::string::npos) {
    return py::none();
  }
  return tbm::import_attr("tabloom.helper", "notification")(
      "The value does not fit the data type of column <b>" +
          tbm::escaped(self.attr("column").attr("value")).cast<std::string>() +
          "</b>.<br>Please change the column's data type first (e.g. to object or string) or choose a value of its "
          "type",
      "type"_a = "error");
}

}  // namespace

PYBIND11_MODULE(conditional_values, m) {
  m.doc() = "Update column values based on a boolean condition.";
  // The values in _inputs are names of attributes that step_init sets on self, so renaming a
  // widget there means changing it here too.
  tbm::PyClass("SetValuesTransformation", {tbm::import_attr("tabloom.helper", "Transformation")})
      .doc("Update column values based on boolean condition.")
      .attr("_inputs", py::dict("column"_a = "column", "condition"_a = "condition", "value"_a = "value"))
      .attr("test_set", tbm::import_attr(kInputs, "test_set"))
      .def("__init__", &step_init)
      .def("render", &step_render)
      .def("is_valid_transformation", &step_is_valid)
      .def("get_code", &step_code)
      .def("get_description", &step_description)
      .def("get_exception_message", &step_exception_message, py::arg("exception"))
      .build(m);
}
