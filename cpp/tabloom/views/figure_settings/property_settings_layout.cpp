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
//
// The user types each coordinate as a value of the axis: a number, a date or time on a date axis,
// a category on a text axis, or an expression of the notebook (df['Age'].mean() for a line at the
// mean). Numbers and expressions enter the statement as typed; dates and categories enter as text
// literals, so that "2024-01-10" is the day and not a subtraction. A coordinate that is none of
// these, a colour that plotly does not know, or an opacity or width out of plotly's range make the
// setting invalid, and its row says what the field takes.

// Whether the text is an expression that the notebook can evaluate: one expression (no tuple, no
// statement), whose names are all bound in the notebook or built in. On a date axis, arithmetic
// of bare numbers is no such expression: 2024-13-45 is a day mistyped, not the number 1966.
bool is_notebook_expression(py::handle self, py::handle text, bool dates) {
  py::object ast = tbm::import_module("ast");
  py::object tree;
  try {
    tree = ast.attr("parse")(py::str(text).attr("strip")(), "mode"_a = "eval");
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    return false;
  }
  if (py::isinstance(tree.attr("body"), ast.attr("Tuple"))) return false;
  py::dict symbols = tbm::dict_copy(self.attr("figure_builder").attr("frame_keeper").attr("symbols"));
  py::object builtins = tbm::import_module("builtins");
  bool names_or_texts = false;
  for (auto node : ast.attr("walk")(tree)) {
    if (py::isinstance(node, ast.attr("Constant")) && PyUnicode_Check(node.attr("value").ptr())) names_or_texts = true;
    if (!py::isinstance(node, ast.attr("Name"))) continue;
    names_or_texts = true;
    py::object name = node.attr("id");
    if (!symbols.contains(name) && !py::hasattr(builtins, name)) return false;
  }
  return names_or_texts || !dates;
}

// The category of the column that the text names, or None.
py::object category_named(py::handle self, const FigureAxis& axis, py::handle text) {
  py::object series = frame_column(self, axis.column);
  if (series.is_none()) return py::none();
  py::object values = tbm::import_attr("pandas", "Index")(series.attr("dropna")().attr("unique")());
  py::object texts = values.attr("astype")(tbm::builtin("str"));
  py::object as_typed = py::reinterpret_borrow<py::object>(text);
  py::object stripped = py::str(text).attr("strip")();
  for (const py::object& wanted : {as_typed, stripped}) {
    py::object hits = tbm::import_attr("numpy", "flatnonzero")(texts.attr("__eq__")(wanted));
    if (py::len(hits) > 0) return texts[hits[py::int_(0)]];
  }
  return py::none();
}

// Whether the text has the form of a date (2024-1-5, 2024/01/05, 5/1/2024, with or without a
// time): on an axis of numbers or categories the notebook would compute such a text as
// arithmetic (2024-1-5 is 2018), which is not what it reads as.
bool reads_as_date(py::handle text) {
  py::str stripped = py::str(text).attr("strip")();
  py::object match = tbm::import_attr("re", "fullmatch")(
      R"((\d{4}[-/.]\d{1,2}([-/.]\d{1,2})?|\d{1,2}[-/.]\d{1,2}[-/.]\d{4})([ T]\d{1,2}(:\d{2}(:\d{2}(\.\d+)?)?)?)?)",
      stripped);
  return !match.is_none();
}

// What a coordinate field of the axis takes, for its sentence.
std::string coordinate_takes(py::handle self, const FigureAxis& axis) {
  std::string frame = tbm::to_str(self.attr("figure_builder").attr("frame_keeper").attr("get_current_df_name")());
  std::string example = frame + "[" + (axis.column.is_none() ? std::string("'column'") : code_literal(axis.column));
  switch (axis.kind) {
    case AxisKind::dates:
      return "a date or time such as 2024-01-31 or 2024-01-31 12:30, a number, or an expression of the notebook "
             "such as " + example + "].min()";
    case AxisKind::categories:
      return "one of the values of the column " +
             (axis.column.is_none() ? std::string("on the axis") : tbm::to_str(axis.column)) +
             ", a number (the position of a category, counted from 0), or an expression of the notebook such as " +
             example + "].iloc[0]";
    case AxisKind::numbers:
      break;
  }
  return "a number, or an expression of the notebook such as " + example + "].mean()";
}

std::string empty_field(const std::string& field, const std::string& takes) {
  return "<b>" + tbm::html_escape(field) + "</b> is empty; it takes " + tbm::html_escape(takes) + ".";
}

// A coordinate as it enters the statement, or the sentence why it cannot.
struct Coordinate {
  std::string code;
  std::string problem;
};

Coordinate coordinate(py::handle self, const FigureAxis& axis, const char* field, py::handle text) {
  std::string typed = tbm::to_str(text);
  std::string stripped = tbm::to_str(py::str(text).attr("strip")());
  if (stripped.empty()) return {"", empty_field(field, coordinate_takes(self, axis))};
  if (!typed_number(text, "float").is_none()) return {stripped, ""};
  if (axis.kind == AxisKind::dates) {
    std::string date = date_text(text, axis.time_zone);
    if (!date.empty()) return {code_literal(py::str(date)), ""};
  }
  if (axis.kind == AxisKind::categories) {
    py::object category = category_named(self, axis, text);
    if (!category.is_none()) return {code_literal(category), ""};
  }
  if (axis.kind != AxisKind::dates && reads_as_date(text)) {
    return {"", not_accepted(field, text, coordinate_takes(self, axis)) + " The axis shows no dates; as code, " +
                    tbm::html_escape(stripped) + " would be computed as arithmetic."};
  }
  if (is_notebook_expression(self, text, axis.kind == AxisKind::dates)) return {typed, ""};
  return {"", not_accepted(field, text, coordinate_takes(self, axis))};
}

struct ShapeFields {
  Coordinate x0, x1, y0, y1;
  std::string opacity;
  std::string problem;  // all sentences of the fields, one per line
};

void note(std::string& problem, const std::string& sentence) {
  if (sentence.empty()) return;
  if (!problem.empty()) problem += "<br>";
  problem += sentence;
}

bool fraction_for_shape(py::handle number) { return plotly_accepts("layout.shape", "opacity", number); }
bool width_for_line(py::handle number) { return plotly_accepts("layout.shape.line", "width", number); }

std::string typed_problem(py::handle text, const char* field, const char* conversion, bool (*accept)(py::handle),
                          const std::string& takes) {
  if (tbm::to_str(py::str(text).attr("strip")()).empty()) return empty_field(field, takes);
  return number_problem(field, text, conversion, accept, takes);
}

std::string colour_field_problem(py::handle text, const char* field) {
  if (tbm::to_str(py::str(text).attr("strip")()).empty()) return empty_field(field, kColorTakes);
  return color_problem(field, text);
}

ShapeFields shape_fields(py::handle self) {
  FigureAxis x = figure_axis(self, 'x');
  FigureAxis y = figure_axis(self, 'y');
  ShapeFields f;
  f.x0 = coordinate(self, x, "x from", self.attr("x_from").attr("value"));
  f.x1 = coordinate(self, x, "x to", self.attr("x_to").attr("value"));
  f.y0 = coordinate(self, y, "y from", self.attr("y_from").attr("value"));
  f.y1 = coordinate(self, y, "y to", self.attr("y_to").attr("value"));
  for (const Coordinate* c : {&f.x0, &f.x1, &f.y0, &f.y1}) note(f.problem, c->problem);
  py::object opacity = self.attr("opacity").attr("value");
  f.opacity = tbm::to_str(py::str(opacity).attr("strip")());
  note(f.problem, typed_problem(opacity, "opacity", "float", &fraction_for_shape, "a number from 0 to 1"));
  bool line = py::hasattr(self, "linewidth");
  note(f.problem, colour_field_problem(self.attr(line ? "color" : "fillcolor").attr("value"), line ? "color" : "fillcolor"));
  if (line) {
    note(f.problem, typed_problem(self.attr("linewidth").attr("value"), "line width", "float", &width_for_line,
                                  "a number from 0 up"));
  }
  return f;
}

// Which lines of the facet grid hold marginal plots, which take no shape: a row of them above
// the panels (the second row of the grid, counted from the bottom) or a column beside them (the
// second column). plotly draws no marginal plot along the direction of a facet.
enum class Marginals { none, rows, columns };

Marginals marginals(const FacetGrid& grid) {
  if (grid.marginal_row) return Marginals::rows;
  if (grid.marginal_column) return Marginals::columns;
  return Marginals::none;
}

// The start of an add_shape statement up to its coordinates, alone or inside the loop over the
// facet grid (the indentation is removed again by the dedent of the whole statement).
std::string shape_head(bool loop, Marginals skip, const std::string& type, const ShapeFields& f) {
  std::string text = "\n" + spaces(16);
  if (loop) {
    text += "for row_idx, row_figs in enumerate(" + figure() + "._grid_ref):\n" + spaces(20);
    if (skip == Marginals::rows) text += "if row_idx % 2:  # a row of marginal plots\n" + spaces(24) + "continue\n" + spaces(20);
    text += "for col_idx, col_fig in enumerate(row_figs):\n" + spaces(24);
    if (skip == Marginals::columns) text += "if col_idx % 2:  # a column of marginal plots\n" + spaces(28) + "continue\n" + spaces(24);
  }
  return text + figure() + ".add_shape(type='" + type + "', x0=" + f.x0.code + ", x1=" + f.x1.code + ", y0=" +
         f.y0.code + ", y1=" + f.y1.code;
}

// The subplot of the loop's cell; a wrapped grid may end in cells without a panel, which plotly
// leaves out when told to skip subplots without traces.
std::string subplot_arguments(const FacetGrid& grid, int indent) {
  if (!grid.faceted) return ")";
  std::string text = ", row=row_idx+1, col=col_idx+1";
  if (grid.wrapped) text += ",\n" + spaces(indent) + "exclude_empty_subplots=True";
  return text + ")";
}

std::string line_statement(py::handle self) {
  FacetGrid grid = facet_grid(self);
  bool loop = grid.faceted;
  ShapeFields f = shape_fields(self);
  int indent = loop ? 44 : 36;
  std::string text = shape_head(loop, marginals(grid), "line", f) + ", opacity=" + f.opacity +
                     ",\n" + spaces(indent) + "line=dict(color=" + code_literal(self.attr("color").attr("value")) +
                     ", width=" + tbm::to_str(py::str(self.attr("linewidth").attr("value")).attr("strip")()) +
                     ", dash=" + code_literal(self.attr("linestyle").attr("value")) + "),\n" + spaces(indent) +
                     "xref='x', yref='y', layer='above'" + subplot_arguments(grid, indent) + "\n" + spaces(12);
  return tbm::dedent_strip(text);
}

std::string rectangle_statement(py::handle self) {
  FacetGrid grid = facet_grid(self);
  bool loop = grid.faceted;
  ShapeFields f = shape_fields(self);
  int indent = loop ? 43 : 35;
  std::string text = shape_head(loop, marginals(grid), "rect", f) +
                     ", fillcolor=" + code_literal(self.attr("fillcolor").attr("value")) + ",\n" +
                     spaces(indent) + "opacity=" + f.opacity + ", xref='x', yref='y', layer='below'" +
                     subplot_arguments(grid, indent) + "\n" + spaces(12);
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

// The coordinate fields are wider than their "xxs" (CSS): they hold days and times too.
py::list coordinate_rows(py::object self) {
  py::list rows;
  rows.append(row({html("x from"), self.attr("x_from"), html("to"), self.attr("x_to")}));
  rows.append(row({html("y from"), self.attr("y_from"), html("to"), self.attr("y_to")}));
  for (auto r : rows) r.attr("add_class")("tabloom-shape-coordinates");
  return rows;
}

py::object shape_problem(py::object self) { return py::str(shape_fields(self).problem); }

bool shape_is_valid(py::object self) { return shape_fields(self).problem.empty(); }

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
           [](py::object self) { return figure_code(rectangle_statement(self)); },
           &shape_is_valid},
          {m.attr("Configuration")})
      .def("get_problem", &shape_problem)
      .attr("can_be_added_multiple_times", py::bool_(true))
      .attr("default_opacity", py::float_(0.8))
      .build(m);
  declare({"ShapeDrawLine", "Shape: draw line", "Add line as geometric overlay on top of the figure", &line_init,
           &line_render, [](py::object self) { return figure_code(line_statement(self)); },
           &shape_is_valid},
          {m.attr("Configuration")})
      .def("get_problem", &shape_problem)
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
