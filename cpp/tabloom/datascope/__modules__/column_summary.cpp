// The summary of one column: the entry functions, the embeddable that checks the column and
// picks the distribution by data type, the tab strip around it, the small one-row summary,
// the numeric statistics, the value tables, the unsupported-type notice, the missing-values
// view and the over-time view.
//
// The distinct values of the column are counted once per open: the embeddable keeps the value
// counts of its column for the length of its build (a per-thread list of frames and columns),
// and the type tests, the small summary, the empty/constant notices and the value table read
// them from there. Work done later (a tab opened afterwards) counts again.
#include "registry.h"
#include "tbm/finite.h"

#include <cmath>
#include <vector>

namespace {

using tbm_explore::ns;

py::object pd(const char* name) { return ns("pd").attr(name); }
py::object widget(const char* name) { return ns("widgets").attr(name); }
py::str text(py::handle value) { return py::str(value); }
std::string esc(py::handle value) { return tbm::html_escape(tbm::to_str(value)); }

py::list list_of(std::initializer_list<py::object> items) {
  py::list out;
  for (const auto& item : items) out.append(item);
  return out;
}

// ---- the value counts of one open --------------------------------------------------------

struct OpenCounts {
  py::object df;
  py::object column;
  py::object counts;    // the value counts, once asked for
  long long distinct;   // -1 until counted
};

std::vector<OpenCounts>& open_counts() {
  thread_local std::vector<OpenCounts> entries;  // emptied by each Remembered on leaving
  return entries;
}

// Keeps what is counted of df[column] for the lifetime of the object.
class Remembered {
 public:
  Remembered(py::object df, py::object column) {
    open_counts().push_back({std::move(df), std::move(column), py::none(), -1});
    depth_ = open_counts().size();
  }
  ~Remembered() {
    auto& entries = open_counts();
    while (entries.size() >= depth_ && !entries.empty()) entries.pop_back();
  }
  Remembered(const Remembered&) = delete;
  Remembered& operator=(const Remembered&) = delete;

 private:
  size_t depth_;
};

bool same_label(py::handle a, py::handle b) {
  try {
    return a.is(b) || py::reinterpret_borrow<py::object>(a).equal(py::reinterpret_borrow<py::object>(b));
  } catch (py::error_already_set&) {
    return false;
  }
}

OpenCounts* remembered(py::object df, py::object column) {
  for (auto it = open_counts().rbegin(); it != open_counts().rend(); ++it) {
    if (it->df.is(df) && same_label(it->column, column)) return &*it;
  }
  return nullptr;
}

// The value counts (missing values left out) of df[column], counted once per open.
py::object value_counts_of(py::object df, py::object column) {
  OpenCounts* entry = remembered(df, column);
  if (entry && !entry->counts.is_none()) return entry->counts;
  py::object counts = df[column].attr("value_counts")();
  // a category's unused categories come with the count 0: they are not values the column holds
  if (tbm::to_str(df[column].attr("dtype")) == "category") counts = counts[counts.attr("gt")(py::int_(0))];
  if (entry) {
    entry->counts = counts;
    entry->distinct = py::len(counts);
  }
  return counts;
}

// The number of distinct non-missing values of df[column]. Numbers and dates, whose summary
// shows no value table, are counted without the value counts (a cheaper pass).
long long distinct_count(py::object df, py::object column) {
  OpenCounts* entry = remembered(df, column);
  if (entry && entry->distinct >= 0) return entry->distinct;
  py::object series = df[column];
  std::string kind = tbm::to_str(series.attr("dtype").attr("kind"));
  if (kind != "i" && kind != "f" && kind != "u" && kind != "c" && kind != "M") {
    return py::len(value_counts_of(df, column));
  }
  long long distinct = series.attr("nunique")().cast<long long>();
  if (entry) entry->distinct = distinct;
  return distinct;
}

// ---- small shared parts ----------------------------------------------------------------------

// The cells of a summary's table in the colours of the page's theme: a ground the theme's text
// reads on, whatever the output area around the table looks like.
py::dict themed_cells() {
  py::dict css;
  css["background-color"] = ns("TABLE_GROUND");
  css["color"] = ns("TABLE_TEXT");
  return css;
}

// A data bar "mid" aligned; a column whose values span no range (one row, all zero, nothing
// finite) gets the bounds 0..1, so pandas never divides zero by zero.
py::object bar(py::object styler, const char* column, py::object color, py::object width = py::none()) {
  py::dict kw;
  kw["subset"] = list_of({py::str(column)});
  kw["color"] = color;
  kw["align"] = "mid";
  // a running sum of shares may end a rounding step above 100: pandas accepts 0..100 only
  if (!width.is_none()) kw["width"] = std::min(100.0, std::max(0.0, width.cast<double>()));
  py::object values = pd("to_numeric")(styler.attr("data")[py::str(column)], py::arg("errors") = "coerce");
  values = values.attr("replace")(list_of({ns("np").attr("inf"), -ns("np").attr("inf")}), ns("np").attr("nan"));
  values = values.attr("dropna")();
  double lo = 0, hi = 1;
  if (py::len(values) > 0) {
    lo = std::min(values.attr("min")().cast<double>(), 0.0);
    hi = std::max(values.attr("max")().cast<double>(), 0.0);
    if (!(hi > lo)) lo = 0, hi = 1;
  }
  // the bounds of the finite values, which are pandas' own bounds for "mid" bars: an infinity
  // takes the whole bar instead of making pandas reckon with it
  kw["vmin"] = lo;
  kw["vmax"] = hi;
  return styler.attr("bar")(**kw);
}

// "background-color: <color>" for every cell along the first axis of data.
py::list fill_background(py::object data, py::object color, py::kwargs) {
  py::list out;
  std::string css = "background-color: " + tbm::to_str(color);
  for (size_t i = 0; i < py::len(data); ++i) out.append(py::str(css));
  return out;
}

py::object html(const std::string& value) { return widget("HTML")(py::arg("value") = value); }

py::object lazy(py::object fn, py::tuple args, py::dict kwargs) {
  return ns("new_lazy_widget_decorator")(fn, *args, **kwargs);
}

py::dict with_target(py::dict kwargs, py::object target) {
  py::dict kw = tbm::dict_copy(kwargs);
  kw["target"] = target;
  return kw;
}

// A target is absent only when None or the empty text (0 and False are labels).
bool has_target(py::object target) {
  if (target.is_none()) return false;
  return !(PyUnicode_Check(target.ptr()) && py::len(target) == 0);
}

// ---- entry functions ------------------------------------------------------------------------

py::object column_summary(py::args args, py::kwargs kwargs) { return ns("_column_summary")(*args, **kwargs); }

py::object dispatch_column_summary(py::args args, py::kwargs kwargs) {
  if (py::len(args) == 0) tbm::raise(PyExc_IndexError, "tuple index out of range");
  py::object first = args[0];
  if (tbm::isinstance_of(first, "pandas", "DataFrame")) return ns("df_column_summary")(*args, **kwargs);
  if (tbm::isinstance_of(first, "pandas", "Series")) return ns("series_column_summary")(*args, **kwargs);
  return py::none();
}

py::object df_column_summary(py::args args, py::kwargs kwargs) {
  return ns("column_summary_with_tabs")(*args, **kwargs);
}

py::object series_column_summary(py::object series, py::kwargs kwargs) {
  py::object frame = series.attr("to_frame")();
  py::object label = frame.attr("columns")[py::int_(0)];
  return ns("df_column_summary")(frame, label, **kwargs);
}

bool columns_do_not_exist(py::object df, py::object columns_list) {
  try {
    py::object selected = df[columns_list];  // an accessor selects only when read
  } catch (py::error_already_set& e) {
    if (e.matches(PyExc_KeyError)) return true;
    throw;
  }
  return false;
}

py::object columns_missing_error(py::object df, py::object columns_list, py::object context) {
  for (auto label : columns_list) {
    try {
      py::object selected = df[list_of({py::reinterpret_borrow<py::object>(label)})];
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_KeyError)) throw;
      std::string message = "<b>" + esc(context) + "</b><br>The column '" + esc(label) +
                            "' does not exist in the dataframe (anymore).";
      return ns("notification")(message, py::arg("type") = "error");
    }
  }
  tbm::raise(PyExc_Exception, "Could not create the columns_missing_error");
}

// the unused categories of a category column count 0 in its value counts: not counted
long long category_count(py::object series, py::kwargs) {
  return series.attr("value_counts")().attr("gt")(py::int_(0)).attr("sum")().cast<long long>();
}

// ---- the embeddable -------------------------------------------------------------------------

void init_summary(py::object self, py::object df, py::object column, py::object target, py::kwargs kwargs) {
  std::string target_part = has_target(target) ? ", target=" + tbm::string_to_code(target) : "";
  std::string hint_text =
      std::string("tbm.plot(") + tbm::DF_OLD + ", " + tbm::string_to_code(column) + target_part + ")";
  py::object hint = ns("get_function_hint")(hint_text, **kwargs);
  if (tbm::truthy(ns("columns_do_not_exist")(df, list_of({column})))) {
    self.attr("set_content")(ns("columns_missing_error")(df, list_of({column}),
                                                         "Error when trying to show the Column Summary:"));
    return;
  }
  py::object series = df[column];
  Remembered remembered(df, column);
  long long distinct = distinct_count(df, column);

  const char* chosen;
  if (distinct == 2 || tbm::truthy(ns("is_bool_dtype")(series))) {
    chosen = "column_boolean_distribution";
  } else if (tbm::truthy(ns("is_datetime64_any_dtype")(series))) {
    chosen = "datetime_column_distribution";
  } else if (tbm::truthy(ns("is_numeric")(series)) || tbm::truthy(ns("is_dtype_timedelta")(series))) {
    // durations get a number's statistics, each shown as the duration it is
    chosen = "column_numeric_distribution";
  } else if (tbm::truthy(ns("is_object")(series))) {
    chosen = "column_object_distribution";
  } else {
    chosen = "unsupported_dtype_distribution";
  }
  py::object summary_function = ns("generic_summary")(ns(chosen), **kwargs);
  py::object tabs = ns("generic_column_summary_tabbed")(df, column, summary_function, target, **kwargs);
  self.attr("set_content")(hint, tabs);
}

// ---- tabbed summary ---------------------------------------------------------------------------

long long number_of_datetime_columns(py::object df) {
  long long n = 0;
  for (auto dtype : df.attr("dtypes")) {
    if (tbm::to_str(dtype).rfind("datetime", 0) == 0) ++n;
  }
  return n;
}

py::dict tab(const char* title, py::object content) {
  py::dict d;
  d["title"] = title;
  d["content"] = content;
  return d;
}

// The predictor list is looked up when its tab opens.
py::object predictors_tab(py::object df, py::object series_name, py::kwargs kwargs) {
  return ns("predictors")(df, series_name, **kwargs);
}

py::object generic_column_summary_tabbed(py::object df, py::object series_name, py::object summary_function,
                                         py::object target, py::object outlet, py::object, py::kwargs kwargs) {
  py::object series = df[series_name];
  bool is_num = tbm::truthy(ns("is_numeric")(series)) && distinct_count(df, series_name) != 2;
  bool is_dt = tbm::truthy(ns("is_datetime64_any_dtype")(series));
  // the tabs that open the pair view come with it
  bool pairs = py::hasattr(py::module_::import(tbm_explore::kModule), "compare");
  py::dict kw = tbm::dict_copy(kwargs);
  py::list contents;
  contents.append(tab("Overview", lazy(summary_function, py::make_tuple(df, series_name), with_target(kw, target))));
  if (is_num || is_dt) {
    py::object categoric = ns("generic_summary")(ns("column_object_distribution"), **kwargs);
    contents.append(tab("Categoric overview", lazy(categoric, py::make_tuple(df, series_name), with_target(kw, target))));
  }
  if (ns("missing_values_count")(df, series_name) > py::int_(0)) {
    contents.append(tab("Missing values", lazy(ns("missing_values"), py::make_tuple(df, series_name), kw)));
  }
  if (pairs && has_target(target) && !same_label(target, series_name)) {
    contents.append(tab("vs Target", lazy(ns("compare"), py::make_tuple(df, series_name, target), kw)));
  }
  if (pairs && number_of_datetime_columns(df) > 0 && !is_dt) {
    contents.append(tab("Over time", lazy(ns("over_time"), py::make_tuple(df, series_name), kw)));
  }
  if (pairs) {
    contents.append(tab("Bivariate plots", lazy(ns("bivariate_plot"), py::make_tuple(df, series_name), kw)));
  }
  if (!is_dt) {
    // looked up when the tab opens: the predictor list is its own module's work
    contents.append(tab("Predictors", lazy(py::cpp_function(&predictors_tab), py::make_tuple(df, series_name), kw)));
  }
  outlet.attr("children") = list_of({ns("lazy_tabs")(contents)});
  return outlet;
}

// ---- generic summary ------------------------------------------------------------------------

py::object summary_body(py::object distribution, py::object df, py::object series_name, py::object target,
                        py::object outlet, py::object, py::kwargs kwargs) {
  py::object small = ns("column_small_summary")(df, series_name, **kwargs);
  py::object spacer = ns("VSpace")("xxxl");
  long long distinct = distinct_count(df, series_name);
  py::object content;
  if (distinct == 0 && py::len(df) == 0) {
    content = html("The column is empty - there are no values<br><br>");
  } else if (distinct == 0) {
    content = html("There are only missing values<br><br>");
  } else if (distinct == 1) {
    py::object value = df[series_name].attr("dropna")().attr("iloc")[py::int_(0)];
    content = html("The column only contains a single, constant value:<br><code>" + esc(value) + "</code><br><br>");
  } else {
    content = distribution(df, series_name, py::arg("target") = target, **kwargs);
  }
  outlet.attr("children") = list_of({small, spacer, content});
  return outlet;
}

py::object generic_summary(py::object distribution, py::kwargs) {
  py::object body = py::cpp_function(&summary_body, py::name("generic_summary"), py::arg("column_distribution_function"),
                                     py::arg("df"), py::arg("series_name"), py::arg("target") = py::none(),
                                     py::arg("outlet") = py::none(), py::arg("loading") = py::none());
  return ns("embeddable_with_outlet_blocking")(tbm::partial(body, distribution));
}

py::object column_small_summary(py::object df, py::object series_name, py::object outlet, py::object,
                                py::kwargs kwargs) {
  py::object series = df[series_name];
  py::object title = html("<h4>\"" + esc(series_name) + "\"</h4>");
  long long rows = py::len(df);
  long long uniques = distinct_count(df, series_name);
  long long missing = ns("missing_values_count")(df, series_name).cast<long long>();
  long long valid = rows - missing;

  py::object row = pd("Series")(list_of({series.attr("dtype"), py::int_(valid), py::int_(uniques), py::int_(missing)}),
                                py::arg("index") = list_of({py::str("Pandas dtype"), py::str("Valid"), py::str("Uniques"),
                                                            py::str("Missing values")}),
                                py::arg("dtype") = "object");
  py::dict rename;
  rename[py::int_(0)] = text(series_name);
  py::object table = row.attr("to_frame")().attr("rename")(py::arg("columns") = rename).attr("T");
  py::dict counts;
  for (const char* c : {"Valid", "Uniques", "Missing values"}) counts[c] = "int64";
  table = table.attr("astype")(counts);

  py::object green = ns("TABLE_BAR_GREEN");
  py::object styler = table.attr("style").attr("hide")(py::arg("axis") = "index");
  // a frame without rows has no share of missing rows: no bar
  py::object missing_width =
      rows == 0 ? py::object(py::int_(0))
                : py::object(py::int_(100) - ns("percent_of_max")(list_of({py::int_(missing)}), py::int_(rows)));
  styler = bar(styler, "Missing values", green, missing_width);
  styler = styler.attr("set_properties")(**themed_cells());
  styler = styler.attr("apply")(py::cpp_function(&fill_background, py::arg("data"), py::arg("color") = "yellow"),
                                py::arg("axis") = 1, py::arg("subset") = list_of({py::str("Missing values")}),
                                py::arg("color") = missing == 0 ? green : ns("TABLE_BAR_RED"));
  py::object uniques_width = valid == 0 ? py::object(py::float_(0.0))
                                        : py::object(py::float_(static_cast<double>(uniques) / valid * 100.0));
  styler = bar(styler, "Uniques", ns("TABLE_BAR_BLUE"), uniques_width);

  py::list children = list_of({title, ns("VSpace")("sm"), ns("return_styled_df_as_widget")(styler)});
  if (missing > 0) {
    py::tuple toggle = ns("create_toggle_output")(
        "missing values", lazy(ns("missing_values"), py::make_tuple(df, series_name), tbm::dict_copy(kwargs)));
    children.append(widget("VBox")(tbm::builtin("list")(toggle)));
  }
  outlet.attr("children") = children;
  return outlet;
}

// ---- numeric statistics --------------------------------------------------------------------

// The text of one value of a statistics column: the one pandas prints for it (printed_texts).
py::object printed_text(py::dict texts, py::object value) {
  return texts.contains(value) ? py::object(texts[value]) : py::object(py::str(value));
}

// The printed text of one value of a statistics column on the cell's own ground: where a long
// number (1.000000e+300) reaches into the bar beside it, the bar ends at the number instead of
// running under it.
py::object number_on_ground(py::dict texts, py::object value) {
  return py::str("<span style=\"background-color: " + tbm::to_str(ns("TABLE_GROUND")) +
                 "; padding-left: 4px\">" + esc(printed_text(texts, value)) + "</span>");
}

// The values of a column as pandas prints the column, the way describe() shows its statistics:
// one number format for all of them, with no more decimals than the values need.
py::dict printed_texts(py::object column) {
  py::list lines = column.attr("to_string")(py::arg("index") = false, py::arg("header") = false)
                       .attr("splitlines")();
  py::list values = column.attr("tolist")();
  py::dict texts;
  for (size_t i = 0; i < py::len(values) && i < py::len(lines); ++i) texts[values[i]] = lines[i].attr("strip")();
  return texts;
}

// `texts`: the text of each value, where it is not the one pandas prints for the number (the
// seconds of a duration, shown as the duration).
py::object styled_stats(py::list labels, py::list values, const char* value_column, py::object texts = py::none()) {
  py::dict columns;
  columns[py::str("")] = labels;
  columns[py::str(value_column)] = values;
  py::object frame = pd("DataFrame")(columns);
  py::dict formats;
  formats[py::str("")] = "<b>{}</b>";
  formats[py::str(value_column)] = tbm::partial(
      py::cpp_function(&number_on_ground), texts.is_none() ? printed_texts(frame[py::str(value_column)]) : py::dict(texts));
  // the bars take the left half of a cell wide enough that the numbers, on the right, stay clear of them
  py::object styler = bar(frame.attr("style"), value_column, ns("TABLE_BAR_BLUE"), py::int_(50));
  py::dict wide;
  wide["width"] = "14em";
  styler = styler.attr("set_properties")(py::arg("subset") = list_of({py::str(value_column)}), **wide);
  return styler.attr("format")(formats, py::arg("na_rep") = "NaN")
      .attr("set_properties")(**themed_cells())
      .attr("hide")(py::arg("axis") = "index");
}

// The quantile q of the sorted values (no missing ones) as numpy interpolates it ("linear"),
// where an infinity is one of the two neighbours: the infinity (between -inf and +inf none), or
// the neighbour itself where the position falls on it; numpy's arithmetic gives NaN there.
double quantile_of_sorted(const double* sorted, size_t n, double q) {
  const double position = static_cast<double>(n - 1) * q;
  const size_t below = static_cast<size_t>(std::floor(position));
  const size_t above = std::min(below + 1, n - 1);
  const double t = position - static_cast<double>(below);
  const double a = sorted[below], b = sorted[above];
  if (t == 0 || a == b) return a;
  if (std::isinf(a) && std::isinf(b)) return std::nan("");
  if (std::isinf(a)) return a;
  if (std::isinf(b)) return b;
  const double difference = b - a;
  return t >= 0.5 ? b - difference * (1 - t) : a + difference * t;
}

// Q1, median, Q3, mean and standard deviation of a column of numbers that holds infinities,
// each the value it is: the quantiles as above, the mean the infinity of one sign (with both
// signs none), the standard deviation none (as pandas gives them, without pandas' warnings).
py::list infinite_column_stats(py::object s) {
  py::object numpy = tbm::import_module("numpy");
  py::object values = s.attr("dropna")().attr("to_numpy")(py::arg("dtype") = "float64");
  auto sorted = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(numpy.attr("sort")(values));
  const double* data = sorted.data();
  const size_t n = static_cast<size_t>(sorted.size());
  const bool low = n > 0 && data[0] == -INFINITY, high = n > 0 && data[n - 1] == INFINITY;
  const double mean = low && high ? std::nan("") : low ? -INFINITY : INFINITY;
  return list_of({py::float_(quantile_of_sorted(data, n, 0.25)), py::float_(quantile_of_sorted(data, n, 0.5)),
                  py::float_(quantile_of_sorted(data, n, 0.75)), py::float_(mean), py::float_(std::nan(""))});
}

py::object numeric_dist_stats_df(py::object df, py::object series_name, py::kwargs) {
  py::object s = df[series_name];
  py::list values;
  // huge numbers (1e300) overflow the squares of the standard deviation: it is inf, as shown
  tbm::QuietFloatErrors quiet;
  if (tbm::infinite_count(tbm::infinite_mask(s)) > 0) {
    py::list stats = infinite_column_stats(s);
    values = list_of({s.attr("min")(), stats[0], stats[1], stats[2], s.attr("max")(), stats[3], stats[4]});
  } else {
    // one pass for the three quantiles; the same values as quantile(0.25), median(), quantile(0.75)
    py::object q = s.attr("quantile")(list_of({py::float_(0.25), py::float_(0.5), py::float_(0.75)}));
    values = list_of({s.attr("min")(), q.attr("iloc")[py::int_(0)], q.attr("iloc")[py::int_(1)],
                      q.attr("iloc")[py::int_(2)], s.attr("max")(), s.attr("mean")(), s.attr("std")()});
  }
  py::list labels;
  for (const char* l : {"Min", "Q1", "Median", "Q3", "Max", "Mean", "StdDev"}) labels.append(l);
  return styled_stats(labels, values, "Statistics");
}

py::object numeric_pos_neg_stats_df(py::object df, py::object series_name, py::kwargs) {
  py::object s = df[series_name];
  // a missing value meets none of the three comparisons
  py::object zero = s.attr("__eq__")(0).attr("sum")();
  py::object negative = s.attr("__lt__")(0).attr("sum")();
  py::object positive = s.attr("__gt__")(0).attr("sum")();
  py::list labels;
  for (const char* l : {"Positive values", "Zero values", "Negative values"}) labels.append(l);
  return styled_stats(labels, list_of({positive, zero, negative}), "Value counts");
}

// A styled table shown as the notebook shows HTML (its table look), its cells' styles inline.
py::object styled_output(py::object styler) {
  py::object shown = widget("Output")();
  shown.attr("append_display_data")(tbm::import_attr("IPython.display", "HTML")(
      tbm::import_attr("tabloom.helper.utils", "styled_df_html")(styler)));
  return shown;
}

py::object numeric_stats_dense(py::object df, py::object series_name, py::object outlet, py::object, py::kwargs) {
  py::object stats = styled_output(ns("numeric_dist_stats_df")(df, series_name));
  py::object signs = styled_output(ns("numeric_pos_neg_stats_df")(df, series_name));
  outlet.attr("children") = list_of({stats, signs});
  return outlet;
}

// The statistics of a column of durations, as a numeric column's: each value the duration it is
// (its bar the seconds), and the numbers of positive, zero and negative durations.
py::object duration_stats(py::object df, py::object series_name, py::object outlet) {
  py::object s = df[series_name];
  py::object q = s.attr("quantile")(list_of({py::float_(0.25), py::float_(0.5), py::float_(0.75)}));
  py::list durations = list_of({s.attr("min")(), q.attr("iloc")[py::int_(0)], q.attr("iloc")[py::int_(1)],
                                q.attr("iloc")[py::int_(2)], s.attr("max")(), s.attr("mean")(), s.attr("std")()});
  py::list seconds;
  py::dict texts;
  for (auto duration : durations) {
    bool missing = tbm::truthy(pd("isna")(duration));
    py::object number = missing ? py::object(py::float_(std::nan(""))) : py::object(duration.attr("total_seconds")());
    if (!missing) texts[number] = py::str(duration);
    seconds.append(number);
  }
  py::list labels;
  for (const char* l : {"Min", "Q1", "Median", "Q3", "Max", "Mean", "StdDev"}) labels.append(l);
  py::object stats = styled_output(styled_stats(labels, seconds, "Statistics", texts));
  py::object zero_duration = pd("Timedelta")(0);
  py::list counts = list_of({s.attr("gt")(zero_duration).attr("sum")(), s.attr("eq")(zero_duration).attr("sum")(),
                             s.attr("lt")(zero_duration).attr("sum")()});
  py::list count_labels;
  for (const char* l : {"Positive values", "Zero values", "Negative values"}) count_labels.append(l);
  py::object signs = styled_output(styled_stats(count_labels, counts, "Value counts"));
  py::object row = widget("HBox")(list_of({stats, signs}));
  row.attr("add_class")("tabloom-numeric-distribution");
  outlet.attr("children") = list_of({row});
  return outlet;
}

py::object column_numeric_distribution(py::object df, py::object series_name, py::object, py::object outlet,
                                       py::object, py::kwargs kwargs) {
  if (tbm::truthy(ns("is_dtype_timedelta")(df[series_name]))) return duration_stats(df, series_name, outlet);
  py::object tables = ns("numeric_stats_dense")(df, series_name);
  py::object histogram = ns("BinExplorer")(df, series_name, **kwargs);
  // the histogram's figure takes the width its box gives it: beside the tables where the row
  // has room for both, else above them
  histogram.attr("add_class")("tabloom-numeric-histogram");
  py::object row = widget("HBox")(list_of({histogram, tables}));
  row.attr("add_class")("tabloom-numeric-distribution");
  outlet.attr("children") = list_of({row});
  return outlet;
}

long long percent_of_max(py::object value_list, py::object max_value, py::kwargs) {
  py::object max_count = tbm::builtin("max")(value_list);
  py::object ratio = max_count / max_value;
  return tbm::builtin("int")(ratio * py::int_(100)).cast<long long>();
}

// ---- value distributions -------------------------------------------------------------------

// The value counts as a table named by intent: the values under `header`, their counts under
// "Count", and "%" of the non-missing values.
py::object value_table(py::object counts, const std::string& header, py::object valid) {
  py::object table = counts.attr("rename")("Count").attr("rename_axis")(header).attr("reset_index")();
  tbm::set_item(table, py::str("%"), py::object(table[py::str("Count")]) * py::float_(100.0) / valid);
  return table;
}

py::object column_boolean_distribution(py::object df, py::object series_name, py::object, py::object outlet,
                                       py::object, py::kwargs) {
  py::object s = df[series_name];
  py::object valid = s.attr("count")();
  py::object table = value_table(value_counts_of(df, series_name), "'" + tbm::to_str(series_name) + "' value", valid);
  py::object styler = bar(table.attr("style"), "Count", ns("TABLE_BAR_BLUE"));
  styler = styler.attr("format")(py::arg("escape") = "html");
  styler = styler.attr("format")("{:.1f}", py::arg("subset") = list_of({py::str("%")}));
  styler = styler.attr("set_properties")(**themed_cells()).attr("hide")(py::arg("axis") = "index");
  outlet.attr("children") = list_of({ns("return_styled_df_as_widget")(styler)});
  return outlet;
}

py::object column_object_distribution(py::object df, py::object series_name, py::object, py::object outlet,
                                      py::object, py::kwargs kwargs) {
  const long long shown_max = 10;
  py::object counts = value_counts_of(df, series_name);
  long long categories = py::len(counts);
  if (categories == 0) {
    outlet.attr("children") = list_of({html("There are only missing values<br><br>")});
    return outlet;
  }
  bool top = categories > shown_max;
  long long shown = top ? shown_max : categories;
  std::string header = top ? "Top " + std::to_string(shown_max) + " values of column" : "All value counts of column";
  py::object valid = df[series_name].attr("count")();
  py::object full = value_table(counts, header, valid);
  tbm::set_item(full, py::str("Cum. count"), full[py::str("Count")].attr("cumsum")());
  tbm::set_item(full, py::str("Cum. %"), full[py::str("%")].attr("cumsum")());

  py::object blue = ns("TABLE_BAR_BLUE");
  py::object styler = bar(full.attr("head")(shown_max).attr("style"), "Count", blue);
  py::object width = full[py::str("Cum. %")].attr("iloc")[py::int_(shown - 1)];
  styler = bar(styler, "Cum. %", blue, width);
  // the values are escaped like any cell that keeps the default display
  styler = styler.attr("format")(py::arg("escape") = "html");
  styler = styler.attr("format")("{:.1f}", py::arg("subset") = list_of({py::str("%"), py::str("Cum. %")}));
  styler = styler.attr("set_properties")(**themed_cells()).attr("hide")(py::arg("axis") = "index");
  py::list output = list_of({ns("return_styled_df_as_widget")(styler)});
  if (top) {
    py::tuple toggle =
        ns("create_toggle_output")("all value counts", lazy(ns("preview"), py::make_tuple(full), tbm::dict_copy(kwargs)));
    output.append(widget("VBox")(tbm::builtin("list")(toggle)));
  }
  outlet.attr("children") = output;
  return outlet;
}

py::object time_chart_of(py::object series_name, py::dict kwargs, py::object frame) {
  return ns("UnivariateTimeChart")(frame, series_name, **kwargs);
}

py::object datetime_column_distribution(py::object df, py::object series_name, py::kwargs kwargs) {
  py::object content = tbm::partial(py::cpp_function(&time_chart_of), series_name, tbm::dict_copy(kwargs));
  return ns("RowsSampler")(py::arg("df") = df, py::arg("max_rows") = ns("get_option")("plotly.row_limit"),
                           py::arg("on_render") = content);
}

std::string url_quoted(const std::string& value) {
  return tbm::to_str(tbm::import_attr("urllib.parse", "quote")(value, py::arg("safe") = ""));
}

py::object unsupported_dtype_distribution(py::object df, py::object series_name, py::object, py::object outlet,
                                          py::object, py::kwargs) {
  std::string data_type = tbm::to_str(df[series_name].attr("dtype"));
  std::string shown = tbm::html_escape(data_type);
  std::string message = "Column <b>" + esc(series_name) + "</b> is of data type <b>" + shown + "</b>.\n" +
                        "            We currently don't support the data type <b>" + shown + "</b>.";
  std::string address = tbm::to_str(ns("get_option")("deployment.contact_email"));
  if (!address.empty()) {
    std::string subject = url_quoted("Support of " + data_type);
    std::string body = url_quoted("Please add support for " + data_type + ". For data type " + data_type +
                                  ", I'd like to see [what would you like to see?]");
    message += " If you'd\n            like us to support it, please\n            <a href=\"mailto:" +
               tbm::html_escape(tbm::to_str(tbm::import_attr("urllib.parse", "quote")(address, py::arg("safe") = "@"))) + "?subject=" + subject + "&amp;body=" + body +
               "\">\n                send us an email\n            </a>.";
  }
  outlet.attr("children") = list_of({ns("notification")(message, py::arg("type") = "error")});
  return outlet;
}

// ---- missing values and over time ------------------------------------------------------------

long long missing_values_count(py::object df, py::object series_name, py::kwargs) {
  long long rows = df.attr("shape")[py::int_(0)].cast<long long>();
  return rows - df[series_name].attr("count")().cast<long long>();
}

std::string percent_string(double ratio) {
  return tbm::to_str(py::str("{:2.2f}%").attr("format")(ratio * 100.0));
}

py::object missing_values_rows(py::object df, py::object series_name, py::kwargs) {
  py::object s = df[series_name];
  long long valid = s.attr("count")().cast<long long>();
  long long total = py::len(s);
  long long n_missing = total - valid;
  py::object details;
  if (n_missing == 0) {
    details = html(esc(series_name) + " has no missing values!");
  } else {
    double p_missing = static_cast<double>(n_missing) * 1.0 / static_cast<double>(total);
    py::object line = html("<b>" + std::to_string(n_missing) + "</b> missing values - " + percent_string(p_missing) +
                           " of all rows are missing");
    py::object rows = df[s.attr("isnull")()];
    rows = ns("change_df_column_order")(rows, list_of({series_name}));
    details = widget("VBox")(list_of({line, ns("preview")(rows)}));
  }
  return widget("VBox")(list_of({details}));
}

py::object missing_values(py::object df, py::object series_name, py::object outlet, py::object loading,
                          py::kwargs kwargs) {
  py::object progress = widget("FloatProgress")(py::arg("value") = 0.0, py::arg("min") = 0.0, py::arg("max") = 1.0);
  outlet.attr("children") = list_of({progress, loading});
  py::object view = ns("missing_values_rows")(df, series_name, **kwargs);
  outlet.attr("children") = list_of({view});
  return outlet;
}

py::object change_df_column_order(py::object df, py::object top_columns, py::kwargs) {
  py::list rest = tbm::builtin("list")(df.attr("columns"));
  py::list top = tbm::builtin("list")(top_columns);
  for (auto label : top) rest.attr("remove")(label);
  py::list order = top;
  for (auto label : rest) order.append(label);
  return df[order];
}

py::object over_time(py::object df, py::object x, py::kwargs kwargs) {
  if (!tbm::truthy(df.attr("columns").attr("__contains__")(x))) {
    tbm::raise(PyExc_Exception,
               "Column " + tbm::to_str(x) + " is not included in the dataframe columns " + tbm::to_str(df.attr("columns")));
  }
  py::list datetime_columns;
  for (auto label : df.attr("columns")) {
    if (tbm::truthy(ns("is_datetime64_any_dtype")(df[label]))) datetime_columns.append(label);
  }
  py::dict kw = tbm::dict_copy(kwargs);
  kw["border"] = false;
  if (py::len(datetime_columns) == 1) return ns("plot")(df, datetime_columns[0], x, **kw);
  py::list column_buttons;
  for (auto label : datetime_columns) {
    py::tuple toggle = ns("create_toggle_output")(
        text(label), lazy(ns("plot"), py::make_tuple(df, label, x), kw));
    column_buttons.append(widget("VBox")(tbm::builtin("list")(toggle)));
  }
  std::string call = std::string("tbm.over_time(") + tbm::DF_OLD + ", " + tbm::string_to_code(x) + ")";
  py::object hint = ns("get_function_hint")(call, **kwargs);
  if (py::len(datetime_columns) == 0) {
    // nothing to chart against: say why instead of showing an empty box
    py::object notice = tbm::import_attr("tabloom.helper", "notification")(
        "There is no datetime column in the dataframe, so <b>" + tbm::to_str(tbm::escaped(x)) +
            "</b> cannot be shown over time.<br>Please change the data type of a column that holds dates or times "
            "to datetime first (for example with pd.to_datetime)",
        py::arg("type") = "info");
    return py::make_tuple(hint, notice);
  }
  return py::make_tuple(hint, widget("VBox")(column_buttons));
}

}  // namespace

// ---- registration ------------------------------------------------------------------------------

TBM_EXPLORE_BODY(column_summary) {
  return py::cpp_function(&column_summary, py::name("column_summary"), py::scope(m),
                          "The summary of a frame column or of a series.");
}

TBM_EXPLORE_BODY(_column_summary) {
  return py::cpp_function(&dispatch_column_summary, py::name("_column_summary"), py::scope(m),
                          "The summary of (df, column) or of a series; nothing for anything else.");
}

TBM_EXPLORE_BODY(df_column_summary) {
  return py::cpp_function(&df_column_summary, py::name("df_column_summary"), py::scope(m),
                          "column_summary_with_tabs(df, column, target=None, **kwargs).");
}

TBM_EXPLORE_BODY(series_column_summary) {
  return py::cpp_function(&series_column_summary, py::name("series_column_summary"), py::scope(m), py::arg("series"),
                          "The summary of the series as the only column of its frame.");
}

TBM_EXPLORE_BODY(columns_do_not_exist) {
  return py::cpp_function(&columns_do_not_exist, py::name("columns_do_not_exist"), py::scope(m), py::arg("df"),
                          py::arg("columns_list"), "True when df lacks one of the columns.");
}

TBM_EXPLORE_BODY(columns_missing_error) {
  return py::cpp_function(&columns_missing_error, py::name("columns_missing_error"), py::scope(m), py::arg("df"),
                          py::arg("columns_list"), py::arg("context") = "Error:",
                          "The error notice naming the first column that df lacks.");
}

TBM_EXPLORE_BODY(category_count) {
  return py::cpp_function(&category_count, py::name("category_count"), py::scope(m), py::arg("series"),
                          "The number of distinct non-missing values.");
}

TBM_EXPLORE_BODY(column_summary_with_tabs) {
  return tbm::PyClass("column_summary_with_tabs", {m.attr("Embeddable")})
      .def("init_embeddable", &init_summary, py::arg("df"), py::arg("column"), py::arg("target") = py::none())
      .build(tbm_explore::kModule);
}

TBM_EXPLORE_BODY(generic_column_summary_tabbed) {
  return py::cpp_function(&generic_column_summary_tabbed, py::name("generic_column_summary_tabbed"), py::scope(m),
                          py::arg("df"), py::arg("series_name"), py::arg("summary_function"),
                          py::arg("target") = py::none(), py::arg("outlet") = py::none(),
                          py::arg("loading") = py::none(), "The lazy tabs of the column summary.");
}

TBM_EXPLORE_BODY(generic_summary) {
  return py::cpp_function(&generic_summary, py::name("generic_summary"), py::scope(m),
                          py::arg("column_distribution_function"),
                          "The Overview maker: small summary, then the distribution or a notice.");
}

TBM_EXPLORE_BODY(column_small_summary) {
  return py::cpp_function(&column_small_summary, py::name("column_small_summary"), py::scope(m), py::arg("df"),
                          py::arg("series_name"), py::arg("outlet") = py::none(), py::arg("loading") = py::none(),
                          "The column's title and one-row table of type and counts.");
}

TBM_EXPLORE_BODY(numeric_dist_stats_df) {
  return py::cpp_function(&numeric_dist_stats_df, py::name("numeric_dist_stats_df"), py::scope(m), py::arg("df"),
                          py::arg("series_name"),
                          "Create a styled table containing summary statistics for column series_name in df.");
}

TBM_EXPLORE_BODY(numeric_pos_neg_stats_df) {
  return py::cpp_function(&numeric_pos_neg_stats_df, py::name("numeric_pos_neg_stats_df"), py::scope(m),
                          py::arg("df"), py::arg("series_name"),
                          "Create a styled table with number of positive, negative, and zero values");
}

TBM_EXPLORE_BODY(numeric_stats_dense) {
  return py::cpp_function(&numeric_stats_dense, py::name("numeric_stats_dense"), py::scope(m), py::arg("df"),
                          py::arg("series_name"), py::arg("outlet") = py::none(), py::arg("loading") = py::none(),
                          "Combines summary stats and stats on positive/negative/zero values.");
}

TBM_EXPLORE_BODY(column_numeric_distribution) {
  return py::cpp_function(&column_numeric_distribution, py::name("column_numeric_distribution"), py::scope(m),
                          py::arg("df"), py::arg("series_name"), py::arg("target") = py::none(),
                          py::arg("outlet") = py::none(), py::arg("loading") = py::none(),
                          "Summary statistics and univariate plot for numeric column series_name.");
}

TBM_EXPLORE_BODY(percent_of_max) {
  return py::cpp_function(&percent_of_max, py::name("percent_of_max"), py::scope(m), py::arg("value_list"),
                          py::arg("max_value"));
}

TBM_EXPLORE_BODY(column_boolean_distribution) {
  return py::cpp_function(&column_boolean_distribution, py::name("column_boolean_distribution"), py::scope(m),
                          py::arg("df"), py::arg("series_name"), py::arg("target") = py::none(),
                          py::arg("outlet") = py::none(), py::arg("loading") = py::none(),
                          "Column distribution for a boolean column.");
}

TBM_EXPLORE_BODY(column_object_distribution) {
  return py::cpp_function(&column_object_distribution, py::name("column_object_distribution"), py::scope(m),
                          py::arg("df"), py::arg("series_name"), py::arg("target") = py::none(),
                          py::arg("outlet") = py::none(), py::arg("loading") = py::none(),
                          "Categorical univariate summary of column series_name.");
}

TBM_EXPLORE_BODY(datetime_column_distribution) {
  return py::cpp_function(&datetime_column_distribution, py::name("datetime_column_distribution"), py::scope(m),
                          py::arg("df"), py::arg("series_name"));
}

TBM_EXPLORE_BODY(unsupported_dtype_distribution) {
  return py::cpp_function(&unsupported_dtype_distribution, py::name("unsupported_dtype_distribution"), py::scope(m),
                          py::arg("df"), py::arg("series_name"), py::arg("target") = py::none(),
                          py::arg("outlet") = py::none(), py::arg("loading") = py::none(),
                          "Captures any data type for which we don't provide a univariate summary yet.");
}

TBM_EXPLORE_BODY(missing_values_count) {
  return py::cpp_function(&missing_values_count, py::name("missing_values_count"), py::scope(m), py::arg("df"),
                          py::arg("series_name"), "Count the number of missing values for a column in df.");
}

TBM_EXPLORE_BODY(missing_values_rows) {
  return py::cpp_function(&missing_values_rows, py::name("missing_values_rows"), py::scope(m), py::arg("df"),
                          py::arg("series_name"));
}

TBM_EXPLORE_BODY(missing_values) {
  return py::cpp_function(
      &missing_values, py::name("missing_values"), py::scope(m), py::arg("df"), py::arg("series_name"),
      py::arg("outlet") = py::none(), py::arg("loading") = py::none(),
      "\n    Show the subset of df to the user where values in column df[series_name] are missing values.\n    ");
}

TBM_EXPLORE_BODY(change_df_column_order) {
  return py::cpp_function(&change_df_column_order, py::name("change_df_column_order"), py::scope(m), py::arg("df"),
                          py::arg("top_columns"),
                          "Change column order of df, moving top_columns to the front of df.\n"
                          ":param top_columns: a list of the columns you want to display as the first columns in df\n"
                          ":return: a pandas.DataFrame with new column order.");
}

TBM_EXPLORE_BODY(over_time) {
  return py::cpp_function(
      &over_time, py::name("over_time"), py::scope(m), py::arg("df"), py::arg("x"),
      "\n    Display values in column x over time (i.e. create a bivariate plot with column x on the yaxis\n"
      "    and values of a datetime column on the x-axis) for each datetime column that exists in df.\n    ");
}
