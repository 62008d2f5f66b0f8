// The figure property settings: the settings that add statements on the finished figure (export
// to files, x-axis order and type, shapes, the per-axis settings, layout, the candlestick trace)
// rather than keyword arguments of the plotly express call. This file holds the widgets their
// files share and the two sections the module calls in catalogue order.
#include "property_settings.h"

#include <initializer_list>
#include <vector>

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

PyClass declare(const Declaration& d, std::vector<py::object> bases) {
  PyClass cls = setting_class(d.cls, std::move(bases));
  if (d.name) cls.attr("name", py::str(d.name));
  if (d.description) cls.attr("description", py::str(d.description));
  cls.def("init_configuration", d.init_configuration)
      .def("render", d.render)
      .def("get_code", d.get_code)
      .def("is_valid", d.is_valid);
  return cls;
}

void render_input(py::object self) { self.attr("set_content")(self.attr("input")); }

void render_input_with_usage(py::object self) { self.attr("set_content")(self.attr("input"), self.attr("usage_info")); }

bool always_valid(py::object) { return true; }

namespace {

using Types = std::vector<std::string>;

// The figure types with one 2-D x and y axis (update_xaxes and update_yaxes reach them), those
// whose x axis holds categories, and those whose x axis can hold dates.
const Types kPlanar = {"Scatter", "Line",   "Area",           "Bar",           "Histogram", "Box",
                       "Violin",  "Strip", "Density heatmap", "Density contour", "Candlestick"};
const Types kCategoricalX = {"Scatter", "Line", "Area", "Bar", "Histogram", "Box", "Violin", "Strip"};
const Types kDatesOnX = {"Scatter", "Line", "Area", "Bar", "Histogram", "Candlestick"};
const Types kScenes = {"3D scatter"};

void offer_each(py::module_ m, std::initializer_list<const char*> classes, const Types& types) {
  for (const char* name : classes) offer(m, m.attr(name), types);
}

void offer_property_settings(py::module_ m) {
  offer(m, m.attr("CandlestickProperties"), {"Candlestick"}, Offer::required);
  offer_each(m, {"XAxisTitle", "YAxisAxisTitle", "XAxisLogScale", "YAxisLogScale", "XAxisLinearScale",
                 "YAxisLinearScale", "XAxisDistanceBetweenTicks", "YAxisDistanceBetweenTicks", "XAxisRotateAxisLabels",
                 "YAxisRotateAxisLabels", "XAxisType"},
             kPlanar);
  offer_each(m, {"XAxisCategoryOrder"}, kCategoricalX);
  offer_each(m, {"ZAxisAxisTitle", "ZAxisLogScale", "ZAxisLinearScale", "ZAxisDistanceBetweenTicks",
                 "ZAxisRotateAxisLabels"},
             kScenes);
  offer_each(m, {"XAxisRangeSlider", "XAxisDefaultDateRangeSelectors"}, kDatesOnX);
  offer_each(m, {"LegendTitle", "FigureAutoSize"}, all_figure_types_except());
  offer_each(m, {"ShapeDrawRectangle", "ShapeDrawLine"}, kPlanar);
  offer_each(m, {"FigureExportAsStaticImage", "FigureExportAsJSON", "FigureExportAsPlotlyFile"},
             all_figure_types_except());
}

}  // namespace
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
  property::offer_property_settings(m);
}

}  // namespace figure_settings
}  // namespace tbm
