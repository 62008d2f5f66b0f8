// Checks of typed texts before the figure code runs: colours and numbers that plotly does not
// take are caught in the row of their setting, which then says what the field takes, instead of
// ending the figure in plotly's traceback.
#include "framework.h"

#include <algorithm>

namespace tbm {
namespace figure_settings {

// Answers three questions about the current settings: whether plotly would take a typed text,
// which column and kind of values an axis shows, and how many panels the facets and marginal plots
// lay out. The problem functions return an HTML sentence, or the empty string when there is
// nothing to object to. The axis and grid functions look settings up in the builder, treat an
// invalid setting as absent and return defaults while there is no builder. Nothing is kept between
// calls, so an answer holds only for the settings and the frame of that moment.
const char* const kColorTakes =
    "a colour that plotly knows: a CSS colour name such as green, or a code such as #DC143C, rgb(220, 20, 60) "
    "or rgba(220, 20, 60, 0.5)";

// Field and takes must come as plain text, because they are escaped here. The typed text appears
// as its Python repr, whose quotes make stray blanks visible.
std::string not_accepted(const std::string& field, py::handle text, const std::string& takes) {
  std::string shown = tbm::to_str(tbm::escaped(py::repr(text)));
  if (field.empty()) return shown + " is not accepted; this field takes " + tbm::html_escape(takes) + ".";
  return "<b>" + tbm::html_escape(field) + "</b>: " + shown + " is not accepted; it takes " + tbm::html_escape(takes) +
         ".";
}

bool is_plotly_color(py::handle text) {
  if (!PyUnicode_Check(text.ptr())) return false;
  // Stands outside the try, so that a failed import surfaces as an error instead of making a good
  // colour look wrong.
  py::object validator = tbm::import_attr("_plotly_utils.basevalidators", "ColorValidator");
  try {
    // perform_validate_coerce returns None for a text it does not know, hence the test of the
    // result beside the catch.
    return !validator.attr("perform_validate_coerce")(text, "allow_number"_a = false).is_none();
  } catch (py::error_already_set& e) {
    // KeyboardInterrupt and SystemExit do not derive from Exception; they travel on instead of
    // counting as a refused text.
    if (!e.matches(PyExc_Exception)) throw;
    return false;
  }
}

std::string color_problem(const std::string& field, py::handle text) {
  // An empty text means that nothing was typed, which is no problem. The length is taken first, so
  // None raises here, whereas number_problem lets pass whatever is not a str.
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
  // The None test must come first, because accept may cast its argument, as is_positive_number
  // does. A converted 0 gets that far and is refused, since 0 > 0.0 is false.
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
  // A class name that the module does not define gives None here rather than an AttributeError in
  // the next line.
  if (builder.is_none() || !py::hasattr(module, setting_class)) return py::none();
  py::object cls = module.attr(setting_class);
  if (!tbm::truthy(builder.attr("has_similar_and_valid_config")(cls))) return py::none();
  py::object setting = builder.attr("maybe_get_similar_config")(cls);
  if (setting.is_none()) return py::none();
  py::object columns = setting.attr("get_columns")();
  if (py::len(columns) == 0) return py::none();
  return columns[py::int_(0)];
}

py::object frame_column(py::handle self, py::handle column) {
  if (column.is_none()) return py::none();
  py::object df = current_df(self);
  if (!df.attr("columns").contains(column)) return py::none();
  py::object series = df[column];
  // With duplicate column labels df[column] is a DataFrame, which has no single dtype; such a
  // column counts as not found.
  return tbm::isinstance_of(series, "pandas", "Series") ? series : py::none();
}

namespace {

AxisKind kind_of_column(py::handle series) {
  // An axis without a column shows computed values, such as the counts of a histogram.
  if (series.is_none()) return AxisKind::numbers;
  if (pandas_test("is_datetime64_any_dtype", series)) return AxisKind::dates;
  // Has to precede the numeric test, because pandas counts bool as numeric.
  if (pandas_test("is_bool_dtype", series)) return AxisKind::categories;
  if (pandas_test("is_numeric_dtype", series) || pandas_test("is_timedelta64_dtype", series)) return AxisKind::numbers;
  return AxisKind::categories;
}

py::object choice_of(py::handle self, const char* setting_class, const char* widget) {
  // Unlike column_of_setting this does not test the builder for None; figure_axis returns before
  // it gets here without one.
  py::object builder = self.attr("figure_builder");
  py::object cls = global(setting_class);
  if (!tbm::truthy(builder.attr("has_similar_and_valid_config")(cls))) return py::none();
  py::object setting = builder.attr("maybe_get_similar_config")(cls);
  return setting.is_none() ? py::none() : py::object(setting.attr(widget).attr("value"));
}

}  // namespace

FigureAxis figure_axis(py::handle self, char axis) {
  FigureAxis out;
  py::object builder = self.attr("figure_builder");
  if (builder.is_none()) return out;
  std::string type = tbm::to_str(builder.attr("get_figure_type_name")());
  // A candlestick takes its dates from a setting of its own and leaves y without a column, which
  // makes that axis numeric.
  py::object x = type == "Candlestick" ? choice_of(self, "CandlestickProperties", "date_column")
                                       : column_of_setting(self, "XAxis");
  py::object y = type == "Candlestick" ? py::none() : column_of_setting(self, "YAxisWithSingleColumn");
  // a histogram counts along the axis that shows no column
  if (type == "Histogram" && !x.is_none()) y = py::none();
  out.column = axis == 'x' ? x : y;
  py::object series = frame_column(self, out.column);
  out.kind = kind_of_column(series);
  // Read before the forced type is applied, so a date column that is shown as categories still
  // carries its zone.
  if (out.kind == AxisKind::dates) out.time_zone = series.attr("dt").attr("tz");
  if (axis == 'x') {
    py::object forced = choice_of(self, "XAxisType", "choice");
    if (!forced.is_none()) {
      std::string t = tbm::to_str(forced);
      out.kind = t == "date" ? AxisKind::dates : t == "category" ? AxisKind::categories : AxisKind::numbers;
    }
  }
  return out;
}

std::string date_text(py::handle text, py::handle time_zone) {
  py::str stripped = py::str(text).attr("strip")();
  // A text already in this form is returned as typed, which keeps a partial date such as 2024-03
  // from growing into 2024-03-01. The pattern checks only the shape: 2024-02-30 matches, yet
  // Timestamp raises and the result is the empty string.
  py::object plotly_form = tbm::import_attr("re", "fullmatch")(
      R"(\d{4}(-\d{1,2}(-\d{1,2}([ T]\d{1,2}(:\d{2}(:\d{2}(\.\d+)?)?)?)?)?)?)", stripped);
  try {
    py::object stamp = tbm::import_attr("pandas", "Timestamp")(stripped);
    // Timestamp turns an empty text into NaT without raising, so the catch alone would not reject
    // it.
    if (stamp.is_none() || tbm::truthy(tbm::import_attr("pandas", "isna")(stamp))) return "";
    if (!plotly_form.is_none()) return stripped;
    if (!stamp.attr("tz").is_none()) {
      // Converts before the zone is dropped, since tz_convert raises on a stamp without one. For a
      // column in Europe/Berlin, 2024-03-01T12:00Z becomes 2024-03-01 13:00:00; without a column
      // zone the clock time stays at 12:00.
      if (!time_zone.is_none()) stamp = stamp.attr("tz_convert")(time_zone);
      stamp = stamp.attr("tz_localize")(py::none());
    }
    bool midnight = stamp.attr("normalize")().equal(stamp);
    return tbm::to_str(midnight ? stamp.attr("strftime")("%Y-%m-%d") : stamp.attr("isoformat")("sep"_a = " "));
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    return "";
  }
}


namespace {

bool has_valid(py::handle builder, const char* setting_class) {
  return tbm::truthy(builder.attr("has_similar_and_valid_config")(global(setting_class)));
}

// The number of distinct values of the frame's column, missing values counted as one: the
// facet panels that plotly express makes of it.
long facet_count(py::handle self, py::handle column) {
  py::object df = current_df(self);
  if (column.is_none() || !df.attr("columns").contains(column)) return 1;
  py::object series = df[column];
  if (!tbm::isinstance_of(series, "pandas", "Series")) return 1;
  // An empty frame has 0 distinct values; the floor of 1 keeps at least one panel in the grid.
  return std::max(1L, series.attr("nunique")("dropna"_a = false).cast<long>());
}

}  // namespace

FacetGrid facet_grid(py::handle self) {
  FacetGrid grid;
  py::object builder = self.attr("figure_builder");
  if (builder.is_none()) return grid;
  bool has_row = has_valid(builder, "FacetRow");
  bool has_column = has_valid(builder, "FacetColumn");
  grid.faceted = has_row || has_column;
  py::object row = column_of_setting(self, "FacetRow");
  py::object column = column_of_setting(self, "FacetColumn");
  grid.facet_rows = row.is_none() ? 1 : facet_count(self, row);
  grid.facet_columns = column.is_none() ? 1 : facet_count(self, column);
  bool marginal_x = has_valid(builder, "XAxisMarginalDistribution");
  bool marginal_y = has_valid(builder, "YAxisMarginalDistribution");
  if (has_valid(builder, "FigureMarginalDistribution")) {
    // a histogram of y values only lies on its side, with the marginal plot beside it
    bool sideways =
        column_of_setting(self, "XAxis").is_none() && !column_of_setting(self, "YAxisWithSingleColumn").is_none();
    (sideways ? marginal_y : marginal_x) = true;
  }
  grid.marginal_row = marginal_x && !has_row;
  grid.marginal_column = marginal_y && !has_column;
  // the wrap folds the columns only where there is neither a facet row nor a marginal plot
  if (has_column && !has_row && !grid.marginal_row && !grid.marginal_column &&
      has_valid(builder, "FacetColumnWrap")) {
    py::object setting = builder.attr("maybe_get_similar_config")(global("FacetColumnWrap"));
    py::object wrap = typed_number(setting.attr("textfield").attr("value"), "int");
    long w = 0;
    if (!wrap.is_none()) {
      // Compared as Python ints, because a typed number may exceed a C long and the cast would
      // then raise. A wrap of 50 for 7 columns becomes 7, which gives one row of 7.
      w = tbm::truthy(wrap.attr("__gt__")(py::int_(grid.facet_columns))) ? grid.facet_columns : wrap.cast<long>();
    }
    if (w > 0) {
      grid.wrapped = true;
      // Rounds up: 7 panels wrapped at 3 give (7 + 3 - 1) / 3 = 3 rows, the last with one panel.
      // Must run before facet_columns is reduced, or the rows would be counted from the wrapped
      // width.
      grid.facet_rows = (grid.facet_columns + w - 1) / w;
      grid.facet_columns = std::min(grid.facet_columns, w);
    }
  }
  return grid;
}

}  // namespace figure_settings
}  // namespace tbm
