// Plots of two categorical columns, as plotly figure widgets: the stacked bar chart of y over
// the values of x, the predictive power plots (how y is distributed within each value of x)
// and the mosaic plot of two two-valued columns. Rows missing either column count nowhere.
#include "tbm/tbm.h"
#include "tbm/plotly_imports.h"

#include <vector>

namespace {

// Turns two columns of a data frame into stacked plotly bars. Each plot first calls crosstab,
// which codes both columns with classes_of and counts the rows of every pair of classes, then
// builds one trace per class of y with one entry per class of x. The plots differ in what they
// derive from the counts: the counts themselves, percentages within x, or percentages on columns
// of varying width. bar_layout and titled_axis prepare the layout, and figure adds the background
// and creates the widget. No state is kept between calls.
constexpr const char* kConstants = "tabloom.datascope.constants";

py::object go(const char* name) { return tbm::import_attr("plotly.graph_objects", name); }
py::object constant(const char* name) { return tbm::import_attr(kConstants, name); }

// The classes of a column in sorted order, or in the order of their first row when they
// cannot be sorted, and the code of each row (-1 for a missing value).
std::pair<py::list, py::array_t<long long>> classes_of(py::object series) {
  py::object factorize = tbm::import_attr("pandas", "factorize");
  py::tuple result;
  try {
    result = factorize(series, py::arg("sort") = true);
  } catch (py::error_already_set& e) {
    // Only a TypeError, raised for values without a common order, leads to the unsorted second
    // try; any other Python error goes on to the caller.
    if (!e.matches(PyExc_TypeError)) throw;
    result = factorize(series, py::arg("sort") = false);
  }
  // The cast to contiguous long long lets crosstab walk the codes through a plain pointer,
  // whatever integer width pandas returned.
  auto codes = py::array_t<long long, py::array::c_style | py::array::forcecast>::ensure(result[0]);
  return {tbm::builtin("list")(result[1]), codes};
}

// The counts of rows per pair of classes. The lists and the counts share their order: x_classes[i]
// and y_classes[j] label at(i, j), so dropping or reordering a class means changing both.
struct Crosstab {
  py::list x_classes, y_classes;
  std::vector<long long> counts;  // x-major: counts[i * ny + j]
  long nx = 0, ny = 0;
  long long at(long i, long j) const { return counts[i * ny + j]; }
  long long x_total(long i) const {
    long long t = 0;
    for (long j = 0; j < ny; ++j) t += at(i, j);
    return t;
  }
};

Crosstab crosstab(py::object df, py::object x, py::object y) {
  auto xc = classes_of(df.attr("__getitem__")(x));
  auto yc = classes_of(df.attr("__getitem__")(y));
  Crosstab t;
  t.x_classes = xc.first;
  t.y_classes = yc.first;
  t.nx = static_cast<long>(py::len(t.x_classes));
  t.ny = static_cast<long>(py::len(t.y_classes));
  t.counts.assign(static_cast<size_t>(t.nx * t.ny), 0);
  const long long* a = xc.second.data();
  const long long* b = yc.second.data();
  py::ssize_t n = std::min(xc.second.size(), yc.second.size());
  {
    // The loop touches only raw pointers and a C++ vector, so it can run without the interpreter
    // lock; xc and yc keep the arrays behind the pointers alive. No Python object may be used
    // inside this block.
    py::gil_scoped_release release;
    for (py::ssize_t r = 0; r < n; ++r) {
      // A code of -1 marks a missing value and would index outside the row's place in the table.
      if (a[r] < 0 || b[r] < 0) continue;
      // With ny = 3, a row with x code 2 and y code 1 is counted at 2 * 3 + 1 = 7.
      ++t.counts[a[r] * t.ny + b[r]];
    }
  }
  // classes without a complete row are left out
  Crosstab kept;
  kept.ny = t.ny;
  // A class can lose all its rows to missing values in the other column: with x = a, b and y = 1,
  // missing, the class b has no complete row and is dropped.
  std::vector<long> x_keep, y_keep;
  for (long i = 0; i < t.nx; ++i)
    if (t.x_total(i) > 0) x_keep.push_back(i);
  for (long j = 0; j < t.ny; ++j) {
    long long total = 0;
    for (long i = 0; i < t.nx; ++i) total += t.at(i, j);
    if (total > 0) y_keep.push_back(j);
  }
  kept.nx = static_cast<long>(x_keep.size());
  kept.ny = static_cast<long>(y_keep.size());
  for (long i : x_keep) kept.x_classes.append(t.x_classes[i]);
  for (long j : y_keep) kept.y_classes.append(t.y_classes[j]);
  // Pushing x in the outer and y in the inner loop gives the x-major layout that at() reads with
  // the reduced ny.
  for (long i : x_keep)
    for (long j : y_keep) kept.counts.push_back(t.at(i, j));
  return kept;
}

py::list texts(const py::list& values) {
  py::list out;
  for (auto v : values) out.append(py::str(v));
  return out;
}

py::object figure(py::list traces, py::dict layout) {
  py::dict background = constant("PLOTLY_BACKGROUND");
  for (auto item : background) {
    // Keys already in the layout win over the background. The dict is shared with the caller, so
    // the additions show there too.
    if (!layout.contains(item.first)) layout[item.first] = item.second;
  }
  py::object fig = tbm::figure_widget()(py::arg("data") = traces, py::arg("layout") = layout);
  return fig;
}

py::dict titled_axis(py::object title, bool category) {
  py::dict axis;
  axis["title"] = py::dict("text"_a = tbm::to_str(title));
  // Without this type plotly may read texts such as "1", "2" and "10" as numbers and space them by
  // value instead of evenly.
  if (category) axis["type"] = "category";
  return axis;
}

py::dict bar_layout(py::object x, py::object y, const char* y_title) {
  py::dict layout;
  layout["barmode"] = "stack";
  layout["xaxis"] = titled_axis(x, true);
  layout["yaxis"] = titled_axis(py::str(y_title), false);
  layout["legend"] = py::dict("title"_a = py::dict("text"_a = tbm::to_str(y)));
  layout["height"] = 450;
  return layout;
}

// Counts of y over the values of x, sorted by x, one stacked trace per value of y.
py::object stacked_bar_chart_sorted_by_x(py::object df, py::object x, py::object y, py::kwargs) {
  Crosstab t = crosstab(df, x, y);
  py::list traces, x_texts = texts(t.x_classes);
  for (long j = 0; j < t.ny; ++j) {
    py::list counts;
    // Pairs without rows are appended as 0, so every trace has as many entries as x_texts.
    for (long i = 0; i < t.nx; ++i) counts.append(t.at(i, j));
    traces.append(go("Bar")(py::arg("x") = x_texts, py::arg("y") = counts,
                            py::arg("name") = py::str(t.y_classes[j])));
  }
  return figure(traces, bar_layout(x, y, "Count"));
}

// The share of each value of y within each value of x, in percent.
py::object share_plot(py::object df, py::object x, py::object y) {
  Crosstab t = crosstab(df, x, y);
  py::list traces, x_texts = texts(t.x_classes);
  for (long j = 0; j < t.ny; ++j) {
    py::list shares, counts;
    for (long i = 0; i < t.nx; ++i) {
      long long total = t.x_total(i);
      // The shares of one x value add up to 100 over all traces: counts of 3 and 1 give 75 and 25.
      // The classes crosstab returns have at least one row each, so the zero branch is only a
      // guard for the division.
      shares.append(total > 0 ? 100.0 * static_cast<double>(t.at(i, j)) / static_cast<double>(total) : 0.0);
      counts.append(t.at(i, j));
    }
    // The bar's height is the share, so the row count travels as customdata for the hover label.
    traces.append(go("Bar")(py::arg("x") = x_texts, py::arg("y") = shares, py::arg("customdata") = counts,
                            py::arg("name") = py::str(t.y_classes[j]),
                            py::arg("hovertemplate") = "%{y:.1f}% (%{customdata} rows)"));
  }
  py::dict layout = bar_layout(x, y, "(share in %)");
  // This changes the nested axis dict in place, keeping the title set by bar_layout.
  layout["yaxis"].attr("__setitem__")("range", py::make_tuple(0, 100));
  return figure(traces, layout);
}

// These three entry points draw the same plot; the numbers of classes in their names are not
// checked.
py::object cat10_to_cat10_ppplot(py::object df, py::object x, py::object y, py::kwargs) { return share_plot(df, x, y); }
py::object cat10_to_cat2_ppplot(py::object df, py::object x, py::object y, py::kwargs) { return share_plot(df, x, y); }
py::object cat2_to_cat10_ppplot(py::object df, py::object x, py::object y, py::kwargs) { return share_plot(df, x, y); }

// Columns as wide as the share of each value of x, split by the share of each value of y.
py::object mosaic_plot(py::object df, py::object x, py::object y, py::kwargs) {
  Crosstab t = crosstab(df, x, y);
  long long all = 0;
  for (long i = 0; i < t.nx; ++i) all += t.x_total(i);
  std::vector<double> widths, centers;
  double left = 0;
  for (long i = 0; i < t.nx; ++i) {
    double w = all > 0 ? 100.0 * static_cast<double>(t.x_total(i)) / static_cast<double>(all) : 0.0;
    widths.push_back(w);
    // Plotly places a bar by its centre, so each column's centre is the sum of the widths before
    // it plus half its own. Widths of 60 and 40 give centres 30 and 80, and the columns meet at
    // 60.
    centers.push_back(left + w / 2);
    left += w;
  }
  py::list traces, x_texts = texts(t.x_classes);
  for (long j = 0; j < t.ny; ++j) {
    py::list xs, ys, ws, counts;
    for (long i = 0; i < t.nx; ++i) {
      long long total = t.x_total(i);
      xs.append(centers[i]);
      ws.append(widths[i]);
      ys.append(total > 0 ? 100.0 * static_cast<double>(t.at(i, j)) / static_cast<double>(total) : 0.0);
      counts.append(t.at(i, j));
    }
    // The columns touch each other, so the white line is what separates neighbouring tiles.
    traces.append(go("Bar")(py::arg("x") = xs, py::arg("y") = ys, py::arg("width") = ws,
                            py::arg("customdata") = counts, py::arg("name") = py::str(t.y_classes[j]),
                            py::arg("marker") = py::dict("line"_a = py::dict("color"_a = "white", "width"_a = 1)),
                            py::arg("hovertemplate") = "%{y:.1f}% (%{customdata} rows)"));
  }
  py::dict layout = bar_layout(x, y, "(share in %)");
  // The centres are numbers on a 0 to 100 scale, so the category axis from bar_layout is replaced
  // by a numeric one; the ticks at the centres then carry the class names.
  py::dict xaxis = titled_axis(x, false);
  py::list ticks;
  for (double c : centers) ticks.append(c);
  xaxis["tickvals"] = ticks;
  xaxis["ticktext"] = x_texts;
  xaxis["range"] = py::make_tuple(0, 100);
  layout["xaxis"] = xaxis;
  layout["yaxis"].attr("__setitem__")("range", py::make_tuple(0, 100));
  layout["bargap"] = 0;
  return figure(traces, layout);
}

}  // namespace

PYBIND11_MODULE(plots, m) {
  m.doc() = "Plots of two categorical columns as plotly figure widgets.";
  m.def("stacked_bar_chart_sorted_by_x", &stacked_bar_chart_sorted_by_x, py::arg("df"), py::arg("x"), py::arg("y"),
        "Counts of y over the values of x (sorted), one stacked bar trace per value of y.");
  m.def("cat10_to_cat10_ppplot", &cat10_to_cat10_ppplot, py::arg("df"), py::arg("x"), py::arg("y"),
        "The share of each value of y within each value of x.");
  m.def("cat10_to_cat2_ppplot", &cat10_to_cat2_ppplot, py::arg("df"), py::arg("x"), py::arg("y"),
        "The share of each of the two values of y within each value of x.");
  m.def("cat2_to_cat10_ppplot", &cat2_to_cat10_ppplot, py::arg("df"), py::arg("x"), py::arg("y"),
        "The share of each value of y within each of the two values of x.");
  m.def("mosaic_plot", &mosaic_plot, py::arg("df"), py::arg("x"), py::arg("y"),
        "A mosaic of two two-valued columns: column widths by x, heights by y within x.");
}
