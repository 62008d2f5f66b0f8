// The keyword settings: range, number, text, choice and column settings, each one keyword
// argument of the plotly express call (a few a frame adjustment or a figure statement).
// This file holds the typed settings (two number fields of a range, one text field) and the
// helpers of the section; keyword_settings_choice.cpp the dropdowns and single columns,
// keyword_settings_columns.cpp the multiple columns, keyword_settings_offers.cpp which
// figure types take which setting.
#include "keyword_settings.h"

#include <cctype>
#include <optional>

namespace tbm {
namespace figure_settings {

// ---- helpers of the section ------------------------------------------------------------

py::object kwarg_code(py::handle self, const std::string& value_code) {
  py::object code = make_code("kwargs", tbm::to_str(self.attr("kwarg")) + "=" + value_code);
  add_literal_imports(code, value_code);
  return code;
}

std::string list_literal(py::handle values) {
  std::string out = "[";
  bool first = true;
  for (auto value : tbm::builtin("list")(values)) {
    if (!first) out += ", ";
    out += code_literal(value);
    first = false;
  }
  return out + "]";
}

void add_literal_imports(py::handle code, const std::string& literal) {
  py::list imports = code.attr("imports");
  auto add = [&imports](const char* line) {
    if (!imports.contains(py::str(line))) imports.append(py::str(line));
  };
  // a text that merely contains these letters adds an import that does no harm
  if (literal.find("pd.") != std::string::npos) add("import pandas as pd");
  if (literal.find("np.") != std::string::npos) add("import numpy as np");
}

namespace {

// True when the parsed expression is a number literal, with at most one sign before it.
bool is_number_literal(py::handle tree) {
  py::object ast = tbm::import_module("ast");
  py::object node = tree.attr("body");
  if (py::isinstance(node, ast.attr("UnaryOp"))) {
    py::object op = node.attr("op");
    if (!py::isinstance(op, ast.attr("USub")) && !py::isinstance(op, ast.attr("UAdd"))) return false;
    node = node.attr("operand");
  }
  if (!py::isinstance(node, ast.attr("Constant"))) return false;
  py::object value = node.attr("value");
  if (PyBool_Check(value.ptr())) return false;
  return PyLong_Check(value.ptr()) || PyFloat_Check(value.ptr());
}

}  // namespace

py::object typed_number(py::handle text, const char* conversion) {
  if (!PyUnicode_Check(text.ptr())) return py::none();
  py::object number = converted_or_none(conversion, text);
  if (number.is_none()) return number;
  // the text enters the call as typed, so it must read there as the same finite number
  py::object tree;
  try {
    tree = tbm::import_attr("ast", "parse")(py::str("(") + py::reinterpret_borrow<py::str>(text) + py::str(")"),
                                            "mode"_a = "eval");
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    return py::none();
  }
  if (!is_number_literal(tree)) return py::none();
  if (!tbm::truthy(tbm::import_attr("math", "isfinite")(tbm::builtin("float")(number)))) return py::none();
  return number;
}

namespace {

// ---- AnyDimensionMinMaxRangeKwarg ----------------------------------------------------------

void range_init(py::object self, py::args args, py::kwargs kwargs) {
  base_of(self, "AnyDimensionMinMaxRangeKwarg").attr("__init__")(*args, **kwargs);
  py::object text = global("Text");
  self.attr("min_number") = text("placeholder"_a = "min e.g. 0 or 0.1", "focus_after_init"_a = true,
                                 "on_submit"_a = update_callback(self));
  self.attr("max_number") = text("placeholder"_a = "max e.g. 5 or 12.2", "on_submit"_a = update_callback(self));
  py::object widgets = global("widgets");
  self.attr("range_box") = widgets.attr("HBox")(py::make_tuple(self.attr("min_number"), self.attr("max_number")));
  self.attr("usage_info") = widgets.attr("HTML")("You need to set min and max. Press ENTER when done.");
}

void range_render(py::object self) { self.attr("set_content")(self.attr("range_box"), self.attr("usage_info")); }

// The axis of the range ("x", "y", "z"), or the empty text for the colour range.
std::string range_axis(py::handle self) {
  std::string kwarg = tbm::to_str(self.attr("kwarg"));
  const std::string prefix = "range_";
  if (kwarg.size() != prefix.size() + 1 || kwarg.compare(0, prefix.size(), prefix) != 0) return "";
  std::string axis = kwarg.substr(prefix.size());
  return axis == "x" || axis == "y" || axis == "z" ? axis : "";
}

// Whether the figure's axis is logarithmic: its log scale setting is ticked, or (for x) the
// axis type is logarithmic. The range the user types is in data units, which plotly reads as
// powers of ten on such an axis; plotly express converts it when it is told that the axis is
// logarithmic (log_x=True beside range_x).
bool axis_is_log(py::handle self, const std::string& axis) {
  if (axis.empty()) return false;
  py::object builder = self.attr("figure_builder");
  if (builder.is_none()) return false;
  std::string letter(1, static_cast<char>(std::toupper(static_cast<unsigned char>(axis[0]))));
  std::string log_class = letter + "AxisLogScale";
  if (tbm::truthy(builder.attr("has_similar_and_valid_config")(global(log_class.c_str())))) return true;
  if (axis != "x") return false;
  py::object type_class = global("XAxisType");
  if (!tbm::truthy(builder.attr("has_similar_and_valid_config")(type_class))) return false;
  py::object setting = builder.attr("maybe_get_similar_config")(type_class);
  return !setting.is_none() && py::str("log").equal(setting.attr("choice").attr("value"));
}

// The range's axis when it shows dates: then its ends are days or moments, typed as the shape
// fields take them (2024-01-05, 2024-01-05 12:30), or numbers (plotly's milliseconds).
std::optional<FigureAxis> date_axis(py::handle self, const std::string& axis) {
  if (axis != "x" && axis != "y") return std::nullopt;
  if (self.attr("figure_builder").is_none()) return std::nullopt;
  FigureAxis shown = figure_axis(self, axis[0]);
  if (shown.kind != AxisKind::dates) return std::nullopt;
  return shown;
}

struct RangeEnd {
  std::string code;     // empty while the field is empty or refused
  std::string problem;  // the sentence of a refused text
};

RangeEnd range_end(py::handle self, const char* field, const char* label, const std::optional<FigureAxis>& dates,
                   bool log) {
  py::object text = self.attr(field).attr("value");
  std::string stripped = tbm::to_str(py::str(text).attr("strip")());
  if (stripped.empty()) return {};
  py::object number = typed_number(text, "float");
  if (!number.is_none() && (!log || is_positive_number(number))) return {stripped, ""};
  if (dates && number.is_none()) {
    std::string date = date_text(text, dates->time_zone);
    if (!date.empty()) return {code_literal(py::str(date)), ""};
  }
  std::string takes = dates ? "a date or time such as 2024-01-31 or 2024-01-31 12:30, or a number"
                      : log ? "a number greater than 0 (the axis has a log scale)"
                            : "a number";
  return {"", not_accepted(label, text, takes)};
}

struct RangeEnds {
  RangeEnd min, max;
};

RangeEnds range_ends(py::handle self) {
  std::string axis = range_axis(self);
  bool log = axis_is_log(self, axis);
  std::optional<FigureAxis> dates = log ? std::nullopt : date_axis(self, axis);
  return {range_end(self, "min_number", "min", dates, log), range_end(self, "max_number", "max", dates, log)};
}

py::object range_get_code(py::object self) {
  RangeEnds ends = range_ends(self);
  py::object code = kwarg_code(self, "(" + ends.min.code + ", " + ends.max.code + ")");
  std::string axis = range_axis(self);
  if (axis_is_log(self, axis)) code.attr("kwargs").attr("append")(py::str("log_" + axis + "=True"));
  return code;
}

py::object range_problem(py::object self) {
  RangeEnds ends = range_ends(self);
  std::string problem = ends.min.problem;
  if (!ends.max.problem.empty()) problem += (problem.empty() ? "" : "<br>") + ends.max.problem;
  return py::str(problem);
}

bool range_is_valid(py::object self) {
  RangeEnds ends = range_ends(self);
  return !ends.min.code.empty() && !ends.max.code.empty();
}

// The usage line asks for both ends until both are set and taken.
void range_show_problem(py::object self) {
  base_of(self, "AnyDimensionMinMaxRangeKwarg").attr("show_problem")();
  self.attr("usage_info").attr("layout").attr("display") = range_is_valid(self) ? "none" : "";
}

// ---- TextfieldKwarg and its number rules ---------------------------------------------------

void textfield_init(py::object self, py::args args, py::kwargs kwargs) {
  base_of(self, "TextfieldKwarg").attr("__init__")(*args, **kwargs);
  self.attr("textfield") = global("Text")("value"_a = self.attr("value"), "placeholder"_a = self.attr("placeholder"),
                                          "focus_after_init"_a = true, "width"_a = "xl",
                                          "on_submit"_a = update_callback(self));
}

void textfield_render(py::object self) { self.attr("set_content")(self.attr("textfield")); }

py::object textfield_get_code(py::object self) {
  py::object text = self.attr("textfield").attr("value");
  // a number (or code) enters without the blanks typed around it
  return kwarg_code(self, tbm::truthy(self.attr("has_string_value")) ? code_literal(text)
                                                                      : tbm::to_str(py::str(text).attr("strip")()));
}

py::object field_text(py::handle self) { return self.attr("textfield").attr("value"); }

bool textfield_is_valid(py::object self) { return !tbm::to_str(field_text(self)).empty(); }

bool is_greater_than_0(py::handle number) { return number > py::int_(0); }
bool is_between_0_and_1(py::handle number) {
  double x = number.cast<double>();
  return x >= 0.0 && x <= 1.0;
}

const char* const kPositiveInteger = "a whole number greater than 0";
const char* const kBetween0And1 = "a number from 0 to 1";

bool positive_integer_is_valid(py::object self) {
  py::object number = typed_number(field_text(self), "int");
  return !number.is_none() && is_greater_than_0(number);
}

py::object positive_integer_problem(py::object self) {
  return py::str(number_problem("", field_text(self), "int", &is_greater_than_0, kPositiveInteger));
}

bool between_0_and_1_is_valid(py::object self) {
  py::object number = typed_number(field_text(self), "float");
  return !number.is_none() && is_between_0_and_1(number);
}

py::object between_0_and_1_problem(py::object self) {
  return py::str(number_problem("", field_text(self), "float", &is_between_0_and_1, kBetween0And1));
}

// The spacing between facet rows (or columns) is a share of the figure: plotly takes at most
// 1 / (rows - 1), at which the rows have no room left; a larger one ends the figure in
// plotly's traceback. Beside a row (column) of marginal plots plotly keeps its own spacing.
std::string facet_spacing_problem(py::object self, bool rows) {
  std::string problem = tbm::to_str(between_0_and_1_problem(self));
  py::object number = typed_number(field_text(self), "float");
  if (!problem.empty() || number.is_none() || !is_between_0_and_1(number)) return problem;
  FacetGrid grid = facet_grid(self);
  long lines = rows ? grid.facet_rows : grid.facet_columns;
  if (lines <= 1 || (rows ? grid.marginal_row : grid.marginal_column)) return "";
  double largest = 1.0 / static_cast<double>(lines - 1);
  if (number.cast<double>() < largest) return "";
  std::string count = std::to_string(lines);
  std::string shown = tbm::to_str(tbm::builtin("format")(py::float_(largest), ".3g"));
  std::string what = rows ? "facet rows" : "facet columns";
  return not_accepted("", field_text(self),
                      "a number from 0 to less than " + shown + ": the figure has " + count + " " + what +
                          ", and a spacing of 1 / (" + count + " - 1) or more leaves them no room");
}

py::object facet_row_spacing_problem(py::object self) { return py::str(facet_spacing_problem(self, true)); }
py::object facet_column_spacing_problem(py::object self) { return py::str(facet_spacing_problem(self, false)); }

bool facet_row_spacing_is_valid(py::object self) {
  return between_0_and_1_is_valid(self) && facet_spacing_problem(self, true).empty();
}
bool facet_column_spacing_is_valid(py::object self) {
  return between_0_and_1_is_valid(self) && facet_spacing_problem(self, false).empty();
}

bool is_any(py::handle) { return true; }

// The size of the figure: what plotly's validator of the layout takes, and no less than the
// margins around the plot area need to leave that area room (plotly's default margins take 140
// pixels of the height and 160 of the width; a smaller figure draws its axes upside down). Above
// the largest size no screen shows the figure whole (an 8K screen is 7,680 pixels wide) and an
// exported image of it grows to gigabytes, so the code would promise a figure that the page never
// draws.
constexpr int kSmallestFigure = 200;
constexpr int kLargestFigure = 10000;
const char* const kFigureSizeTakes = "a number of pixels from 200 to 10000 (a smaller figure leaves its plot no "
                                     "room between the margins, a larger one fits no screen or image)";

bool is_figure_size(py::handle number) {
  double pixels = number.cast<double>();
  return pixels >= kSmallestFigure && pixels <= kLargestFigure && plotly_accepts("layout", "height", number) &&
         plotly_accepts("layout", "width", number);
}

bool figure_size_is_valid(py::object self) {
  py::object number = typed_number(field_text(self), "float");
  return !number.is_none() && is_figure_size(number);
}

py::object figure_size_problem(py::object self) {
  return py::str(number_problem("", field_text(self), "float", &is_figure_size, kFigureSizeTakes));
}

bool any_number_is_valid(py::object self) { return !typed_number(field_text(self), "float").is_none(); }

py::object any_number_problem(py::object self) {
  return py::str(number_problem("", field_text(self), "float", &is_any, "a number"));
}

// The trendline colour goes to plotly as it is typed: one plotly does not know would end the
// figure in its traceback.
py::object color_field_problem(py::object self) { return py::str(color_problem("", field_text(self))); }

bool color_field_is_valid(py::object self) {
  return textfield_is_valid(self) && tbm::to_str(color_field_problem(self)).empty();
}

// ---- the leaves ------------------------------------------------------------------------------

struct TextLeaf {
  const char* cls;
  const char* base;
  const char* name;
  const char* description;
  const char* kwarg;
  const char* placeholder;  // nullptr: inherited
  const char* value;        // nullptr: inherited
};

void build_leaf(py::module_ m, const TextLeaf& leaf) {
  PyClass cls = setting_class(leaf.cls, {m.attr(leaf.base)});
  cls.attr("name", py::str(leaf.name)).attr("description", py::str(leaf.description)).attr("kwarg", py::str(leaf.kwarg));
  if (leaf.placeholder != nullptr) cls.attr("placeholder", py::str(leaf.placeholder));
  if (leaf.value != nullptr) cls.attr("value", py::str(leaf.value));
  cls.build(m);
}

const char* const kAxisRange = "Set the minimum and maximum values of the axis";

}  // namespace

void define_typed_keyword_settings(py::module_ m) {
  setting_class("AnyDimensionMinMaxRangeKwarg", {m.attr("Configuration")})
      .doc("Config base class for setting the min/max range for a dimension.\n\n"
           "Children need to provide: name, description, kwarg")
      .attr("kwarg", py::str("TO BE OVERRIDEN"))
      .def("__init__", &range_init)
      .def("render", &range_render)
      .def("get_code", &range_get_code)
      .def("is_valid", &range_is_valid)
      .def("get_problem", &range_problem)
      .def("show_problem", &range_show_problem)
      .build(m);
  const TextLeaf ranges[] = {
      {"XAxisMinMaxRange", "AnyDimensionMinMaxRangeKwarg", "xAxis: min & max range", kAxisRange, "range_x", nullptr,
       nullptr},
      {"YAxisMinMaxRange", "AnyDimensionMinMaxRangeKwarg", "yAxis: min & max range", kAxisRange, "range_y", nullptr,
       nullptr},
      {"ZAxisMinMaxRange", "AnyDimensionMinMaxRangeKwarg", "zAxis: min & max range", kAxisRange, "range_z", nullptr,
       nullptr},
      {"ColorContinuousThemeRange", "AnyDimensionMinMaxRangeKwarg", "Color: continuous theme range",
       "Set the minimum and maximum values of color scale", "range_color", nullptr, nullptr},
  };
  for (const auto& leaf : ranges) build_leaf(m, leaf);

  setting_class("TextfieldKwarg", {m.attr("Configuration")})
      .doc("A config base class for kwarg configs that require a text input.\n\n"
           "Children need to provide: name, description, kwarg, placeholder\n"
           "Optional: value (str), has_string_value (bool if the input value should be interpreted as string or raw "
           "code)")
      .attr("kwarg", py::str("TO BE OVERRIDEN"))
      .attr("placeholder", py::str("TO BE OVERRIDEN"))
      .attr("value", py::str(""))
      .attr("has_string_value", py::bool_(false))
      .def("__init__", &textfield_init)
      .def("render", &textfield_render)
      .def("get_code", &textfield_get_code)
      .def("is_valid", &textfield_is_valid)
      .build(m);
  setting_class("PositiveIntegerKwarg", {m.attr("TextfieldKwarg")})
      .doc("A config base class for kwarg configs that specify a positive integer.\n\n"
           "Children need to provide: name, description, kwarg, placeholder\nOptional: value (str)")
      .def("is_valid", &positive_integer_is_valid)
      .def("get_problem", &positive_integer_problem)
      .build(m);
  const TextLeaf integers[] = {
      {"FigureNumberOfBins", "PositiveIntegerKwarg", "Figure: number of bins", "Set the number of bins", "nbins",
       "Positive integer e.g. 10", nullptr},
      {"XAxisNumberOfBins", "FigureNumberOfBins", "xAxis: number of bins", "Set the number of bins", "nbinsx", nullptr,
       nullptr},
      {"YAxisNumberOfBins", "FigureNumberOfBins", "yAxis: number of bins", "Set the number of bins", "nbinsy", nullptr,
       nullptr},
      {"MarkMaxSize", "PositiveIntegerKwarg", "Mark: max size", "Set the maximum size of a marker", "size_max",
       "Positive integer e.g. 20", "20"},
      {"FacetColumnWrap", "PositiveIntegerKwarg", "Facet: column wrap", "Limit maximum number of columns in a row",
       "facet_col_wrap", "Number of columns e.g. 3", "3"},
      {"TreemapMaxDepth", "PositiveIntegerKwarg", "Treemap: max depth",
       "Set the number of hierarchies to display at once", "maxdepth", "Maximal depth e.g. 3", "3"},
  };
  setting_class("FigureWidth", {m.attr("PositiveIntegerKwarg")})
      .attr("name", py::str("Figure: width"))
      .attr("description", py::str("Set plot width in pixel (size)"))
      .attr("kwarg", py::str("width"))
      .attr("placeholder", py::str("Width in pixel e.g. 400"))
      .def("is_valid", &figure_size_is_valid)
      .def("get_problem", &figure_size_problem)
      .build(m);
  setting_class("FigureHeight", {m.attr("PositiveIntegerKwarg")})
      .attr("name", py::str("Figure: height"))
      .attr("description", py::str("Set plot height in pixel (size)"))
      .attr("kwarg", py::str("height"))
      .attr("placeholder", py::str("Height in pixel e.g. 600"))
      .attr("value", py::str("600"))
      .def("is_valid", &figure_size_is_valid)
      .def("get_problem", &figure_size_problem)
      .build(m);
  for (const auto& leaf : integers) build_leaf(m, leaf);

  setting_class("ColorContinuousThemeMidpoint", {m.attr("TextfieldKwarg")})
      .attr("name", py::str("Color: continuous theme midpoint"))
      .attr("description", py::str("Set the midpoint of the continuous color scale"))
      .attr("kwarg", py::str("color_continuous_midpoint"))
      .attr("placeholder", py::str("Number of midpoint e.g. 3.5"))
      .def("is_valid", &any_number_is_valid)
      .def("get_problem", &any_number_problem)
      .build(m);

  setting_class("FloatBetween0And1Kwarg", {m.attr("TextfieldKwarg")})
      .doc("A config base class for kwarg configs that specify a float between 0 and 1.\n\n"
           "Children need to provide: name, description, kwarg, placeholder\nOptional: value (str)")
      .def("is_valid", &between_0_and_1_is_valid)
      .def("get_problem", &between_0_and_1_problem)
      .build(m);
  const TextLeaf fractions[] = {
      {"ColorOpacity", "FloatBetween0And1Kwarg", "Color: opacity", "Set opacity of plot markers (points, bars, etc.)",
       "opacity", "Number between 0 and 1 e.g. 0.3", nullptr},
  };
  for (const auto& leaf : fractions) build_leaf(m, leaf);
  setting_class("FacetRowSpacing", {m.attr("FloatBetween0And1Kwarg")})
      .attr("name", py::str("Facet: row spacing"))
      .attr("description", py::str("During faceting: set space between rows"))
      .attr("kwarg", py::str("facet_row_spacing"))
      .attr("placeholder", py::str("Number between 0 and 1 e.g. 0.02"))
      .attr("value", py::str("0.02"))
      .def("is_valid", &facet_row_spacing_is_valid)
      .def("get_problem", &facet_row_spacing_problem)
      .build(m);
  setting_class("FacetColumnSpacing", {m.attr("FloatBetween0And1Kwarg")})
      .attr("name", py::str("Facet: column spacing"))
      .attr("description", py::str("During faceting: set space between columns"))
      .attr("kwarg", py::str("facet_col_spacing"))
      .attr("placeholder", py::str("Number between 0 and 1 e.g. 0.03"))
      .attr("value", py::str("0.03"))
      .def("is_valid", &facet_column_spacing_is_valid)
      .def("get_problem", &facet_column_spacing_problem)
      .build(m);

  setting_class("StringTextfieldKwarg", {m.attr("TextfieldKwarg")})
      .doc("A config base class for kwarg configs that specify a string.\n\n"
           "Children need to provide: name, description, kwarg, placeholder\nOptional: value (str)")
      .attr("has_string_value", py::bool_(true))
      .build(m);
  const TextLeaf texts[] = {
      {"FigureTitle", "StringTextfieldKwarg", "Figure: title", "Set figure title", "title", "Figure title", nullptr},
  };
  for (const auto& leaf : texts) build_leaf(m, leaf);
  setting_class("TrendlineColor", {m.attr("StringTextfieldKwarg")})
      .attr("name", py::str("Trendline: color"))
      .attr("description", py::str("Set the trendline color"))
      .attr("kwarg", py::str("trendline_color_override"))
      .attr("placeholder", py::str("CSS color e.g. green or #DC143C"))
      .attr("value", py::str(""))
      .def("is_valid", &color_field_is_valid)
      .def("get_problem", &color_field_problem)
      .build(m);
}

void define_keyword_settings(py::module_ m) {
  define_typed_keyword_settings(m);
  define_choice_keyword_settings(m);
  define_column_keyword_settings(m);
  offer_keyword_settings(m);
}

}  // namespace figure_settings
}  // namespace tbm
