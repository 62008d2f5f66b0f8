// Time charts as plotly figure widgets: the rows of a datetime column over time, and a column
// against a datetime column (a numeric one as a line in time order, or as the mean per time
// with its spread where several rows share a time; any other as the rows of its most common
// values over time). Both are embeddables of the exploration base layer.
//
// A line of more points than the chart has pixels across is sent as the points that draw it:
// the time axis is cut into about as many equal spans as the plot area of a wide chart has
// pixels, and of each span the page gets the points with the smallest and the largest value (of
// the mean and of its band's edges, where several rows share a time), with the line's first and
// last point. The line drawn is the line of all points, its peaks and dips included; the points
// sent are points of the data.
//
// A point's marker is drawn only where it can be seen: where no other point lies in its span or
// the neighbouring ones (points a pixel or more apart show their markers as beads on the line),
// or where the point stands out by more than a pixel of the values of the points within a
// marker's width (the tip of a spike). Elsewhere the markers of a long line merge into the
// line's own ink. A line with markers at some of its points is two traces: the line, and its
// seen markers in the line's colour (no legend entry, no hover label of their own).
//
// The rows of the most common values over time are stacked histograms. Many rows reach the page
// as their counts: the kernel picks the bins that plotly's automatic binning of those rows
// picks (its bin size from the spread and number of the times, rounded to a step of the date
// axis, its first edge on a tick of that step, moved by half a bin where the times lie on the
// edges), and sends per value and bin its earliest and latest row, the first with the bin's
// count, together with these bins. The page's histogram then sums what the automatic one
// counted: the same bars, the same counts, the same bin ranges in the hover labels (they
// depend on the rows nearest to the bin edges, which are sent). Bins of months or years, which
// plotly lays on the calendar, are left to the page with every row.
#include "tbm/tbm.h"
#include "tbm/plotly_imports.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

constexpr const char* kMod = "tabloom.datascope.time_chart";

// The band of the spread: the light blue of the charts, half transparent.
constexpr const char* kSpreadFill = "rgba(144, 202, 249, 0.45)";

py::object go(const char* name) { return tbm::import_attr("plotly.graph_objects", name); }
py::object constant(const char* name) { return tbm::import_attr("tabloom.datascope.constants", name); }

py::object figure(py::list traces, py::dict layout) {
  py::dict background = constant("PLOTLY_BACKGROUND");
  for (auto item : background) {
    if (!layout.contains(item.first)) layout[item.first] = item.second;
  }
  return tbm::figure_widget()(py::arg("data") = traces, py::arg("layout") = layout);
}

// The spans of the time axis: about as many as the plot area of a wide chart has pixels
// across. A line with fewer than two points per span is sent whole.
constexpr Py_ssize_t kSpans = 1000;

// The markers of the lines (their diameter in pixels), the spans on either side of a point in
// which another point hides its marker and in which a tip stands out of its neighbours, and
// the height of a 400 pixel chart's plot area, in which a value's pixel is reckoned.
constexpr int kMarkerSize = 4;
constexpr Py_ssize_t kNearSpans = 1;
constexpr Py_ssize_t kMarkerSpans = 4;
constexpr int kChartHeight = 400;
constexpr double kPlotHeight = kChartHeight - 180;  // the figure's top and bottom margins

using Int64s = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;
using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The times of `values` (a datetime series or index) as integers, in their own unit.
Int64s times_as_integers(py::object values) {
  py::object index = tbm::import_attr("pandas", "Index")(values);
  return Int64s::ensure(index.attr("asi8"));
}

// Numbers that can be compared, of a numeric or datetime series (no missing values).
Doubles comparable(py::object values) {
  py::object types = tbm::import_module("pandas.api.types");
  if (tbm::truthy(types.attr("is_datetime64_any_dtype")(values))) {
    return Doubles::ensure(times_as_integers(values).attr("astype")("float64"));
  }
  return Doubles::ensure(values.attr("to_numpy")(py::arg("dtype") = "float64"));
}

// The span of each of the ascending times `at` (n of them) on a time axis of kSpans spans.
std::vector<Py_ssize_t> spans_of(const std::int64_t* at, Py_ssize_t n) {
  std::vector<Py_ssize_t> spans(static_cast<size_t>(n), 0);
  if (n == 0) return spans;
  const double first = static_cast<double>(at[0]);
  const double width = static_cast<double>(at[n - 1]) - first;
  if (width <= 0) return spans;
  for (Py_ssize_t i = 0; i < n; ++i) {
    auto span = static_cast<Py_ssize_t>((static_cast<double>(at[i]) - first) / width * kSpans);
    spans[static_cast<size_t>(i)] = std::min(span, kSpans - 1);
  }
  return spans;
}

// The positions of the points that draw the line through `series` (all of one length) over the
// ascending times `times`: per span of the time axis, of each series, the points of its smallest
// and largest value, and the first and the last point; in time order. None when every point is
// needed.
py::object drawing_points(py::object times, const std::vector<py::object>& series) {
  const Py_ssize_t n = py::len(times);
  if (n <= 2 * kSpans) return py::none();
  Int64s t = times_as_integers(times);
  if (!t || t.size() != n) return py::none();
  std::vector<Doubles> values;
  for (const auto& s : series) {
    values.push_back(comparable(s));
    if (!values.back()) return py::none();
  }
  std::vector<const double*> columns;
  for (auto& v : values) {
    if (v.size() != n) return py::none();
    columns.push_back(v.data());
  }
  const std::int64_t* at = t.data();
  std::vector<Py_ssize_t> kept;
  {
    py::gil_scoped_release release;
    const std::vector<Py_ssize_t> spans = spans_of(at, n);
    kept.push_back(0);
    Py_ssize_t start = 0;
    while (start < n) {
      Py_ssize_t end = start + 1;
      while (end < n && spans[static_cast<size_t>(end)] == spans[static_cast<size_t>(start)]) ++end;
      for (const double* c : columns) {
        Py_ssize_t low = start, high = start;
        for (Py_ssize_t i = start + 1; i < end; ++i) {
          if (c[i] < c[low]) low = i;
          if (c[i] > c[high]) high = i;
        }
        kept.push_back(low);
        kept.push_back(high);
      }
      start = end;
    }
    kept.push_back(n - 1);
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  }
  py::array_t<Py_ssize_t> positions(static_cast<Py_ssize_t>(kept.size()));
  std::copy(kept.begin(), kept.end(), positions.mutable_data());
  return positions;
}

// `values` at `positions` (a series by position, an index by position); `values` itself when
// positions is None.
py::object at_positions(py::object values, py::object positions) {
  if (positions.is_none()) return values;
  if (py::hasattr(values, "iloc")) return values.attr("iloc").attr("__getitem__")(positions);
  return values.attr("__getitem__")(positions);
}

// Which points of the line through `ys` over the ascending times `xs` show a marker that can be
// seen (see the top of the file).
std::vector<bool> seen_markers(py::object xs, py::object ys) {
  const Py_ssize_t n = py::len(xs);
  std::vector<bool> seen(static_cast<size_t>(n), true);
  Int64s t = times_as_integers(xs);
  Doubles v = comparable(ys);
  if (!t || !v || t.size() != n || v.size() != n) return seen;
  const std::int64_t* at = t.data();
  const double* y = v.data();
  py::gil_scoped_release release;
  const std::vector<Py_ssize_t> spans = spans_of(at, n);
  double low = 0, high = 0;
  for (Py_ssize_t i = 0; i < n; ++i) {
    if (i == 0 || y[i] < low) low = y[i];
    if (i == 0 || y[i] > high) high = y[i];
  }
  // a value's pixels on the y axis, which spans the values
  const double pixels = high > low ? kPlotHeight / (high - low) : 0.0;
  Py_ssize_t first = 0;  // the first point within a marker's width before point i
  for (Py_ssize_t i = 0; i < n; ++i) {
    const Py_ssize_t span = spans[static_cast<size_t>(i)];
    while (spans[static_cast<size_t>(first)] < span - kMarkerSpans) ++first;
    bool alone = true, neighbours = false;
    double top = 0, bottom = 0;
    for (Py_ssize_t j = first; j < n && spans[static_cast<size_t>(j)] <= span + kMarkerSpans; ++j) {
      if (j == i) continue;
      if (!neighbours || y[j] > top) top = y[j];
      if (!neighbours || y[j] < bottom) bottom = y[j];
      neighbours = true;
      const Py_ssize_t apart = spans[static_cast<size_t>(j)] - span;
      if (apart >= -kNearSpans && apart <= kNearSpans) alone = false;
    }
    seen[static_cast<size_t>(i)] = alone || (y[i] - top) * pixels >= 1.0 || (bottom - y[i]) * pixels >= 1.0;
  }
  return seen;
}

// The colour that the figure's template gives the trace at `index`: the line and its markers,
// two traces, are drawn in the colour that the line alone would have.
py::object trace_color(size_t index) {
  py::object templates = tbm::import_attr("plotly.io", "templates");
  py::object name = templates.attr("default");
  py::object colorway = name.is_none() ? py::object(py::none()) : templates[name].attr("layout").attr("colorway");
  if (colorway.is_none() || py::len(colorway) == 0) {
    // plotly.js's own colours, for a template that has none
    static const char* const kColorway[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                            "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};
    return py::str(kColorway[index % 10]);
  }
  return colorway[py::int_(index % py::len(colorway))];
}

// The positions where `keep` holds.
py::object kept_positions(const std::vector<bool>& keep) {
  std::vector<Py_ssize_t> kept;
  for (size_t i = 0; i < keep.size(); ++i) {
    if (keep[i]) kept.push_back(static_cast<Py_ssize_t>(i));
  }
  py::array_t<Py_ssize_t> positions(static_cast<Py_ssize_t>(kept.size()));
  std::copy(kept.begin(), kept.end(), positions.mutable_data());
  return positions;
}

// Appends the line through `ys` over the ascending times `xs`, named `name`, with a marker at
// each point where it can be seen; `keywords` go to the line's trace.
void add_line(py::list& traces, py::object xs, py::object ys, py::str name, py::dict keywords) {
  const std::vector<bool> seen = seen_markers(xs, ys);
  const auto shown = static_cast<size_t>(std::count(seen.begin(), seen.end(), true));
  py::dict marker("size"_a = kMarkerSize);
  if (shown == seen.size()) {
    traces.append(go("Scatter")(py::arg("x") = xs, py::arg("y") = ys, py::arg("mode") = "lines+markers",
                                py::arg("marker") = marker, py::arg("name") = name, **keywords));
    return;
  }
  if (shown == 0) {
    traces.append(go("Scatter")(py::arg("x") = xs, py::arg("y") = ys, py::arg("mode") = "lines",
                                py::arg("name") = name, **keywords));
    return;
  }
  py::object color = trace_color(py::len(traces));
  marker["color"] = color;
  traces.append(go("Scatter")(py::arg("x") = xs, py::arg("y") = ys, py::arg("mode") = "lines",
                              py::arg("line") = py::dict("color"_a = color), py::arg("legendgroup") = name,
                              py::arg("name") = name, **keywords));
  py::object dots = kept_positions(seen);
  traces.append(go("Scatter")(py::arg("x") = at_positions(xs, dots), py::arg("y") = at_positions(ys, dots),
                              py::arg("mode") = "markers", py::arg("marker") = marker, py::arg("legendgroup") = name,
                              py::arg("showlegend") = false, py::arg("hoverinfo") = "skip", py::arg("name") = name));
}

py::dict axis_titled(py::handle title) {
  py::dict axis;
  axis["title"] = py::dict("text"_a = tbm::to_str(title));
  return axis;
}

void univariate_init(py::object self, py::object df, py::object column, py::kwargs) {
  py::object series = df.attr("__getitem__")(column).attr("dropna")();
  py::list traces;
  traces.append(go("Histogram")(py::arg("x") = series, py::arg("name") = tbm::to_str(column),
                                py::arg("marker") = py::dict("color"_a = constant("COLOR_BLUE_LIGHT"))));
  py::dict layout;
  layout["xaxis"] = axis_titled(column);
  layout["yaxis"] = axis_titled(py::str("Count"));
  layout["bargap"] = 0.05;
  layout["height"] = 400;
  self.attr("figure") = figure(traces, layout);
  self.attr("set_content")(self.attr("figure"));
}

// Several rows at one time (five products a month): one point per time, the mean of its rows,
// over a band from their smallest to their largest value; a line through the rows in their
// order would jump between the rows of one time.
void add_spread_traces(py::list& traces, py::object xs, py::object ys, py::object y) {
  py::list functions;
  for (const char* fn : {"mean", "min", "max", "count"}) functions.append(fn);
  py::object stats = ys.attr("groupby")(xs, py::arg("sort") = true).attr("agg")(functions);
  py::object times = stats.attr("index");
  py::object kept = drawing_points(times, {stats["min"], stats["max"], stats["mean"]});
  if (!kept.is_none()) {
    stats = at_positions(stats, kept);
    times = stats.attr("index");
  }
  py::object none_line = py::dict("width"_a = 0);
  traces.append(go("Scatter")(py::arg("x") = times, py::arg("y") = stats["min"], py::arg("mode") = "lines",
                              py::arg("line") = none_line, py::arg("showlegend") = false, py::arg("hoverinfo") = "skip",
                              py::arg("name") = "min"));
  traces.append(go("Scatter")(py::arg("x") = times, py::arg("y") = stats["max"], py::arg("mode") = "lines",
                              py::arg("line") = none_line, py::arg("fill") = "tonexty",
                              py::arg("fillcolor") = kSpreadFill, py::arg("hoverinfo") = "skip",
                              py::arg("name") = "min to max of the rows"));
  py::dict hover;
  hover["customdata"] = stats["count"];
  hover["hovertemplate"] = "%{x}<br>mean %{y}<br>rows: %{customdata}<extra></extra>";
  add_line(traces, times, stats["mean"], py::str("mean of " + tbm::to_str(y) + " per time"), hover);
}

// ---- the automatic bins of a date histogram, as plotly picks them -----------------------------

constexpr double kSecond = 1000.0, kMinute = 60 * kSecond, kHour = 60 * kMinute, kDay = 24 * kHour;
constexpr double kAverageYear = 365.25 * kDay, kAverageMonth = kAverageYear / 12;
constexpr double kTick0 = 946684800000.0;        // 2000-01-01, where the date axis' ticks start
constexpr double kSundayTick0 = 946771200000.0;  // 2000-01-02, a Sunday: ticks of days and weeks

struct TimeBins {
  double start = 0, size = 0;
  Py_ssize_t count = 0;
};

// The first of `steps` above x (a step equal to x is passed over), else the last one.
double step_above(double x, std::initializer_list<double> steps) {
  for (double step : steps) {
    if (step > x) return step;
  }
  return *(steps.end() - 1);
}

// The last of `steps` at most x, else the first one.
double step_below(double x, std::initializer_list<double> steps) {
  double found = *steps.begin();
  for (double step : steps) {
    if (step <= x) found = step;
  }
  return found;
}

double step_of(double rough, double unit, std::initializer_list<double> steps) {
  return unit * step_above(rough / unit, steps);
}

// The bins of the times `ms` (milliseconds of their wall times, in the order the page would
// get them); none where they are months or years, or nothing is to bin.
bool automatic_bins(const std::vector<double>& ms, TimeBins& bins) {
  const size_t n = ms.size();
  if (n < 2) return false;
  std::vector<double> sorted(ms);
  std::sort(sorted.begin(), sorted.end());
  const double low = sorted.front(), high = sorted.back();
  // the smallest gap between distinct times, the smallest step the bins may have
  double min_gap = (high - low) != 0 ? high - low : 1.0;
  const double tolerance = min_gap / static_cast<double>(n - 1) / 10000.0;
  double previous = sorted.front();
  for (size_t i = 1; i < n; ++i) {
    if (sorted[i] - previous > tolerance) {
      min_gap = std::min(min_gap, sorted[i] - previous);
      previous = sorted[i];
    }
  }
  const double magnitude = std::pow(10.0, std::floor(std::log(min_gap) / std::log(10.0)));
  const double min_size = magnitude * step_below(min_gap / magnitude, {0.9, 1.9, 4.9, 9.9});
  double sum = 0;
  for (double v : ms) sum += v;
  const double mean = sum / static_cast<double>(n);
  double squares = 0;
  for (double v : ms) squares += (v - mean) * (v - mean);
  const double spread = std::sqrt(squares / static_cast<double>(n));
  const double rough = std::max(min_size, 2 * spread / std::pow(static_cast<double>(n), 0.4));
  if (!std::isfinite(rough) || rough <= 0) return false;
  double size = 0, tick0 = kTick0;
  if (2 * rough > kAverageMonth) return false;
  if (2 * rough > kDay) {
    size = step_of(rough, kDay, {1, 2, 3, 7, 14});
    tick0 = kSundayTick0;
  } else if (2 * rough > kHour) {
    size = step_of(rough, kHour, {1, 2, 3, 6, 12});
  } else if (2 * rough > kMinute) {
    size = step_of(rough, kMinute, {1, 2, 5, 10, 15, 30});
  } else if (2 * rough > kSecond) {
    size = step_of(rough, kSecond, {1, 2, 5, 10, 15, 30});
  } else {
    size = step_of(rough, std::pow(10.0, std::floor(std::log(rough) / std::log(10.0))), {2, 5, 10});
  }
  if (!(size > 0)) return false;
  // the first tick at or above the earliest time, and the bin edge one step below it
  const double first_tick = std::ceil((low - (high - low) * 1e-5 - tick0) / size) * size + tick0;
  double start = first_tick - size;
  // times on the edges and none in the middles of the bins: the edges move by half a bin
  auto near_edge = [&](double v) { return std::fmod(1 + (v - start) * 100 / size, 100.0) < 2; };
  size_t on_edges = 0, in_middles = 0;
  for (double v : ms) {
    if (near_edge(v)) ++on_edges;
    if (near_edge(v + size / 2)) ++in_middles;
  }
  const double rows = static_cast<double>(n);
  if (in_middles < rows * 0.1 && (on_edges > rows * 0.3 || near_edge(low) || near_edge(high))) {
    start += (start + size / 2 < low) ? size / 2 : -size / 2;
  }
  bins.start = start;
  bins.size = size;
  bins.count = 1 + static_cast<Py_ssize_t>(std::floor((high - start) / size));
  return true;
}

// The wall times of a datetime series (as plotly draws them) in milliseconds.
Doubles wall_milliseconds(py::object times) {
  py::object wall = times;
  if (!times.attr("dt").attr("tz").is_none()) wall = times.attr("dt").attr("tz_localize")(py::none());
  py::object micro = wall.attr("to_numpy")().attr("astype")("datetime64[us]").attr("astype")("int64");
  return Doubles::ensure(micro.attr("__truediv__")(1000.0));
}

py::object wall_time(double ms) {
  return tbm::import_attr("pandas", "Timestamp")(static_cast<std::int64_t>(std::llround(ms * 1000.0)),
                                                 py::arg("unit") = "us");
}

// The stacked histograms of the rows at `times` (one series per value of `names`) as counted
// bins (see the top of the file); None where the rows go to the page as they are.
py::object counted_histograms(const std::vector<py::object>& times, py::list names) {
  Py_ssize_t total = 0;
  for (const auto& t : times) total += py::len(t);
  if (total <= 4 * kSpans) return py::none();
  std::vector<Doubles> ms;
  std::vector<double> all;
  all.reserve(static_cast<size_t>(total));
  for (const auto& t : times) {
    ms.push_back(wall_milliseconds(t));
    const double* v = ms.back().data();
    all.insert(all.end(), v, v + ms.back().size());
  }
  TimeBins bins;
  bool binned = false;
  {
    py::gil_scoped_release release;
    binned = automatic_bins(all, bins);
  }
  if (!binned) return py::none();
  py::dict xbins;
  xbins["start"] = wall_time(bins.start);
  xbins["end"] = wall_time(bins.start + static_cast<double>(bins.count) * bins.size);
  xbins["size"] = bins.size;
  py::list traces;
  for (size_t k = 0; k < times.size(); ++k) {
    const double* v = ms[k].data();
    const Py_ssize_t n = ms[k].size();
    std::vector<Py_ssize_t> order(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    std::vector<Py_ssize_t> kept;
    std::vector<std::int64_t> counts;
    {
      py::gil_scoped_release release;
      std::stable_sort(order.begin(), order.end(), [v](Py_ssize_t a, Py_ssize_t b) { return v[a] < v[b]; });
      size_t i = 0;
      while (i < order.size()) {
        const double bin = std::floor((v[order[i]] - bins.start) / bins.size);
        size_t end = i + 1;
        while (end < order.size() && std::floor((v[order[end]] - bins.start) / bins.size) == bin) ++end;
        kept.push_back(order[i]);
        counts.push_back(static_cast<std::int64_t>(end - i));
        if (v[order[end - 1]] != v[order[i]]) {
          kept.push_back(order[end - 1]);
          counts.push_back(0);
        }
        i = end;
      }
    }
    py::array_t<Py_ssize_t> positions(static_cast<Py_ssize_t>(kept.size()));
    std::copy(kept.begin(), kept.end(), positions.mutable_data());
    py::array_t<std::int64_t> ys(static_cast<Py_ssize_t>(counts.size()));
    std::copy(counts.begin(), counts.end(), ys.mutable_data());
    traces.append(go("Histogram")(py::arg("x") = at_positions(times[k], positions), py::arg("y") = ys,
                                  py::arg("histfunc") = "sum", py::arg("xbins") = xbins,
                                  py::arg("name") = py::str(names[k])));
  }
  return traces;
}

void bivariate_init(py::object self, py::object df, py::object x, py::object y, py::kwargs) {
  py::module_ pd = tbm::import_module("pandas");
  py::object xs = df.attr("__getitem__")(x);
  py::object ys = df.attr("__getitem__")(y);
  py::object mask = xs.attr("notna")().attr("__and__")(ys.attr("notna")());
  xs = xs.attr("__getitem__")(mask);
  ys = ys.attr("__getitem__")(mask);
  py::list traces;
  py::dict layout;
  layout["xaxis"] = axis_titled(x);
  layout["height"] = kChartHeight;
  py::object types = tbm::import_module("pandas.api.types");
  bool numeric = tbm::truthy(types.attr("is_numeric_dtype")(ys)) && !tbm::truthy(types.attr("is_bool_dtype")(ys));
  if ((numeric || tbm::truthy(types.attr("is_datetime64_any_dtype")(ys))) &&
      tbm::truthy(xs.attr("duplicated")().attr("any")())) {
    add_spread_traces(traces, xs, ys, y);
    layout["yaxis"] = axis_titled(y);
  } else if (numeric || tbm::truthy(types.attr("is_datetime64_any_dtype")(ys))) {
    py::object order = xs.attr("argsort")(py::arg("kind") = "stable");
    py::object x_sorted = xs.attr("iloc").attr("__getitem__")(order);
    py::object y_sorted = ys.attr("iloc").attr("__getitem__")(order);
    py::object kept = drawing_points(x_sorted, {y_sorted});
    x_sorted = at_positions(x_sorted, kept);
    y_sorted = at_positions(y_sorted, kept);
    add_line(traces, x_sorted, y_sorted, py::str(tbm::to_str(y)), py::dict());
    // one line, also where its markers are a trace of their own: no legend
    layout["showlegend"] = false;
    layout["yaxis"] = axis_titled(y);
  } else {
    py::object breakpoint = constant("CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT");
    py::list top = tbm::builtin("list")(ys.attr("value_counts")().attr("index"));
    long keep = std::min<long>(static_cast<long>(py::len(top)), breakpoint.cast<long>());
    std::vector<py::object> times;
    for (long i = 0; i < keep; ++i) times.push_back(xs.attr("__getitem__")(ys.attr("__eq__")(top[i])));
    py::object counted = counted_histograms(times, top);
    if (!counted.is_none()) {
      traces = counted.cast<py::list>();
    } else {
      for (long i = 0; i < keep; ++i) {
        traces.append(go("Histogram")(py::arg("x") = times[static_cast<size_t>(i)], py::arg("name") = py::str(top[i])));
      }
    }
    layout["barmode"] = "stack";
    layout["yaxis"] = axis_titled(py::str("Count"));
    layout["legend"] = py::dict("title"_a = py::dict("text"_a = tbm::to_str(y)));
  }
  (void)pd;
  self.attr("figure") = figure(traces, layout);
  self.attr("set_content")(self.attr("figure"));
}

}  // namespace

PYBIND11_MODULE(time_chart, m) {
  m.doc() = "Time charts of tabloom's exploration views.";
  py::object embeddable = tbm::import_attr("tabloom.datascope.base", "Embeddable");
  tbm::PyClass("UnivariateTimeChart", {embeddable})
      .doc("The rows of a datetime column over time (a histogram of its values).")
      .def("init_embeddable", &univariate_init, py::arg("df"), py::arg("column"))
      .build(m);
  tbm::PyClass("BivariateTimeChart", {embeddable})
      .doc("Column y over the datetime column x: a numeric y as a line in time order, any other y as "
           "the rows of its most common values over time.")
      .def("init_embeddable", &bivariate_init, py::arg("df"), py::arg("x"), py::arg("y"))
      .build(m);
  (void)kMod;
}
