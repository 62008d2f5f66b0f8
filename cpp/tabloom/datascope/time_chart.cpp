// Time charts as plotly figure widgets: the rows of a datetime column over time, and a column
// against a datetime column (a numeric one as a line in time order, or as the mean per time
// with its spread where several rows share a time; any other as the rows of its most common
// values over time). Both are embeddables of the exploration base layer.
#include "tbm/tbm.h"
#include "tbm/plotly_imports.h"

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
  py::object none_line = py::dict("width"_a = 0);
  traces.append(go("Scatter")(py::arg("x") = times, py::arg("y") = stats["min"], py::arg("mode") = "lines",
                              py::arg("line") = none_line, py::arg("showlegend") = false, py::arg("hoverinfo") = "skip",
                              py::arg("name") = "min"));
  traces.append(go("Scatter")(py::arg("x") = times, py::arg("y") = stats["max"], py::arg("mode") = "lines",
                              py::arg("line") = none_line, py::arg("fill") = "tonexty",
                              py::arg("fillcolor") = kSpreadFill, py::arg("hoverinfo") = "skip",
                              py::arg("name") = "min to max of the rows"));
  traces.append(go("Scatter")(py::arg("x") = times, py::arg("y") = stats["mean"], py::arg("mode") = "lines+markers",
                              py::arg("marker") = py::dict("size"_a = 4),
                              py::arg("customdata") = stats["count"],
                              py::arg("hovertemplate") = "%{x}<br>mean %{y}<br>rows: %{customdata}<extra></extra>",
                              py::arg("name") = "mean of " + tbm::to_str(y) + " per time"));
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
  layout["height"] = 400;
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
    traces.append(go("Scatter")(py::arg("x") = x_sorted, py::arg("y") = y_sorted, py::arg("mode") = "lines+markers",
                                  py::arg("marker") = py::dict("size"_a = 4), py::arg("name") = tbm::to_str(y)));
    layout["yaxis"] = axis_titled(y);
  } else {
    py::object breakpoint = constant("CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT");
    py::list top = tbm::builtin("list")(ys.attr("value_counts")().attr("index"));
    long keep = std::min<long>(static_cast<long>(py::len(top)), breakpoint.cast<long>());
    for (long i = 0; i < keep; ++i) {
      py::object rows = ys.attr("__eq__")(top[i]);
      traces.append(go("Histogram")(py::arg("x") = xs.attr("__getitem__")(rows), py::arg("name") = py::str(top[i])));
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
