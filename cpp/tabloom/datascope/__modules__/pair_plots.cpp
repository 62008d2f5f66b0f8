// The pair plots: a numeric column against a categorical one (heatmap of column frequencies,
// box and violin plots, class-share, stacked and overlaid histograms, back-to-back histograms)
// and against another numeric one (count and frequency heatmaps with marginal bars, scatter).
//
// Every plot works on the rows that have both values. The interactive ones keep what their
// sliders need in a state dictionary that functools.partial hands to the slider observers, so
// that a closed plot frees its sliders and its copy of the two columns (the garbage collector
// sees every reference, also where two sliders reach each other through it). Nothing but the
// figure's own data hangs on a figure: figure widgets may outlive their plot.
//
// Helpers and constants are looked up in the module namespace at each call, so a replaced
// binding takes effect at once.
#include "registry.h"
#include "tbm/plotly_imports.h"

#include <string>

namespace {

using tbm_explore::ns;

// Returns the Python class itself, which the callers then call with keywords. Plotly checks those
// keywords when the object is built, so a misspelt one fails at the plot's call.
py::object go(const char* name) { return ns("go").attr(name); }
py::object widget(const char* name) { return ns("widgets").attr(name); }

// Column labels and class values may be numbers, booleans or dates, while plotly expects strings
// for names and titles. Everything shown as a name or title therefore passes through here or
// to_str.
py::str text(py::handle value) { return py::str(value); }
py::dict titled(py::handle title) { return py::dict("text"_a = text(title)); }

// Plain df[label], with the label handed on as the Python object it is. A list of labels gives a
// frame, a single label a series.
py::object column(py::handle df, py::handle label) { return df.attr("__getitem__")(label); }

// The two columns, in this order, without every row that lacks either value.
py::object complete_rows(py::handle df, py::handle a, py::handle b) {
  py::list labels;
  labels.append(a);
  labels.append(b);
  // dropna returns a new frame and keeps the index labels of the remaining rows. Two series taken
  // from one result therefore line up, and a mask built from one can select from the other.
  return column(df, labels).attr("dropna")();
}

// Makes a fresh Python list from an iterable, so it can be measured, indexed and changed without
// touching the source.
py::list list_of(py::handle values) { return tbm::builtin("list")(values); }

// A pair of fractions for an axis domain. In this file the main plot usually ends at 0.7 and the
// marginal one starts at 0.73, which leaves a gap of 0.03 between them.
py::list span(double from, double to) {
  py::list out;
  out.append(from);
  out.append(to);
  return out;
}

// The entries of PLOTLY_BACKGROUND added to the keywords of a layout; a key the plot sets
// itself is refused as a repeated keyword would be.
py::dict with_background(py::dict keywords, const char* callee) {
  // Changes the given dictionary in place and returns it, so pass one that is not needed unchanged
  // afterwards. callee serves the error text alone.
  py::dict background = ns("PLOTLY_BACKGROUND");
  for (auto item : background) {
    if (keywords.contains(item.first)) {
      tbm::raise_type_error(std::string(callee) + " got multiple values for keyword argument '" +
                            tbm::to_str(item.first) + "'");
    }
    keywords[item.first] = item.second;
  }
  return keywords;
}

py::object layout(py::dict keywords) { return go("Layout")(**with_background(keywords, "Layout()")); }

// The order of data becomes the order of fig.data. The plots rely on it when they fetch their
// traces by position for the sliders.
py::object figure_widget(py::list data, py::object layout_object) {
  return tbm::figure_widget()(py::arg("data") = data, py::arg("layout") = layout_object);
}

// A new dictionary at each call, so traces do not share one and the colour is read afresh.
py::dict marginal_marker() { return py::dict("color"_a = ns("MARGINAL_DENSITY_COLOR")); }

// The five values of a compute function; any other number fails as unpacking does.
py::list five_values(py::object result) {
  // Going through list accepts a tuple or another iterable. The order carries the meaning: both
  // heatmaps read x bins, x counts, y values, y counts and matrix by position.
  py::list values = list_of(result);
  size_t n = py::len(values);
  if (n < 5) {
    tbm::raise_value_error("not enough values to unpack (expected 5, got " + std::to_string(n) + ")");
  }
  if (n > 5) tbm::raise_value_error("too many values to unpack (expected 5)");
  return values;
}

// The distinct values sorted ascending; values that cannot be sorted keep the order of their
// first appearance.
py::list classes_of(py::object distinct) {
  // A column mixing 1 and "a" makes sorted raise a TypeError, and the plot is still drawn in order
  // of appearance. Errors that do not count as ordinary exceptions are passed on, not swallowed.
  try {
    return tbm::builtin("sorted")(distinct);
  } catch (py::error_already_set& e) {
    if (!tbm_explore::is_ordinary_exception(e)) throw;
    return list_of(distinct);
  }
}

// unique lists values in order of appearance, which is what classes_of falls back to when sorting
// fails.
py::list distinct_classes(py::handle series) { return classes_of(series.attr("unique")()); }

// The groups of a column as a figure draws them on an axis of categories: durations as their
// text ("5 days 07:05:04"), which the figure can write where it cannot write a duration.
py::object as_categories(py::object series) {
  // Kind "m" is numpy's code for a duration. Other columns are returned as they are, not copied.
  if (tbm::to_str(series.attr("dtype").attr("kind")) == "m") return series.attr("astype")("str");
  return series;
}

// Restricted to the value trait, so changes of a slider's range or style do not redraw a plot.
void observe_value(py::object slider, py::object callback) {
  slider.attr("observe")(callback, py::arg("names") = "value");
}

// A slider callback: fn(state, change), named as its plot calls it.
py::object slider_callback(void (*fn)(py::dict, py::object), const char* name, py::dict state) {
  // The state is bound as first argument and the slider's change arrives as second. The partial
  // holds the dictionary itself, so entries added after this call are visible to the callback.
  return tbm::partial(py::cpp_function(fn, py::name(name), py::arg("state"), py::arg("change")), state);
}

// Runs body inside one batch_update of the figure widget.
template <class Body>
void in_batch_update(py::object fig, Body&& body) {
  // Written out by hand because C++ has no with statement. The assignments made in body reach the
  // browser as one update, so heatmap and marginal bars change together.
  py::object manager = fig.attr("batch_update")();
  manager.attr("__enter__")();
  try {
    body();
  } catch (py::error_already_set& e) {
    // The manager must be left on an error too, or the figure would stay in batch mode. It is told
    // the error, which is then rethrown to the caller.
    manager.attr("__exit__")(e.type(), e.value(), e.trace());
    throw;
  }
  manager.attr("__exit__")(py::none(), py::none(), py::none());
}

// ---- numeric to category heatmap -----------------------------------------------------------

struct CatHeatmap {
  // What one bin count yields for the numeric-to-category figure. The first four members are
  // filled by position from the compute function, so their order must match its result. The last
  // three are derived from them and from the matrix.
  py::object x_bins, x_counts, y_categories, y_counts, x_heatmap, z_heatmap, hovertext;
};

// Used for the first drawing and for each slider move, so both follow the same steps. It reads the
// frame, labels and rounding from state, which must therefore be filled before the first call.
CatHeatmap cat_heatmap(py::dict state, py::object n_bins) {
  py::list values =
      five_values(ns("compute_numeric_to_cat_heatmap_data")(state["df_notnull"], state["x"], state["y"], n_bins));
  // Four initialisers for seven members: the remaining three hold no object until the lines below
  // assign them. The fifth value, the matrix, is stored in rounded form only.
  CatHeatmap h{values[0], values[1], values[2], values[3]};
  // The figure places a tile column at the lower bound of its bin. The hover text gets the full
  // bins instead, so that it can name the range.
  h.x_heatmap = ns("get_lower_bounds_of_bins")(h.x_bins);
  // Rounded before the hover text is made, so the text and the tile show the same number: a share
  // of 0.3333 becomes 0.33 in both.
  h.z_heatmap = ns("np").attr("round")(values[4], state["ROUND_DIGITS"]);
  h.hovertext = ns("heatmap_hovertext")(h.x_bins, h.y_categories, h.z_heatmap, state["x"], state["y"],
                                         state["Z_HOVER_LABEL"]);
  return h;
}

// Redraws what depends on the bins of x, the tiles and the bars above them. The categories and
// their counts to the right stay as first drawn, so state holds no reference to that trace.
void cat10_set_bin_size(py::dict state, py::object change) {
  CatHeatmap h = cat_heatmap(state, change["new"]);
  py::object heatmap = state["heatmap_data"], top = state["top_counts_data"];
  heatmap.attr("x") = h.x_heatmap;
  heatmap.attr("z") = h.z_heatmap;
  heatmap.attr("hovertext") = h.hovertext;
  top.attr("x") = h.x_heatmap;
  top.attr("y") = h.x_counts;
}

py::object numeric_to_cat10_ppplot(py::object df, py::object x, py::object y, py::kwargs) {
  // The dictionary is filled in two steps: the entries cat_heatmap needs come before the first
  // computation, the traces after the figure exists.
  py::dict state;
  state["ROUND_DIGITS"] = 2;
  state["Z_HOVER_LABEL"] = "Col. Freq.";
  state["x"] = x;
  state["y"] = y;
  state["df_notnull"] = complete_rows(df, x, y);
  // The first drawing uses DEFAULT_N_BINS, while the slider below starts at a literal 10. Whoever
  // changes one has to look at the other if slider and figure are to agree.
  CatHeatmap h = cat_heatmap(state, ns("DEFAULT_N_BINS"));
  py::object padding = ns("HEATMAP_TILE_PADDING"), opacity = ns("BAR_OPACITY");

  py::object heatmap = go("Heatmap")(
      py::arg("z") = h.z_heatmap, py::arg("x") = h.x_heatmap, py::arg("y") = h.y_categories, py::arg("xgap") = padding,
      py::arg("ygap") = padding, py::arg("hoverinfo") = "text", py::arg("hovertext") = h.hovertext,
      py::arg("colorscale") = "Reds", py::arg("showscale") = false);
  // Shares the heatmap's x axis and has a count axis of its own, so a bar stands above its tile
  // column and stays there when the user zooms along x.
  py::object top_counts = go("Bar")(py::arg("x") = h.x_heatmap, py::arg("y") = h.x_counts, py::arg("orientation") = "v",
                                    py::arg("opacity") = opacity, py::arg("showlegend") = false,
                                    py::arg("marker") = marginal_marker(), py::arg("name") = text(x),
                                    py::arg("yaxis") = "y2");
  // Has its own pair of axes, because its counts run along x and its category labels are to be
  // blanked without touching the heatmap's.
  py::object right_counts = go("Bar")(
      py::arg("x") = h.y_counts, py::arg("y") = h.y_categories, py::arg("orientation") = "h",
      py::arg("opacity") = opacity, py::arg("showlegend") = false, py::arg("marker") = marginal_marker(),
      py::arg("name") = text(y), py::arg("xaxis") = "x3", py::arg("yaxis") = "y3");

  // One empty tick value per category for the y3 axis, in place of the category names, which the
  // heatmap's y axis already carries.
  py::list no_labels;
  for (size_t i = 0, n = py::len(h.y_counts); i < n; ++i) no_labels.append("");
  py::dict kw;
  kw["xaxis"] = py::dict("title"_a = titled(x), "domain"_a = span(0, 0.7), "showline"_a = false, "zeroline"_a = false);
  // The category type is set explicitly, since plotly would otherwise read classes such as "1" and
  // "2" as numbers and space them on a numeric scale.
  kw["yaxis"] = py::dict("type"_a = "category", "title"_a = titled(y), "domain"_a = span(0, 0.7), "showline"_a = false,
                         "zeroline"_a = false);
  kw["yaxis2"] = py::dict("title"_a = titled(py::str("Count")), "domain"_a = span(0.73, 1), "anchor"_a = "x2");
  kw["xaxis3"] = py::dict("title"_a = titled(py::str("Count")), "domain"_a = span(0.73, 1), "anchor"_a = "y3");
  kw["yaxis3"] = py::dict("tickvals"_a = no_labels, "domain"_a = span(0, 0.7), "anchor"_a = "x3", "side"_a = "right",
                          "type"_a = "category");
  kw["bargap"] = 0.01;
  kw["height"] = ns("MULTIPLOT_FIGURE_HEIGHT");

  py::list data;
  data.append(heatmap);
  data.append(top_counts);
  data.append(right_counts);
  py::object fig_widget = figure_widget(data, layout(kw));
  // The figure widget makes its own copies of the traces. Later updates have to go to these, as
  // changes to heatmap or top_counts would not show. Positions 0 and 1 follow the order of the
  // appends above.
  py::tuple traces = fig_widget.attr("data");
  state["heatmap_data"] = traces[0];
  state["top_counts_data"] = traces[1];

  py::object bin_slider = ns("create_bin_slider")(
      py::arg("n_bins") = 10, py::arg("n_min_bins") = 2, py::arg("n_max_bins") = 100, py::arg("step") = 1,
      py::arg("description") = "Bins", py::arg("readout") = true, py::arg("readout_format") = "d",
      py::arg("orientation") = "horizontal");
  // Connected once state holds both traces, since the callback reads them on the first move.
  observe_value(bin_slider, slider_callback(&cat10_set_bin_size, "set_bin_size", state));
  py::list children;
  children.append(fig_widget);
  children.append(bin_slider);
  return widget("VBox")(py::arg("children") = children);
}

// ---- box and violin plots ------------------------------------------------------------------

// Violins show their inner box and mean line; neither kind shows single points.
void add_plot_type_entries(py::dict trace, py::object plot_type) {
  // The two kinds name their options differently: points for violins, boxpoints for boxes. A plot
  // type other than "violin" gets the box entry.
  if (tbm::to_str(plot_type) == "violin") {
    trace["points"] = false;
    trace["box"] = py::dict("visible"_a = true);
    trace["meanline"] = py::dict("visible"_a = true);
  } else {
    trace["boxpoints"] = false;
  }
}

// Draws one trace per category of x, a count bar above each and one trace of all y values at the
// right. The layout splits the width at 0.78 and 0.85 and the height at 0.7 and 0.73. There is no
// slider, so no state is kept and the figure itself is returned.
py::object box_or_violin_plot(py::object df, py::object x, py::object y, py::object plot_type, py::kwargs) {
  py::object reduced = complete_rows(df, x, y);
  // x alone is turned into categories; y keeps its values, because the boxes are computed from
  // them.
  py::object x_series = as_categories(column(reduced, x)), y_series = column(reduced, y);
  // Counted after the conversion, so the groups in the index equal the values in x_series.
  // Counting the raw durations would give groups that match no text, and the masks below would
  // select nothing.
  py::object x_counts = ns("value_counts")(x_series);

  py::list data;
  for (auto group : x_counts.attr("index")) {
    py::object rows = x_series.attr("__eq__")(group);
    // A plain dictionary with a type entry, because the kind of trace is known only at run time.
    py::dict trace;
    trace["type"] = plot_type;
    // x repeats the group's value once per row, which places the whole trace at that category of
    // the shared axis.
    trace["x"] = x_series.attr("__getitem__")(rows);
    trace["y"] = y_series.attr("__getitem__")(rows);
    trace["name"] = text(group);
    add_plot_type_entries(trace, plot_type);
    data.append(trace);
  }
  // Uses the same categories on the default x axis, so each bar stands above its group, with the
  // counts on y2.
  data.append(go("Bar")(py::arg("x") = x_counts.attr("index"), py::arg("y") = x_counts, py::arg("yaxis") = "y2",
                        py::arg("hoverinfo") = "y", py::arg("showlegend") = false,
                        py::arg("marker") = marginal_marker(), py::arg("opacity") = ns("BAR_OPACITY")));
  py::dict total;
  total["type"] = plot_type;
  // Without an x value plotly places the trace at a category named after the trace. The name set
  // below is therefore also its position on the x2 axis.
  total["y"] = y_series;
  total["xaxis"] = "x2";
  total["name"] = py::str(tbm::to_str(y) + " (total)");
  total["showlegend"] = false;
  total["marker"] = marginal_marker();
  add_plot_type_entries(total, plot_type);
  data.append(total);

  py::dict kw;
  // the groups' labels lie flat where they have room, else upright: never slanted into the
  // total's label beside them
  kw["xaxis"] = py::dict("title"_a = titled(x), "type"_a = "category", "domain"_a = span(0, 0.78),
                         "autotickangles"_a = list_of(py::make_tuple(0, 90)));
  kw["yaxis"] = py::dict("zeroline"_a = true, "title"_a = titled(y), "domain"_a = span(0, 0.7));
  // the total's label stands upright in two lines, the column's name beside "(total)", so that
  // in a narrow figure it does not run into the last label of the groups beside it
  py::list total_tick, total_text;
  // The tick value must equal the trace's name exactly, or the label would have no position. What
  // is shown is the tick text: for y = "price" the position is "price (total)" and the label
  // "price", a line break and "(total)".
  total_tick.append(total["name"]);
  // Plotly reads a few HTML tags in tick texts, which the line break uses. The column's name is
  // escaped first, so a < in it is not taken for a tag.
  total_text.append(py::str(tbm::html_escape(tbm::to_str(y)) + "<br>(total)"));
  kw["xaxis2"] = py::dict("title"_a = titled(py::str("")), "domain"_a = span(0.85, 1), "tickvals"_a = total_tick,
                          "ticktext"_a = total_text, "tickangle"_a = -90, "ticklabelshift"_a = 6,
                          "automargin"_a = true);
  kw["yaxis2"] = py::dict("title"_a = titled(py::str("Count")), "domain"_a = span(0.73, 1));
  return tbm::figure_widget()(py::arg("data") = data, py::arg("layout") = with_background(kw, "dict()"));
}

// Shared body of boxplot and violin_plot. It refuses a plot_type from the caller, because the
// wrapper's name already fixes it, and words the error like Python's own for a repeated keyword.
py::object fixed_plot_type(const char* plot_type, py::object df, py::object x, py::object y, py::kwargs kwargs) {
  if (kwargs.contains("plot_type")) {
    tbm::raise_type_error("box_or_violin_plot() got multiple values for keyword argument 'plot_type'");
  }
  // Looked up in the module namespace and not called directly, so a replaced box_or_violin_plot
  // serves both wrappers.
  return ns("box_or_violin_plot")(df, x, y, py::arg("plot_type") = plot_type, **kwargs);
}

py::object boxplot(py::object df, py::object x, py::object y, py::kwargs kwargs) {
  return fixed_plot_type("box", df, x, y, kwargs);
}

py::object violin_plot(py::object df, py::object x, py::object y, py::kwargs kwargs) {
  return fixed_plot_type("violin", df, x, y, kwargs);
}

// The plot of the rows whose x is among the most common values of x; with more distinct
// values than that, a warning above says so.
py::object cat300_downsample_cat10_plot(py::object base_plot, py::object df, py::object x, py::object y,
                                        py::kwargs kwargs) {
  py::object limit = ns("CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT");
  // value_counts sorts by frequency, highest first, and leaves out missing values. The front of
  // its index is therefore the most common values.
  py::object counts = column(df, x).attr("value_counts")();
  // The slice [:limit] takes the whole index when there are fewer values than the limit, so no
  // length check is needed.
  py::object top_list = list_of(counts.attr("index")).attr("__getitem__")(py::slice(py::none(), limit, py::none()));
  // Keeps the rows whose x is in the list. Rows without an x value fall out here as well, because
  // missing values are not among the counted ones.
  py::object top_df = df.attr("__getitem__")(column(df, x).attr("isin")(top_list));
  py::object plot = base_plot(top_df, x, y, **kwargs);
  // With exactly as many distinct values as the limit nothing was cut off, so the plot comes back
  // alone. One more value and the result is a pair of warning and plot, which callers must be
  // ready for.
  if (!(py::int_(py::len(counts)) > limit)) return plot;
  // Escaped because the notice is HTML and the name comes from the data.
  std::string name = tbm::to_str(tbm::escaped(x));
  std::string message_html = "The column '" + name +
                             "' has many unique values. In order to provide a suitable analysis, we filtered the " +
                             tbm::to_str(limit) + " most common values of '" + name + "'";
  py::object top_hint = ns("notification")(message_html, py::arg("type") = "warning");
  return py::make_tuple(top_hint, plot);
}

// ---- class-share and stacked histograms ----------------------------------------------------

void cat2_share_set_bin_size(py::dict state, py::object change) {
  py::object new_bins = change["new"];
  for (auto trace : py::list(state["histograms"])) {
    trace.attr("xbins") = ns("_get_bin_settings")(state["numeric_series"], new_bins);
  }
}

// Lets plotly compute the shares. For each class all rows go into a histogram with the value 100
// if they belong to the class and 0 if not, and the average per bin is the percentage. In a bin of
// four rows with one of the class that is (100 + 0 + 0 + 0) / 4 = 25. Changing the bins is then
// enough to get new shares.
py::object numeric_to_cat2_ppplot(py::object df, py::object numeric, py::object cat, py::kwargs) {
  py::object df_notnull = complete_rows(df, numeric, cat);
  py::object numeric_series = column(df_notnull, numeric), cat_series = column(df_notnull, cat);
  py::list cat_classes = distinct_classes(cat_series);
  py::object bin_settings = ns("_get_bin_settings")(numeric_series, ns("DEFAULT_N_BINS"));
  py::object opacity = ns("BAR_OPACITY");

  py::list data;
  for (auto cat_class : cat_classes) {
    // Spans the rows of all classes, not just this one's. With its own rows alone the average
    // would be 100 in each bin.
    py::object shares = cat_series.attr("__eq__")(cat_class).attr("__mul__")(100);
    data.append(go("Histogram")(py::arg("histfunc") = "avg", py::arg("y") = shares, py::arg("x") = numeric_series,
                                py::arg("name") = text(cat_class), py::arg("xbins") = bin_settings,
                                py::arg("orientation") = "v", py::arg("opacity") = opacity));
  }
  // Counts rows over the same bins on y2, so its bars stand above the stacks they belong to.
  data.append(go("Histogram")(py::arg("x") = numeric_series, py::arg("xbins") = bin_settings, py::arg("yaxis") = "y2",
                              py::arg("name") = text(numeric), py::arg("hoverinfo") = "x", py::arg("opacity") = opacity,
                              py::arg("showlegend") = false, py::arg("marker") = marginal_marker()));
  py::object cat_table = cat_series.attr("value_counts")();
  // value_counts orders by frequency and cat_classes by value, so reindex brings the counts into
  // class order. With classes no and yes and counts yes 7, no 3 it gives 3, 7; without it the bars
  // would carry each other's numbers.
  data.append(go("Bar")(py::arg("y") = cat_classes, py::arg("x") = cat_table.attr("reindex")(cat_classes),
                        py::arg("orientation") = "h", py::arg("yaxis") = "y3", py::arg("xaxis") = "x3",
                        py::arg("opacity") = opacity, py::arg("name") = text(cat), py::arg("showlegend") = false,
                        py::arg("hoverinfo") = "none", py::arg("marker") = marginal_marker()));

  py::dict kw;
  kw["yaxis"] = py::dict("title"_a = titled(py::str(tbm::to_str(cat) + " (share in %)")), "domain"_a = span(0, 0.73),
                         "ticksuffix"_a = "%", "hoverformat"_a = ".1f");
  kw["xaxis"] = py::dict("title"_a = titled(numeric), "domain"_a = span(0, 0.7));
  kw["yaxis2"] = py::dict("title"_a = titled(py::str("Count")), "anchor"_a = "x2", "domain"_a = span(0.75, 1));
  kw["xaxis3"] = py::dict("title"_a = titled(py::str("Count")), "domain"_a = span(0.73, 1), "anchor"_a = "y3");
  kw["yaxis3"] = py::dict("title"_a = titled(cat), "domain"_a = span(0, 0.7), "anchor"_a = "x3", "side"_a = "right",
                          "type"_a = "category");
  // The shares of all classes in a bin add up to 100, so the stacks reach the same height wherever
  // there are rows. The row counts are not stacked on them, because they lie on another axis.
  kw["barmode"] = "stack";
  kw["bargap"] = 0.1;
  kw["legend"] = py::dict("orientation"_a = "h");
  kw["height"] = ns("MULTIPLOT_FIGURE_HEIGHT");
  kw["margin"] = go("layout").attr("Margin")(py::arg("t") = 30);
  py::object fig = figure_widget(data, layout(kw));

  py::tuple traces = fig.attr("data");
  py::list histograms;
  // Takes the traces except the last, which is the bar chart of class counts and has no bins. With
  // two classes that is traces 0, 1 and 2 of four. Writing i + 1 on the left avoids subtracting
  // from an unsigned length.
  for (size_t i = 0; i + 1 < py::len(traces); ++i) histograms.append(traces[i]);
  py::dict state;
  state["numeric_series"] = numeric_series;
  state["histograms"] = histograms;

  // The upper end comes from MAX_N_BINS here, while the other category plots with a slider have a
  // literal 100.
  py::object bin_slider = ns("create_bin_slider")(
      py::arg("n_bins") = 10, py::arg("n_min_bins") = 2, py::arg("n_max_bins") = ns("MAX_N_BINS"), py::arg("step") = 1,
      py::arg("description") = "Bins", py::arg("orientation") = "horizontal", py::arg("readout") = true,
      py::arg("readout_format") = "d");
  observe_value(bin_slider, slider_callback(&cat2_share_set_bin_size, "set_bin_size", state));
  py::list children;
  children.append(fig);
  children.append(bin_slider);
  return widget("VBox")(py::arg("children") = children);
}

// Joins column and class for the legend, for example "smoker yes", so that a bare class value can
// be understood.
std::string class_trace_name(py::handle label, py::handle cat_class) {
  return tbm::to_str(label) + " " + tbm::to_str(cat_class);
}

py::object stacked_histogram(py::object df, py::object col_a, py::object col_b, py::object outlet, py::object loading,
                             py::kwargs) {
  // This cleaned series serves the bin settings alone. The values drawn are picked from df class
  // by class below.
  py::object series_col_a = column(df, col_a).attr("dropna")();
  // One setting for all classes: stacking adds up bars of the same bin, so classes with bins of
  // their own could not be stacked properly.
  py::object bin_settings = ns("_get_bin_settings")(series_col_a, ns("DEFAULT_N_BINS"));
  py::object b = column(df, col_b);
  py::list data;
  for (auto cat_class : distinct_classes(b)) {
    // The tuple makes this df.loc[mask, col_a], rows and column chosen in one step.
    py::object values = df.attr("loc")[py::make_tuple(b.attr("__eq__")(cat_class), col_a)];
    // autobinx is switched off so that plotly keeps the bins given here.
    data.append(go("Histogram")(py::arg("x") = values, py::arg("autobinx") = false, py::arg("xbins") = bin_settings,
                                py::arg("name") = class_trace_name(col_b, cat_class),
                                py::arg("opacity") = ns("BAR_OPACITY")));
  }
  py::dict kw;
  kw["barmode"] = "stack";
  kw["xaxis"] = py::dict("title"_a = titled(col_a));
  // A fixed range keeps the count axis in place, so dragging zooms along the values only.
  kw["yaxis"] = py::dict("title"_a = titled(py::str("Count")), "fixedrange"_a = true);
  kw["bargap"] = 0.05;
  py::list children;
  children.append(figure_widget(data, layout(kw)));
  // The result is put into the outlet that was handed in, and that same outlet is returned.
  outlet.attr("children") = children;
  return outlet;
}

py::object compare_numeric_split_by_cat2(py::object df, py::object numeric, py::object cat2, py::object outlet,
                                         py::object loading, py::kwargs) {
  py::object classes = column(df, cat2);
  py::list data;
  // No bins are set for these histograms, unlike in stacked_histogram, so plotly chooses them.
  for (auto cat_class : distinct_classes(classes)) {
    py::object values = df.attr("loc")[py::make_tuple(classes.attr("__eq__")(cat_class), numeric)];
    data.append(go("Histogram")(py::arg("x") = values, py::arg("name") = class_trace_name(cat2, cat_class),
                                py::arg("opacity") = ns("BAR_OPACITY")));
  }
  py::dict kw;
  // Overlaid bars start at zero, so the heights of two classes in a bin compare directly. Stacked
  // ones would show their sum.
  kw["barmode"] = "overlay";
  // Hovering names the bar under the pointer, not the bars of all classes at that position.
  kw["hovermode"] = "closest";
  py::object fig = figure_widget(data, layout(kw));
  // Both names go into HTML widgets below, hence the escaping.
  std::string n = tbm::to_str(tbm::escaped(numeric)), c = tbm::to_str(tbm::escaped(cat2));
  py::object title = widget("HTML")(py::arg("value") = "Answers the question: How do the " + n +
                                                       " distributions compare if you split them by the " + c +
                                                       " class?");
  py::object subtitle =
      widget("HTML")(py::arg("value") = "For example: for a given " + n + " bin, which is the most frequent " + c +
                                        " class?");
  py::list children;
  children.append(title);
  children.append(subtitle);
  children.append(fig);
  outlet.attr("children") = children;
  return outlet;
}

// ---- back-to-back histograms ----------------------------------------------------------------

void cat2_to_numeric_set_bin_size(py::dict state, py::object change) {
  py::object new_bins = change["new"];
  state["left_histogram_data"].attr("ybins") = ns("_get_bin_settings")(state["numeric_series"], new_bins);
  state["right_histogram_data"].attr("ybins") = ns("_get_bin_settings")(state["numeric_series"], new_bins);
}

// Draws two horizontal histograms that share the numeric y axis and meet at the middle of the
// width, with the class counts above. The first two classes in sorted order are used, so for False
// and True, False is on the left. A column with fewer than two classes gives a notice in place of
// the plot.
py::object cat2_to_numeric_ppplot(py::object df, py::object cat2, py::object numeric, py::object same_y_axis,
                                  py::kwargs) {
  py::object df_notnull = complete_rows(df, cat2, numeric);
  py::object numeric_series = column(df_notnull, numeric), cat2_series = column(df_notnull, cat2);
  py::list cat2_classes = distinct_classes(cat2_series);
  // Counted after incomplete rows are gone, so a class without numeric values does not count.
  // Without this check the access to cat2_classes[1] would fail.
  if (py::len(cat2_classes) < 2) {
    return ns("notification")("This plot needs at least two classes of '" + tbm::to_str(tbm::escaped(cat2)) +
                                  "' with values.",
                              py::arg("type") = "warning");
  }
  py::object left_cat2 = cat2_classes[0], right_cat2 = cat2_classes[1];
  // The mask comes from the same complete rows as the numbers, so the two indexes match.
  py::object left_num = numeric_series.attr("__getitem__")(cat2_series.attr("__eq__")(left_cat2));
  py::object right_num = numeric_series.attr("__getitem__")(cat2_series.attr("__eq__")(right_cat2));
  py::object bin_settings = ns("_get_bin_settings")(numeric_series, ns("DEFAULT_N_BINS"));
  py::object opacity = ns("BAR_OPACITY");

  py::list data;
  // The values are on y and the bins are ybins, because the bars lie on their side. This trace
  // uses the default axes; the right one has x2 and shares y.
  data.append(go("Histogram")(py::arg("y") = left_num, py::arg("ybins") = bin_settings, py::arg("autobiny") = false,
                              py::arg("orientation") = "h", py::arg("hoverinfo") = "none", py::arg("opacity") = opacity,
                              py::arg("name") = text(left_cat2)));
  data.append(go("Histogram")(py::arg("y") = right_num, py::arg("ybins") = bin_settings, py::arg("autobiny") = false,
                              py::arg("orientation") = "h", py::arg("hoverinfo") = "none",
                              py::arg("name") = text(right_cat2), py::arg("xaxis") = "x2",
                              py::arg("opacity") = opacity));
  py::object cat2_table = cat2_series.attr("value_counts")();
  // reindex puts the counts into the order of cat2_classes, which is also the order of the left
  // and right halves.
  data.append(go("Bar")(py::arg("x") = cat2_classes, py::arg("y") = cat2_table.attr("reindex")(cat2_classes),
                        py::arg("yaxis") = "y2", py::arg("xaxis") = "x3", py::arg("opacity") = opacity,
                        py::arg("hoverinfo") = "y", py::arg("marker") = marginal_marker(), py::arg("name") = ""));

  // The left half ends at 0.5, where the right half begins, so the histograms touch in the middle.
  py::dict layout_left_xaxis("title"_a = titled(left_cat2), "domain"_a = span(0, 0.5));
  // Reversing the left axis makes its bars grow from the middle to the left, as a mirror image of
  // the right side. Without it both halves grow to the right.
  if (tbm::truthy(same_y_axis)) layout_left_xaxis["autorange"] = "reversed";
  py::list no_labels;
  no_labels.append("");
  no_labels.append("");
  py::dict kw;
  kw["xaxis"] = layout_left_xaxis;
  // One numeric axis serves both histograms, which is what makes their heights comparable.
  kw["yaxis"] = py::dict("title"_a = titled(numeric), "domain"_a = span(0, 0.7));
  kw["xaxis2"] = py::dict("title"_a = titled(right_cat2), "domain"_a = span(0.5, 1));
  kw["yaxis2"] = py::dict("title"_a = titled(py::str("Count")), "domain"_a = span(0.73, 1), "anchor"_a = "x3");
  kw["xaxis3"] = py::dict("title"_a = titled(cat2), "side"_a = "top", "domain"_a = span(0, 1), "anchor"_a = "y2",
                          "tickvals"_a = no_labels);
  kw["bargap"] = 0.1;
  kw["showlegend"] = false;
  kw["height"] = ns("MULTIPLOT_FIGURE_HEIGHT");
  py::object fig = figure_widget(data, layout(kw));
  py::tuple traces = fig.attr("data");
  py::dict state;
  state["numeric_series"] = numeric_series;
  // The positions follow the appends above. The bar chart at position 2 does not depend on the
  // bins and is not kept.
  state["left_histogram_data"] = traces[0];
  state["right_histogram_data"] = traces[1];

  // Vertical and placed to the left of the figure, since the bins run along the y axis. It starts
  // at a literal 10, while the figure is drawn with DEFAULT_N_BINS.
  py::object bin_slider = ns("create_bin_slider")(
      py::arg("n_bins") = 10, py::arg("n_min_bins") = 2, py::arg("n_max_bins") = 100, py::arg("step") = 1,
      py::arg("description") = "Bins", py::arg("readout") = true, py::arg("readout_format") = "d",
      py::arg("orientation") = "vertical");
  observe_value(bin_slider, slider_callback(&cat2_to_numeric_set_bin_size, "set_bin_size", state));
  py::list children;
  children.append(bin_slider);
  children.append(fig);
  return widget("HBox")(py::arg("children") = children);
}

// ---- numeric to numeric heatmaps -------------------------------------------------------------

struct NumericHeatmap {
  // The members stand in the order in which the compute function returns its five values, because
  // they are filled by position.
  py::object x_bins, x_counts, y_bins, y_counts, z_heatmap;
};

// The bin data of both axes for the two counts; counts (hexbin) or rounded column frequencies.
NumericHeatmap numeric_heatmap(py::dict state, py::object x_n_bins, py::object y_n_bins) {
  // The order is x first, then y. Swapped counts would still be valid numbers and raise no error,
  // but would bin the wrong axes.
  py::list n_bins;
  n_bins.append(x_n_bins);
  n_bins.append(y_n_bins);
  py::object compute = ns("compute_numeric_to_numeric_heatmap_data");
  bool counts = tbm::truthy(state["counts"]);
  // The counts flag lies in state, so slider moves compute the same kind of matrix as the first
  // drawing. Frequencies are the function's default, and hexbin turns them off.
  py::object result = counts ? compute(state["df_notnull"], state["x"], state["y"], n_bins, py::arg("frequencies") = false)
                             : compute(state["df_notnull"], state["x"], state["y"], n_bins);
  py::list values = five_values(result);
  NumericHeatmap h{values[0], values[1], values[2], values[3], values[4]};
  // Counts are whole numbers and need no rounding. ROUND_DIGITS is in state for frequencies alone,
  // so this line must stay behind the condition.
  if (!counts) h.z_heatmap = ns("np").attr("round")(h.z_heatmap, state["ROUND_DIGITS"]);
  return h;
}

// The tiles as the figure sends them: a missing tile as None, since the widget messages carry
// a matrix as nested lists, where NaN is no valid JSON.
py::object tiles_for_figure(py::object matrix) {
  py::object np = ns("np");
  // Mixing None into the matrix gives an array of Python objects. That is why it is the last step,
  // after the numeric work.
  return np.attr("where")(np.attr("isnan")(matrix), py::none(), matrix);
}

// Empty tiles turn from zero to NaN and then to None, so they stay blank and do not take the
// lowest colour. The hover text is made from the untouched matrix and can still use the zero.
void update_heatmap(py::dict state, const NumericHeatmap& h) {
  py::object lower = ns("get_lower_bounds_of_bins");
  ns("_update_heatmap_figure_data")(
      state["heatmap_data"], py::arg("x") = lower(h.x_bins), py::arg("y") = lower(h.y_bins),
      py::arg("z") = tiles_for_figure(ns("set_zero_to_nan")(h.z_heatmap)),
      py::arg("hovertext") =
          ns("heatmap_hovertext")(h.x_bins, h.y_bins, h.z_heatmap, state["x"], state["y"], state["Z_HOVER_LABEL"]));
}

// Takes the new number of x bins from the change and the current number of y bins from the other
// slider, as the matrix depends on both. The bars to the right count y bins and are left alone.
void set_x_bin_size(py::dict state, py::object change) {
  NumericHeatmap h = numeric_heatmap(state, change.attr("new"), state["y_bin_slider"].attr("value"));
  // The data is computed before the batch begins, so an error in the computation leaves the figure
  // as it was.
  in_batch_update(state["fig_widget"], [&] {
    update_heatmap(state, h);
    ns("_update_count_figure_data")(state["top_counts_data"], ns("get_lower_bounds_of_bins")(h.x_bins), h.x_counts);
  });
}

// Mirror image of set_x_bin_size. The right bars are horizontal, so the counts are passed as x and
// the lower bounds as y, the reverse of the bars above.
void set_y_bin_size(py::dict state, py::object change) {
  NumericHeatmap h = numeric_heatmap(state, state["x_bin_slider"].attr("value"), change.attr("new"));
  in_batch_update(state["fig_widget"], [&] {
    update_heatmap(state, h);
    ns("_update_count_figure_data")(state["right_counts_data"], h.y_counts, ns("get_lower_bounds_of_bins")(h.y_bins));
  });
}

// Common body of both numeric heatmaps. It fills state with the data, draws the first figure,
// stores the traces and sliders in the same dictionary and then connects the observers. The counts
// flag decides between row counts and column frequencies, here and in later updates.
py::object numeric_heatmap_plot(bool counts, py::object df, py::object x, py::object y) {
  py::dict state;
  state["counts"] = counts;
  if (!counts) state["ROUND_DIGITS"] = 2;
  state["Z_HOVER_LABEL"] = counts ? "Count" : "Col. Freq.";
  state["df_notnull"] = complete_rows(df, x, y);
  state["x"] = x;
  state["y"] = y;
  py::object n_bins = ns("DEFAULT_N_BINS");
  NumericHeatmap h = numeric_heatmap(state, n_bins, n_bins);
  py::object lower = ns("get_lower_bounds_of_bins");
  py::object x_heatmap = lower(h.x_bins), y_heatmap = lower(h.y_bins);
  py::object hovertext =
      ns("heatmap_hovertext")(h.x_bins, h.y_bins, h.z_heatmap, x, y, state["Z_HOVER_LABEL"]);
  // Same treatment as in update_heatmap, so empty tiles look alike before and after a slider move.
  // h.z_heatmap stays numeric for the hover text.
  py::object z_heatmap = tiles_for_figure(ns("set_zero_to_nan")(h.z_heatmap));
  py::object padding = ns("HEATMAP_TILE_PADDING");

  py::list data;
  data.append(go("Heatmap")(py::arg("z") = z_heatmap, py::arg("x") = x_heatmap, py::arg("y") = y_heatmap,
                            py::arg("xgap") = padding, py::arg("ygap") = padding, py::arg("hovertext") = hovertext,
                            py::arg("hoverinfo") = "text", py::arg("colorscale") = "Reds",
                            py::arg("showscale") = false));
  py::object bars = ns("create_marginal_density_bar_chart");
  // Arguments are x values, y values, orientation, label and the two axes. For the bars at the
  // right the counts come first, because they run along x.
  data.append(bars(x_heatmap, h.x_counts, "v", x, "x2", "y2"));
  data.append(bars(h.y_counts, y_heatmap, "h", y, "x3", "y3"));
  py::object fig_widget = figure_widget(data, ns("create_numeric_heatmap_layout_with_marginal_densities")(x, y));
  // Traces 0, 1 and 2 are heatmap, top bars and right bars, as appended above. These copies inside
  // the widget are the ones that can be updated.
  py::tuple traces = fig_widget.attr("data");
  state["fig_widget"] = fig_widget;
  state["heatmap_data"] = traces[0];
  state["top_counts_data"] = traces[1];
  state["right_counts_data"] = traces[2];

  py::object make_slider = ns("create_bin_slider");
  // Both sliders start at the n_bins the figure was drawn with, so the controls and the picture
  // agree from the beginning.
  py::object x_bin_slider = make_slider(py::arg("n_bins") = n_bins, py::arg("n_min_bins") = ns("MIN_N_BINS"),
                                        py::arg("n_max_bins") = ns("MAX_N_BINS"), py::arg("orientation") = "horizontal");
  py::object y_bin_slider = make_slider(py::arg("n_bins") = n_bins, py::arg("n_min_bins") = ns("MIN_N_BINS"),
                                        py::arg("n_max_bins") = ns("MAX_N_BINS"), py::arg("orientation") = "vertical");
  // Both sliders must be in state before either moves, because each callback reads the value of
  // the other one.
  state["x_bin_slider"] = x_bin_slider;
  state["y_bin_slider"] = y_bin_slider;
  observe_value(x_bin_slider, slider_callback(&set_x_bin_size, "set_x_bin_size", state));
  observe_value(y_bin_slider, slider_callback(&set_y_bin_size, "set_y_bin_size", state));

  py::object output = widget("VBox")();
  // Each slider lies along the axis it controls, the y slider upright beside the figure and the x
  // slider below it.
  py::list beside;
  beside.append(y_bin_slider);
  beside.append(fig_widget);
  py::object slider_with_plot = widget("HBox")(py::arg("children") = beside);
  py::list children;
  children.append(slider_with_plot);
  children.append(x_bin_slider);
  output.attr("children") = children;
  return output;
}

// The tiles are rectangles despite the name: it is the same heatmap as numeric_to_numeric_ppplot,
// with row counts in place of column frequencies.
py::object hexbin(py::object df, py::object x, py::object y, py::kwargs) { return numeric_heatmap_plot(true, df, x, y); }

py::object numeric_to_numeric_ppplot(py::object df, py::object x, py::object y, py::kwargs) {
  return numeric_heatmap_plot(false, df, x, y);
}

// ---- scatter --------------------------------------------------------------------------------

py::object scatter_figure(py::object numeric1, py::object numeric2, py::object df) {
  py::list data;
  data.append(go("Scatter")(py::arg("x") = column(df, numeric1), py::arg("y") = column(df, numeric2),
                            py::arg("mode") = "markers"));
  py::dict kw;
  kw["hovermode"] = "closest";
  kw["xaxis"] = py::dict("title"_a = titled(numeric1));
  kw["yaxis"] = py::dict("title"_a = titled(numeric2));
  // With autosize off the width and height below apply, and the figure keeps 500 by 300 whatever
  // room it has.
  kw["autosize"] = false;
  kw["width"] = 500;
  kw["height"] = 300;
  kw["margin"] = go("layout").attr("Margin")(py::arg("l") = 50, py::arg("r") = 20, py::arg("b") = 40, py::arg("t") = 20);
  return figure_widget(data, layout(kw));
}

py::object scatter(py::object df, py::object numeric1, py::object numeric2, py::object outlet, py::object loading,
                   py::kwargs) {
  // One value feeds both the sampler's limit and the wording of its notice, so the two cannot
  // disagree.
  py::int_ max_rows(10000);
  std::string number = tbm::thousands(max_rows);
  std::string notification_text =
      "Plotting scatter plots with more than " + number +
      " rows is not recommended because it takes a long time, it might freeze your browser and the plot is hardly "
      "interpretable due to overplotting. Therefore, we randomly sampled " +
      number + " rows.";
  // Named arguments allow the sampler to pass the frame by position or as df. Nothing is plotted
  // yet: the figure is made when the sampler calls this.
  py::object on_render = tbm::partial(
      py::cpp_function(&scatter_figure, py::name("scatter_figure"), py::arg("numeric1"), py::arg("numeric2"),
                       py::arg("df")),
      numeric1, numeric2);
  // The notice text is handed over in any case; the sampler has the frame and the limit and so can
  // tell whether it applies.
  py::object sampler = ns("RowsSampler")(py::arg("df") = df, py::arg("max_rows") = max_rows,
                                         py::arg("notification_text") = notification_text,
                                         py::arg("on_render") = on_render);
  py::list children;
  children.append(sampler);
  outlet.attr("children") = children;
  return outlet;
}

}  // namespace

TBM_EXPLORE_BODY(numeric_to_cat10_ppplot) {
  return py::cpp_function(&numeric_to_cat10_ppplot, py::name("numeric_to_cat10_ppplot"), py::scope(m), py::arg("df"),
                          py::arg("x"), py::arg("y"),
                          "A heatmap of the share of each category of y in each bin of x, the distribution of x "
                          "above, the category counts to the right and a bins slider below.");
}

// Called without a plot_type it draws violins. boxplot and violin_plot set the argument
// themselves.
TBM_EXPLORE_BODY(box_or_violin_plot) {
  return py::cpp_function(&box_or_violin_plot, py::name("box_or_violin_plot"), py::scope(m), py::arg("df"),
                          py::arg("x"), py::arg("y"), py::arg("plot_type") = "violin",
                          "One box or violin of y per category of x (most frequent first), the category counts "
                          "above and the distribution of all of y to the right.");
}

TBM_EXPLORE_BODY(boxplot) {
  return py::cpp_function(&boxplot, py::name("boxplot"), py::scope(m), py::arg("df"), py::arg("x"), py::arg("y"),
                          "box_or_violin_plot with boxes.");
}

TBM_EXPLORE_BODY(violin_plot) {
  return py::cpp_function(&violin_plot, py::name("violin_plot"), py::scope(m), py::arg("df"), py::arg("x"),
                          py::arg("y"), "box_or_violin_plot with violins.");
}

// base_plot comes first, so it can be bound with a partial to get a plot with the usual df, x, y
// signature. It is called with the reduced frame and any further keywords.
TBM_EXPLORE_BODY(cat300_downsample_cat10_plot) {
  return py::cpp_function(&cat300_downsample_cat10_plot, py::name("cat300_downsample_cat10_plot"), py::scope(m),
                          py::arg("base_plot"), py::arg("df"), py::arg("x"), py::arg("y"),
                          "base_plot of the rows whose x is among the most common values of x, below a warning "
                          "when x has more distinct values than that.");
}

TBM_EXPLORE_BODY(numeric_to_cat2_ppplot) {
  return py::cpp_function(&numeric_to_cat2_ppplot, py::name("numeric_to_cat2_ppplot"), py::scope(m), py::arg("df"),
                          py::arg("numeric"), py::arg("cat"),
                          "The share of each class of cat in each bin of numeric, the distribution of numeric "
                          "above, the class counts to the right and a bins slider below.");
}

// An outlet has to be supplied for the plot to appear in, since the body assigns its children;
// None is just the default of the signature.
TBM_EXPLORE_BODY(stacked_histogram) {
  return py::cpp_function(&stacked_histogram, py::name("stacked_histogram"), py::scope(m), py::arg("df"),
                          py::arg("col_a"), py::arg("col_b"), py::arg("outlet") = py::none(),
                          py::arg("loading") = py::none(),
                          "One count histogram of col_a per class of col_b, stacked over common bins.");
}

TBM_EXPLORE_BODY(compare_numeric_split_by_cat2) {
  return py::cpp_function(&compare_numeric_split_by_cat2, py::name("compare_numeric_split_by_cat2"), py::scope(m),
                          py::arg("df"), py::arg("numeric"), py::arg("cat2"), py::arg("outlet") = py::none(),
                          py::arg("loading") = py::none(),
                          "One histogram of numeric per class of cat2, overlaid, below two lines of explanation.");
}

// By default both halves grow to the right; same_y_axis=True turns the left one round so that they
// stand back to back.
TBM_EXPLORE_BODY(cat2_to_numeric_ppplot) {
  return py::cpp_function(&cat2_to_numeric_ppplot, py::name("cat2_to_numeric_ppplot"), py::scope(m), py::arg("df"),
                          py::arg("cat2"), py::arg("numeric"), py::arg("same_y_axis") = false,
                          "Back-to-back histograms of numeric for the first two classes of cat2, the class counts "
                          "above and a vertical bins slider to the left.");
}

TBM_EXPLORE_BODY(hexbin) {
  return py::cpp_function(&hexbin, py::name("hexbin"), py::scope(m), py::arg("df"), py::arg("x"), py::arg("y"),
                          "A heatmap of the row counts of x and y bins with the distributions of x above and y to "
                          "the right, and a bins slider for each axis.");
}

TBM_EXPLORE_BODY(numeric_to_numeric_ppplot) {
  return py::cpp_function(&numeric_to_numeric_ppplot, py::name("numeric_to_numeric_ppplot"), py::scope(m),
                          py::arg("df"), py::arg("x"), py::arg("y"),
                          "A heatmap of the share of each y bin in each x bin with the distributions of x above "
                          "and y to the right, and a bins slider for each axis.");
}

// numeric1 becomes the x axis and numeric2 the y axis. As in stacked_histogram, the result goes
// into the outlet, which is also returned.
TBM_EXPLORE_BODY(scatter) {
  return py::cpp_function(&scatter, py::name("scatter"), py::scope(m), py::arg("df"), py::arg("numeric1"),
                          py::arg("numeric2"), py::arg("outlet") = py::none(), py::arg("loading") = py::none(),
                          "A scatter plot of numeric1 against numeric2 of at most 10,000 rows (a random sample, "
                          "with a notice, above that).");
}
