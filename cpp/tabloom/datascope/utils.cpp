// Helpers of the exploration plots: binning of numeric columns (counted in C++ on the
// columns' buffers), heatmap matrices and hover texts, marginal bar traces and layouts, bin
// sliders, value counts and links.
#include "tbm/tbm.h"

#include <cmath>
#include <vector>

namespace {

constexpr const char* kConstants = "tabloom.datascope.constants";

py::module_ np() { return tbm::import_module("numpy"); }
py::object constant(const char* name) { return tbm::import_attr(kConstants, name); }

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

Doubles as_doubles(py::handle series) {
  return Doubles::ensure(np().attr("asarray")(series, py::arg("dtype") = "float64"));
}

// Edges of n equal-width bins over the finite values (n + 1 edges). A column of one value
// gets bins around it, as numpy does.
std::vector<double> edges_of(const Doubles& values, long n) {
  if (n < 1) n = 1;
  const double* v = values.data();
  py::ssize_t size = values.size();
  double lo = INFINITY, hi = -INFINITY;
  {
    py::gil_scoped_release release;
    for (py::ssize_t i = 0; i < size; ++i) {
      if (!std::isfinite(v[i])) continue;
      if (v[i] < lo) lo = v[i];
      if (v[i] > hi) hi = v[i];
    }
  }
  if (lo > hi) {
    lo = 0;
    hi = 1;
  } else if (lo == hi) {
    lo -= 0.5;
    hi += 0.5;
  }
  std::vector<double> edges(n + 1);
  for (long i = 0; i <= n; ++i) edges[i] = lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(n);
  edges[n] = hi;
  return edges;
}

// The bin of a value as numpy.histogram places it (the last bin holds its right edge), or -1.
inline long bin_of(double value, const std::vector<double>& edges) {
  long n = static_cast<long>(edges.size()) - 1;
  if (!std::isfinite(value) || value < edges[0] || value > edges[n]) return -1;
  if (value == edges[n]) return n - 1;
  long b = static_cast<long>((value - edges[0]) / (edges[n] - edges[0]) * n);
  if (b >= n) b = n - 1;
  if (b < 0) b = 0;
  // floating point may put a value next to an edge into the neighbouring bin
  while (b > 0 && value < edges[b]) --b;
  while (b < n - 1 && value >= edges[b + 1]) ++b;
  return b;
}

py::array_t<double> to_array(const std::vector<double>& v) {
  py::array_t<double> out(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), out.mutable_data());
  return out;
}

py::array_t<long long> counts_array(const std::vector<long long>& v) {
  py::array_t<long long> out(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), out.mutable_data());
  return out;
}

// rows x cols matrix; with `frequencies` each column is divided by its total (0 stays 0).
py::array_t<double> matrix_of(const std::vector<long long>& cells, long rows, long cols, bool frequencies) {
  py::array_t<double> out({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(cols)});
  double* o = out.mutable_data();
  std::vector<long long> totals(cols, 0);
  for (long r = 0; r < rows; ++r)
    for (long c = 0; c < cols; ++c) totals[c] += cells[r * cols + c];
  for (long r = 0; r < rows; ++r) {
    for (long c = 0; c < cols; ++c) {
      double value = static_cast<double>(cells[r * cols + c]);
      if (frequencies) value = totals[c] > 0 ? value / static_cast<double>(totals[c]) : 0.0;
      o[r * cols + c] = value;
    }
  }
  return out;
}

// Bins of the numeric column, counts per bin, categories in the order of their first row,
// counts per category, and per bin the share of each category (rows categories).
py::tuple compute_numeric_to_cat_heatmap_data(py::object df, py::object x, py::object y, long n_bins) {
  Doubles values = as_doubles(df.attr("__getitem__")(x));
  py::tuple factorized = tbm::import_attr("pandas", "factorize")(df.attr("__getitem__")(y));
  auto codes = py::array_t<long long, py::array::c_style | py::array::forcecast>::ensure(factorized[0]);
  py::object categories = factorized[1];
  long n_cats = static_cast<long>(py::len(categories));
  std::vector<double> edges = edges_of(values, n_bins);
  long n = static_cast<long>(edges.size()) - 1;
  std::vector<long long> bin_counts(n, 0), cat_counts(n_cats, 0), cells(n_cats * n, 0);
  {
    const double* v = values.data();
    const long long* k = codes.data();
    py::ssize_t size = std::min(values.size(), codes.size());
    py::gil_scoped_release release;
    for (py::ssize_t i = 0; i < size; ++i) {
      long b = bin_of(v[i], edges);
      long long c = k[i];
      if (b < 0 || c < 0) continue;
      ++bin_counts[b];
      ++cat_counts[c];
      ++cells[c * n + b];
    }
  }
  return py::make_tuple(to_array(edges), counts_array(bin_counts), tbm::builtin("list")(categories),
                        counts_array(cat_counts), matrix_of(cells, n_cats, n, true));
}

// x bins, x counts, y bins, y counts and the matrix (rows y bins): counts, or with
// `frequencies` the share of each y bin within each x bin.
py::tuple compute_numeric_to_numeric_heatmap_data(py::object df, py::object x, py::object y, py::object n_bins,
                                                  bool frequencies) {
  py::list bins = tbm::builtin("list")(n_bins);
  if (py::len(bins) != 2) tbm::raise_value_error("n_bins needs the two bin counts of x and y");
  Doubles xs = as_doubles(df.attr("__getitem__")(x));
  Doubles ys = as_doubles(df.attr("__getitem__")(y));
  std::vector<double> x_edges = edges_of(xs, bins[0].cast<long>());
  std::vector<double> y_edges = edges_of(ys, bins[1].cast<long>());
  long nx = static_cast<long>(x_edges.size()) - 1, ny = static_cast<long>(y_edges.size()) - 1;
  std::vector<long long> x_counts(nx, 0), y_counts(ny, 0), cells(ny * nx, 0);
  {
    const double* xv = xs.data();
    const double* yv = ys.data();
    py::ssize_t size = std::min(xs.size(), ys.size());
    py::gil_scoped_release release;
    for (py::ssize_t i = 0; i < size; ++i) {
      long bx = bin_of(xv[i], x_edges), by = bin_of(yv[i], y_edges);
      if (bx < 0 || by < 0) continue;
      ++x_counts[bx];
      ++y_counts[by];
      ++cells[by * nx + bx];
    }
  }
  py::object matrix = frequencies ? py::object(matrix_of(cells, ny, nx, true))
                                  : py::object(counts_array(cells).attr("reshape")(ny, nx));
  return py::make_tuple(to_array(x_edges), counts_array(x_counts), to_array(y_edges), counts_array(y_counts), matrix);
}

py::object get_lower_bounds_of_bins(py::object bins) {
  py::object edges = np().attr("asarray")(bins, py::arg("dtype") = "float64");
  return edges.attr("__getitem__")(py::slice(py::none(), py::int_(-1), py::none()));
}

std::string number_text(py::handle value) { return tbm::to_str(py::str("{:.4g}").attr("format")(value)); }

// The text of one coordinate: the interval [lower, upper) of numeric bins, or the category.
std::vector<std::string> coordinate_texts(py::object bins, py::ssize_t count) {
  py::list items = tbm::builtin("list")(bins);
  std::vector<std::string> texts;
  bool intervals = py::len(items) == static_cast<size_t>(count) + 1;
  for (py::ssize_t i = 0; i < count; ++i) {
    if (intervals) {
      texts.push_back("[" + number_text(items[i]) + ", " + number_text(items[i + 1]) + ")");
    } else {
      texts.push_back(tbm::html_escape(tbm::to_str(items[i])));
    }
  }
  return texts;
}

py::list heatmap_hovertext(py::object x_bins, py::object y_bins, py::object z, py::object x, py::object y,
                           py::object value_label) {
  py::object matrix = np().attr("asarray")(z);
  py::tuple shape = matrix.attr("shape");
  py::ssize_t rows = shape[0].cast<py::ssize_t>(), cols = shape[1].cast<py::ssize_t>();
  std::vector<std::string> xs = coordinate_texts(x_bins, cols), ys = coordinate_texts(y_bins, rows);
  std::string x_label = tbm::html_escape(tbm::to_str(x)), y_label = tbm::html_escape(tbm::to_str(y));
  std::string v_label = tbm::html_escape(tbm::to_str(value_label));
  py::list out;
  py::list values = matrix.attr("tolist")();
  for (py::ssize_t r = 0; r < rows; ++r) {
    py::list row;
    py::list row_values = values[r];
    for (py::ssize_t c = 0; c < cols; ++c) {
      row.append(x_label + ": " + xs[c] + "<br>" + y_label + ": " + ys[r] + "<br>" + v_label + ": " +
                 tbm::to_str(row_values[c]));
    }
    out.append(row);
  }
  return out;
}

py::object set_zero_to_nan(py::object matrix) {
  py::object m = np().attr("array")(matrix, py::arg("dtype") = "float64");
  py::object zeros = m.attr("__eq__")(0);
  m.attr("__setitem__")(zeros, np().attr("nan"));
  return m;
}

py::object create_marginal_density_bar_chart(py::object first, py::object second, const std::string& orientation,
                                             py::object label, py::object xaxis, py::object yaxis) {
  py::dict marker;
  marker["color"] = constant("MARGINAL_DENSITY_COLOR");
  return tbm::import_attr("plotly.graph_objects", "Bar")(
      py::arg("x") = first, py::arg("y") = second, py::arg("orientation") = orientation,
      py::arg("name") = tbm::to_str(label), py::arg("xaxis") = xaxis, py::arg("yaxis") = yaxis,
      py::arg("marker") = marker, py::arg("opacity") = constant("BAR_OPACITY"), py::arg("showlegend") = false);
}

py::dict axis(py::list domain, const char* anchor) {
  py::dict a;
  a["domain"] = domain;
  a["anchor"] = anchor;
  return a;
}

py::object create_numeric_heatmap_layout_with_marginal_densities(py::object x, py::object y) {
  py::list main = py::list(py::make_tuple(0.0, 0.8)), side = py::list(py::make_tuple(0.82, 1.0));
  py::dict kw;
  py::dict xaxis = axis(main, "y"), yaxis = axis(main, "x");
  xaxis["title"] = py::dict("text"_a = tbm::to_str(x));
  yaxis["title"] = py::dict("text"_a = tbm::to_str(y));
  kw["xaxis"] = xaxis;
  kw["yaxis"] = yaxis;
  py::dict xaxis2 = axis(main, "y2"), yaxis2 = axis(side, "x2");
  xaxis2["matches"] = "x";
  xaxis2["showticklabels"] = false;
  kw["xaxis2"] = xaxis2;
  kw["yaxis2"] = yaxis2;
  py::dict xaxis3 = axis(side, "y3"), yaxis3 = axis(main, "x3");
  yaxis3["matches"] = "y";
  yaxis3["showticklabels"] = false;
  kw["xaxis3"] = xaxis3;
  kw["yaxis3"] = yaxis3;
  kw["showlegend"] = false;
  kw["bargap"] = 0;
  kw["height"] = constant("MULTIPLOT_FIGURE_HEIGHT");
  py::dict background = constant("PLOTLY_BACKGROUND");
  for (auto item : background) {
    if (!kw.contains(item.first)) kw[item.first] = item.second;
  }
  return tbm::import_attr("plotly.graph_objects", "Layout")(**kw);
}

py::object create_bin_slider(py::object n_bins, py::object n_min_bins, py::object n_max_bins,
                             const std::string& orientation, py::object step, py::object description,
                             py::object readout, py::object readout_format) {
  return tbm::ipywidget("IntSlider")(py::arg("value") = n_bins, py::arg("min") = n_min_bins,
                                     py::arg("max") = n_max_bins, py::arg("step") = step,
                                     py::arg("description") = description, py::arg("orientation") = orientation,
                                     py::arg("readout") = readout, py::arg("readout_format") = readout_format);
}

// start, end and size of about n_bins plotly bins over the values of the series.
// The smallest and largest finite value and whether all finite values are whole numbers.
struct Range {
  double lo = INFINITY, hi = -INFINITY;
  bool whole = true;
};

Range range_of(const Doubles& values) {
  Range r;
  const double* v = values.data();
  py::ssize_t size = values.size();
  py::gil_scoped_release release;
  for (py::ssize_t i = 0; i < size; ++i) {
    if (!std::isfinite(v[i])) continue;
    if (v[i] < r.lo) r.lo = v[i];
    if (v[i] > r.hi) r.hi = v[i];
    if (r.whole && v[i] != std::floor(v[i])) r.whole = false;
  }
  return r;
}

// plotly counts a value v into the bin floor((v - start) / size) and makes bins from start
// until they reach the end, so a value on the last edge would be counted nowhere.
//  - Whole numbers spanning fewer steps than bins (0/1, the classes 1 to 3): one bin of width
//    1 centred on each whole number, so every value is counted under its own label.
//  - Otherwise n equal bins from the smallest value to the largest, and the end half a bin
//    beyond the largest value: plotly then adds one more bin, which holds the largest values.
//    Moving the edges instead would move the many values that lie exactly on inner edges
//    (whole numbers) into the neighbouring bins.
//  - A single value (or none) has the bins around it, which hold it.
py::dict get_bin_settings(py::object series, long n_bins) {
  Doubles values = as_doubles(series);
  long n = n_bins < 1 ? 1 : n_bins;
  Range r = range_of(values);
  py::dict settings;
  if (!(r.hi > r.lo)) {
    std::vector<double> edges = edges_of(values, n);
    settings["start"] = edges.front();
    settings["end"] = edges.back();
    settings["size"] = (edges.back() - edges.front()) / static_cast<double>(n);
    return settings;
  }
  if (r.whole && r.hi - r.lo < static_cast<double>(n)) {
    settings["start"] = r.lo - 0.5;
    settings["end"] = r.hi + 0.5;
    settings["size"] = 1.0;
    return settings;
  }
  double size = (r.hi - r.lo) / static_cast<double>(n);
  settings["start"] = r.lo;
  settings["end"] = r.hi + size / 2;
  settings["size"] = size;
  return settings;
}

void update_heatmap_figure_data(py::object trace, py::object x, py::object y, py::object z, py::object hovertext) {
  trace.attr("x") = x;
  trace.attr("y") = y;
  trace.attr("z") = z;
  trace.attr("hovertext") = hovertext;
}

void update_count_figure_data(py::object trace, py::object first, py::object second) {
  trace.attr("x") = first;
  trace.attr("y") = second;
}

py::object value_counts(py::object series) { return series.attr("value_counts")(); }

// An anchor opening the address in a new page; without an address the text alone.
py::str link_html(py::object url, py::object text) {
  std::string address = url.is_none() ? "" : tbm::to_str(url);
  std::string label = tbm::html_escape(tbm::to_str(text));
  if (address.empty()) return py::str(label);
  return py::str("<a href=\"" + tbm::html_escape(address) + "\" target=\"_blank\" rel=\"noopener noreferrer\">" +
                 label + "</a>");
}

py::object user_info_when_one_column_is_id(py::object id_col) {
  std::string name = tbm::html_escape(tbm::to_str(id_col));
  std::string text = "The column '" + name +
                     "' holds a different value in every row, like an ID. A plot of an ID column against "
                     "another column shows nothing meaningful, so here are the rows of both columns instead.";
  return tbm::import_attr("tabloom.helper", "notification")(text, py::arg("type") = "info");
}

}  // namespace

PYBIND11_MODULE(utils, m) {
  m.doc() = "Binning, heatmap and figure helpers of tabloom's exploration plots.";
  m.def("compute_numeric_to_cat_heatmap_data", &compute_numeric_to_cat_heatmap_data, py::arg("df"), py::arg("x"),
        py::arg("y"), py::arg("n_bins"),
        "(bin edges, count per bin, categories in row order, count per category, matrix of the share of "
        "each category in each bin; rows categories). Rows missing x or y count nowhere.");
  m.def("compute_numeric_to_numeric_heatmap_data", &compute_numeric_to_numeric_heatmap_data, py::arg("df"),
        py::arg("x"), py::arg("y"), py::arg("n_bins"), py::arg("frequencies") = true,
        "(x bin edges, x counts, y bin edges, y counts, matrix with rows y bins): integer counts, or "
        "with `frequencies` the share of each y bin within each x bin.");
  m.def("get_lower_bounds_of_bins", &get_lower_bounds_of_bins, py::arg("bins"),
        "The lower bound of each bin of the edges.");
  m.def("heatmap_hovertext", &heatmap_hovertext, py::arg("x_bins"), py::arg("y_bins"), py::arg("z"), py::arg("x"),
        py::arg("y"), py::arg("value_label"), "One hover text per tile of z (rows y).");
  m.def("set_zero_to_nan", &set_zero_to_nan, py::arg("matrix"), "The matrix as floats with every 0 missing.");
  m.def("create_marginal_density_bar_chart", &create_marginal_density_bar_chart, py::arg("x"), py::arg("y"),
        py::arg("orientation"), py::arg("name"), py::arg("xaxis"), py::arg("yaxis"),
        "A bar trace of marginal counts on the given axes.");
  m.def("create_numeric_heatmap_layout_with_marginal_densities",
        &create_numeric_heatmap_layout_with_marginal_densities, py::arg("x"), py::arg("y"),
        "A layout with the heatmap on x/y, upper bars on x2/y2 and right bars on x3/y3.");
  m.def("create_bin_slider", &create_bin_slider, py::arg("n_bins"), py::arg("n_min_bins"), py::arg("n_max_bins"),
        py::arg("orientation") = "horizontal", py::arg("step") = 1, py::arg("description") = "Bins",
        py::arg("readout") = true, py::arg("readout_format") = "d", "An integer slider of bin counts.");
  m.def("_get_bin_settings", &get_bin_settings, py::arg("series"), py::arg("n_bins"),
        "A plotly bins setting (start, end, size) of about n_bins bins over the series.");
  m.def("_update_heatmap_figure_data", &update_heatmap_figure_data, py::arg("trace"), py::arg("x"), py::arg("y"),
        py::arg("z"), py::arg("hovertext"));
  m.def("_update_count_figure_data", &update_count_figure_data, py::arg("trace"), py::arg("x"), py::arg("y"));
  m.def("value_counts", &value_counts, py::arg("series"), "Counts by distinct value, most frequent first.");
  m.def("link", &link_html, py::arg("url"), py::arg("text"),
        "The HTML of an anchor with the text; without an address, the text alone.");
  m.def("_user_info_when_one_column_is_id", &user_info_when_one_column_is_id, py::arg("id_col"),
        "A notice that an ID column has no meaningful pair plot.");
}
