// Checks of typed texts before the figure code runs: colours and numbers that plotly does not
// take are caught in the row of their setting, which then says what the field takes, instead of
// ending the figure in plotly's traceback.
#include "framework.h"

namespace tbm {
namespace figure_settings {

const char* const kColorTakes =
    "a colour that plotly knows: a CSS colour name such as green, or a code such as #DC143C, rgb(220, 20, 60) "
    "or rgba(220, 20, 60, 0.5)";

std::string not_accepted(const std::string& field, py::handle text, const std::string& takes) {
  std::string shown = tbm::to_str(tbm::escaped(py::repr(text)));
  if (field.empty()) return shown + " is not accepted; this field takes " + tbm::html_escape(takes) + ".";
  return "<b>" + tbm::html_escape(field) + "</b>: " + shown + " is not accepted; it takes " + tbm::html_escape(takes) +
         ".";
}

bool is_plotly_color(py::handle text) {
  if (!PyUnicode_Check(text.ptr())) return false;
  py::object validator = tbm::import_attr("_plotly_utils.basevalidators", "ColorValidator");
  try {
    return !validator.attr("perform_validate_coerce")(text, "allow_number"_a = false).is_none();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    return false;
  }
}

std::string color_problem(const std::string& field, py::handle text) {
  if (py::len(text) == 0 || is_plotly_color(text)) return "";
  return not_accepted(field, text, kColorTakes);
}

bool plotly_accepts(const char* parent, const char* property, py::handle value) {
  try {
    py::object validator = tbm::import_attr("plotly.validator_cache", "ValidatorCache")
                               .attr("get_validator")(parent, property);
    validator.attr("validate_coerce")(value);
    return true;
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    return false;
  }
}

std::string number_problem(const std::string& field, py::handle text, const char* conversion,
                           bool (*accept)(py::handle number), const std::string& takes) {
  if (!PyUnicode_Check(text.ptr()) || py::len(text) == 0) return "";
  py::object number = typed_number(text, conversion);
  if (!number.is_none() && accept(number)) return "";
  return not_accepted(field, text, takes);
}

bool is_positive_number(py::handle number) { return number.cast<double>() > 0.0; }

bool pandas_test(const char* name, py::handle obj) {
  return tbm::truthy(tbm::import_attr("pandas.api.types", name)(obj));
}

bool colours_numbers_continuously(py::handle figure_type_name) {
  static const char* const kContinuous[] = {"Scatter", "Bar", "Treemap", "Sunburst", "3D scatter",
                                            "Scatter matrix"};
  std::string name = tbm::to_str(figure_type_name);
  for (const char* type : kContinuous)
    if (name == type) return true;
  return false;
}

py::object column_of_setting(py::handle self, const char* setting_class) {
  py::object builder = self.attr("figure_builder");
  py::module_ module = tbm::import_module(kModule);
  if (builder.is_none() || !py::hasattr(module, setting_class)) return py::none();
  py::object cls = module.attr(setting_class);
  if (!tbm::truthy(builder.attr("has_similar_and_valid_config")(cls))) return py::none();
  py::object setting = builder.attr("maybe_get_similar_config")(cls);
  if (setting.is_none()) return py::none();
  py::object columns = setting.attr("get_columns")();
  if (py::len(columns) == 0) return py::none();
  return columns[py::int_(0)];
}

}  // namespace figure_settings
}  // namespace tbm
