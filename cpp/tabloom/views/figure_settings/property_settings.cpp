// The figure property settings: the settings that add statements on the finished figure (export
// to files, x-axis order and type, shapes, the per-axis settings, layout, the candlestick trace)
// rather than keyword arguments of the plotly express call. This file holds the widgets their
// files share and the two sections the module calls in catalogue order.
#include "property_settings.h"

namespace tbm {
namespace figure_settings {
namespace property {

std::string figure() { return tbm::to_str(global("FIGURE")); }

py::object figure_code(const std::string& statement) { return make_code("figure_adjustments", statement); }

py::object checkbox(py::handle self, bool value, const char* label) {
  py::object box = tbm::ipywidget("Checkbox")("value"_a = value, "description"_a = label);
  box.attr("add_class")("tabloom-checkbox");
  box.attr("observe")(update_callback(self), "names"_a = "value");
  return box;
}

py::object text_input(py::handle self, py::object value, const char* placeholder, bool focus_after_init,
                      const char* width) {
  return global("Text")("value"_a = value, "placeholder"_a = placeholder, "focus_after_init"_a = focus_after_init,
                        "width"_a = width, "on_submit"_a = update_callback(self));
}

py::object html(const std::string& markup) { return tbm::ipywidget("HTML")(py::str(markup)); }

}  // namespace property

// Catalogue rows 1-3: the export settings.
void define_property_settings_head(py::module_ m) { property::define_export_settings(m); }

// Catalogue rows 12-40: x-axis category order and type, shapes, the per-axis settings, auto-size,
// legend title, range slider, date range selectors and the candlestick.
void define_property_settings_tail(py::module_ m) {
  property::define_axis_type_settings(m);
  property::define_shape_settings(m);
  property::define_axis_settings(m);
  property::define_layout_settings(m);
  property::define_candlestick_settings(m);
}

}  // namespace figure_settings
}  // namespace tbm
