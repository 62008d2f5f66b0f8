// Layout statements (auto-size, legend title, range slider, date range selectors) and the two
// shapes drawn over the figure, on every subplot of a faceted one.
#include "property_settings.h"

namespace tbm {
namespace figure_settings {
namespace property {
namespace {

std::string spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string word(py::handle flag) { return tbm::truthy(flag) ? "True" : "False"; }
py::object input_value(py::handle self) { return self.attr("input").attr("value"); }

// --- date range selectors ------------------------------------------------------------------------
std::string range_selectors_statement() {
  std::string text = "\n            " + figure() + ".update_layout(xaxis_rangeselector_buttons=list([\n";
  const char* buttons[] = {
      "dict(label=\"1m\", count=1, step=\"month\", stepmode=\"backward\"),",
      "dict(label=\"6m\", count=6, step=\"month\", stepmode=\"backward\"),",
      "dict(label=\"YTD\", count=1, step=\"year\", stepmode=\"todate\"),",
      "dict(label=\"1y\", count=1, step=\"year\", stepmode=\"backward\"),",
      "dict(step=\"all\")",
  };
  for (const char* b : buttons) text += spaces(28) + b + "\n";
  text += spaces(24) + "]))\n" + spaces(12);
  return tbm::dedent_strip(text);
}

// --- shapes --------------------------------------------------------------------------------------
struct ShapeFields {
  std::string x0, x1, y0, y1, opacity;
};

ShapeFields shape_fields(py::handle self) {
  return {tbm::to_str(self.attr("x_from").attr("value")), tbm::to_str(self.attr("x_to").attr("value")),
          tbm::to_str(self.attr("y_from").attr("value")), tbm::to_str(self.attr("y_to").attr("value")),
          tbm::to_str(self.attr("opacity").attr("value"))};
}

// A valid facet row or facet column setting splits the figure into subplots.
bool faceted(py::handle self) {
  py::object builder = self.attr("figure_builder");
  return tbm::truthy(builder.attr("has_similar_and_valid_config")(global("FacetRow"))) ||
         tbm::truthy(builder.attr("has_similar_and_valid_config")(global("FacetColumn")));
}

// The start of an add_shape statement up to its coordinates, alone or inside the loop over the
// facet grid (the indentation is removed again by the dedent of the whole statement).
std::string shape_head(bool loop, const std::string& type, const ShapeFields& f) {
  std::string text = "\n" + spaces(16);
  if (loop) {
    text += "for row_idx, row_figs in enumerate(" + figure() + "._grid_ref):\n" + spaces(20) +
            "for col_idx, col_fig in enumerate(row_figs):\n" + spaces(24);
  }
  return text + figure() + ".add_shape(type='" + type + "', x0=" + f.x0 + ", x1=" + f.x1 + ", y0=" + f.y0 +
         ", y1=" + f.y1;
}

std::string subplot_arguments(bool loop) { return loop ? ", row=row_idx+1, col=col_idx+1)" : ")"; }

std::string line_statement(py::handle self, bool loop) {
  ShapeFields f = shape_fields(self);
  int indent = loop ? 44 : 36;
  std::string text = shape_head(loop, "line", f) + ", opacity=" + f.opacity + ",\n" + spaces(indent) +
                     "line=dict(color=" + code_literal(self.attr("color").attr("value")) +
                     ", width=" + tbm::to_str(self.attr("linewidth").attr("value")) +
                     ", dash=" + code_literal(self.attr("linestyle").attr("value")) + "),\n" + spaces(indent) +
                     "xref='x', yref='y', layer='above'" + subplot_arguments(loop) + "\n" + spaces(12);
  return tbm::dedent_strip(text);
}

std::string rectangle_statement(py::handle self, bool loop) {
  ShapeFields f = shape_fields(self);
  std::string text = shape_head(loop, "rect", f) + ", fillcolor=" + code_literal(self.attr("fillcolor").attr("value")) +
                     ",\n" + spaces(loop ? 43 : 35) + "opacity=" + f.opacity +
                     ", xref='x', yref='y', layer='below'" + subplot_arguments(loop) + "\n" + spaces(12);
  return tbm::dedent_strip(text);
}

py::object shape_text(py::handle self, const char* value, const char* placeholder, const char* width,
                      bool focus = false) {
  return text_input(self, py::str(value), placeholder, focus, width);
}

void shape_init_coordinates(py::object self) {
  self.attr("x_from") = shape_text(self, "0", "from", "xxs", true);
  self.attr("x_to") = shape_text(self, "1", "to", "xxs");
  self.attr("y_from") = shape_text(self, "0", "from", "xxs");
  self.attr("y_to") = shape_text(self, "1", "to", "xxs");
}

py::object opacity_input(py::object self) {
  return text_input(self, tbm::builtin("str")(self.attr("default_opacity")), "opacity", false, "xxs");
}

py::object row(std::initializer_list<py::object> items) {
  py::list children;
  for (const auto& item : items) children.append(item);
  return tbm::ipywidget("HBox")(children);
}

py::list coordinate_rows(py::object self) {
  py::list rows;
  rows.append(row({html("x from"), self.attr("x_from"), html("to"), self.attr("x_to")}));
  rows.append(row({html("y from"), self.attr("y_from"), html("to"), self.attr("y_to")}));
  return rows;
}

// A shape whose coordinates, opacity or width are not all typed gives no code: a half-typed
// shape would otherwise be a syntax error on every figure update.
bool fields_filled(py::handle self, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (py::len(py::str(self.attr(name).attr("value")).attr("strip")()) == 0) return false;
  }
  return true;
}

void line_init(py::object self) {
  shape_init_coordinates(self);
  self.attr("color") = shape_text(self, "green", "color", "sm");
  self.attr("opacity") = opacity_input(self);
  self.attr("linestyle") =
      global("Singleselect")(py::arg("options") = global("PLOTLY_LINESTYLE_OPTIONS"), py::arg("placeholder") = "Choose style",
                           py::arg("set_soft_value") = true, py::arg("width") = "xxs",
                           py::arg("on_change") = update_callback(self));
  self.attr("linewidth") = shape_text(self, "1", "line width", "xxs");
}

void line_render(py::object self) {
  py::list rows = coordinate_rows(self);
  rows.append(row({self.attr("color"), html("with opacity"), self.attr("opacity")}));
  py::object style_row = row({self.attr("linestyle"), html("with width"), self.attr("linewidth")});
  style_row.attr("add_class")("tabloom-overflow-visible");
  rows.append(style_row);
  self.attr("set_content")(*rows);
}

void rectangle_init(py::object self) {
  shape_init_coordinates(self);
  self.attr("fillcolor") = shape_text(self, "green", "fillcolor", "sm");
  self.attr("opacity") = opacity_input(self);
}

void rectangle_render(py::object self) {
  py::list rows = coordinate_rows(self);
  rows.append(row({self.attr("fillcolor"), html("with opacity"), self.attr("opacity")}));
  self.attr("set_content")(*rows);
}

py::object update_layout(const char* keyword, const std::string& value) {
  return figure_code(figure() + ".update_layout(" + keyword + "=" + value + ")");
}

}  // namespace

void define_shape_settings(py::module_ m) {
  declare({"ShapeDrawRectangle", "Shape: draw rectangle", "Add rectangle as geometric overlay on top of the figure",
           &rectangle_init, &rectangle_render,
           [](py::object self) { return figure_code(rectangle_statement(self, faceted(self))); },
           [](py::object self) { return fields_filled(self, {"x_from", "x_to", "y_from", "y_to", "opacity"}); }},
          {m.attr("Configuration")})
      .attr("can_be_added_multiple_times", py::bool_(true))
      .attr("default_opacity", py::float_(0.8))
      .build(m);
  declare({"ShapeDrawLine", "Shape: draw line", "Add line as geometric overlay on top of the figure", &line_init,
           &line_render, [](py::object self) { return figure_code(line_statement(self, faceted(self))); },
           [](py::object self) {
             return fields_filled(self, {"x_from", "x_to", "y_from", "y_to", "opacity", "linewidth"});
           }},
          {m.attr("Configuration")})
      .attr("can_be_added_multiple_times", py::bool_(true))
      .attr("default_opacity", py::float_(0.8))
      .build(m);
}

void define_layout_settings(py::module_ m) {
  const Declaration declarations[] = {
      {"FigureAutoSize", "Figure: auto-size",
       "Toggle plotly autoscaling of figure size when resizing the browser window (autosize)",
       [](py::object self) { self.attr("input") = checkbox(self, false, "Use auto-size"); }, &render_input,
       [](py::object self) { return update_layout("autosize", word(input_value(self))); }, &always_valid},
      {"LegendTitle", "Legend: title", "Set title text for legend",
       [](py::object self) {
         self.attr("input") = text_input(self, py::str("Legend title"), "Title");
         self.attr("usage_info") = html("Press ENTER when done.");
       },
       &render_input_with_usage,
       [](py::object self) { return update_layout("legend_title_text", code_literal(input_value(self))); },
       &always_valid},
      {"XAxisRangeSlider", "xAxis: range slider", "Show a range slider",
       [](py::object self) { self.attr("input") = checkbox(self, true, "Show range slider"); }, &render_input,
       [](py::object self) { return update_layout("xaxis_rangeslider_visible", word(input_value(self))); },
       &always_valid},
      {"XAxisDefaultDateRangeSelectors", "xAxis: date range selectors",
       "Show range selectors e.g. 1 month, 6 months, 1 year, YTD, all",
       [](py::object self) { self.attr("input") = checkbox(self, true, "Show date range selectors"); }, &render_input,
       [](py::object) { return figure_code(range_selectors_statement()); },
       [](py::object self) { return tbm::truthy(input_value(self)); }},
  };
  for (const auto& d : declarations) declare(d, {m.attr("Configuration")}).build(m);
}

}  // namespace property
}  // namespace figure_settings
}  // namespace tbm
