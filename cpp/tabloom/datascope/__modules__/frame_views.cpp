// The data-set views of a whole frame: the glimpse (a table of every column's type, distinct
// and missing values), the column list (one button per column), the grid preview and the
// overview (glimpse, predictor patterns and correlation matrix in lazy tabs).
//
// A click on a glimpse row or a column button opens that column's summary: as a new tab of
// the interface's tab section, or, for a call from notebook code (no tab section), below the
// list, in place of the summary shown before. Rows and buttons hand on the column label
// itself, so an integer label reaches the summary as that integer.
#include "registry.h"
#include "tbm/counts.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using tbm_explore::ns;

// A frame with more rows than this gets its glimpse in two passes, an estimate on this many rows
// and then exact figures. The comparison is strict, so a frame of exactly 10,000 rows is computed
// exactly at once. The GlimpseTable doc text states the number as well and has to change with it.
constexpr long long kSampleSize = 10000;
constexpr long long kMaxColumns = 100;

py::object widgets_attr(const char* name) { return ns("widgets").attr(name); }

// Goes through Python's own format, so DF_OLD need not be a string. The text is the frame's name
// in the call that the hints show.
std::string df_old_text() { return tbm::to_str(py::str("{}").attr("format")(ns("DF_OLD"))); }

py::object kw_get(py::dict kwargs, const char* key) {
  return kwargs.contains(key) ? py::object(kwargs[key]) : py::object(py::none());
}

// ---- opening a column's summary ------------------------------------------------------------

// The click callback of a row or button: the column's summary as a new tab, or without a tab
// section shown in `outlet` (replacing what it showed).
void open_summary(py::object column, py::object frame_keeper, py::object parent_tabs, py::object df,
                  py::object outlet, py::args) {
  // No tab section means a call from notebook code, and the summary then needs a place of its own,
  // the outlet.
  if (parent_tabs.is_none()) {
    if (outlet.is_none()) return;
    // A frame bound to the callback wins. The keeper is asked at click time, so without a bound
    // frame the summary shows whatever frame is current then.
    py::object frame = df;
    if (frame.is_none() && !frame_keeper.is_none()) frame = frame_keeper.attr("get_current_df")();
    if (frame.is_none()) return;
    // The old summary's widgets are closed before they are replaced, since taking a widget out of
    // children does not close it. Iterating over a list copy keeps the loop independent of the
    // outlet's own children.
    for (auto old : tbm::builtin("list")(outlet.attr("children"))) tbm::close_widget_tree(old);
    py::list shown;
    shown.append(ns("column_summary")(frame, column));
    // A new list is assigned because ipywidgets notices an assignment to children, not a change
    // made inside the old value.
    outlet.attr("children") = shown;
    return;
  }
  py::object summary_class = tbm::import_attr("tabloom.viz", "ColumnSummary");
  py::object summary = summary_class(py::arg("column") = column, py::arg("frame_keeper") = frame_keeper,
                                     py::arg("parent_tabs") = parent_tabs);
  // Set before render_in, so the flag is already in place while the tab is being built.
  summary.attr("_close_when_dropped") = true;
  summary.attr("render_in")(parent_tabs);
}

// Binds the first five arguments of open_summary by position, so the order here must match its
// signature. The button or row that a click passes on lands in the trailing py::args and is
// ignored.
py::object open_univariate_summary_callback(py::object column, py::object frame_keeper, py::object parent_tabs,
                                            py::object df, py::object outlet) {
  return tbm::partial(py::cpp_function(&open_summary), column, frame_keeper, parent_tabs, df, outlet);
}

// Where a list shows the summaries that its clicks open when there is no tab section.
py::object summary_outlet_for(py::object parent_tabs) {
  // None tells the callers two things: there is nothing to append below the list, and a click has
  // to open a tab.
  if (!parent_tabs.is_none()) return py::none();
  py::object box = widgets_attr("VBox")();
  box.attr("add_class")("tabloom-inline-column-summary");
  return box;
}

// ---- glimpse ----------------------------------------------------------------------------------

bool is_text_dtype(py::object series) {
  std::string dtype = tbm::to_str(series.attr("dtype"));
  return dtype == "object" || dtype == "str" || dtype == "string";
}

// Pairs a count with its percentage of the rows of the frame it was taken from: 5 of 200 rows
// gives 5 / 200 * 100 = 2.5. The caller must pass the same frame that was counted, so figures from
// the sample are percentages of the sample.
py::tuple figures(py::object count, py::object df) {
  py::object rows = df.attr("shape")[py::int_(0)];
  py::object percent = count.attr("__truediv__")(rows).attr("__mul__")(100);
  return py::make_tuple(count, percent);
}

// Distinct values; for text and object columns the values as text, missing values counting
// as one more distinct value (pandas 2 writes them as text, pandas 3 keeps them missing).
py::tuple uniques(py::object self, py::object df, py::object column) {
  py::object series = df[column];
  py::object count;
  if (is_text_dtype(series)) {
    std::string dtype = tbm::to_str(series.attr("dtype"));
    // Object columns may hold values that cannot be hashed, such as lists, and nunique would fail
    // on them. As text they can be counted, at the price that 1 and "1" become one value.
    py::object texts = dtype == "object" ? series.attr("astype")(tbm::builtin("str")) : series;
    long long n = texts.attr("nunique")().cast<long long>();
    // For an object column of "a", "a" and None the result is 2 either way. If None became the
    // text "None", nunique gives 2 and hasnans is false; if it stayed missing, nunique gives 1 and
    // this line adds one.
    if (tbm::truthy(texts.attr("hasnans"))) ++n;
    count = py::int_(n);
  } else {
    // nunique leaves missing values out, so 1, 1, NaN counts as one distinct value here, while a
    // text column with a gap counts one more.
    count = series.attr("nunique")();
  }
  return figures(count, df);
}

py::tuple missings(py::object self, py::object df, py::object column) {
  return figures(df[column].attr("isna")().attr("sum")(), df);
}

// ipywidgets sets comm to None when a widget is closed. An object without a comm attribute counts
// as open.
bool is_closed(py::handle widget) { return py::hasattr(widget, "comm") && widget.attr("comm").is_none(); }

// Works on a copy of content, because the caller goes on appending rows to it. That keeps the
// outlet out of content and in last place: after three rows the table shows the header, three rows
// and the outlet.
void show_rows(py::object self, const py::list& content, py::object summary_outlet) {
  py::list shown = tbm::builtin("list")(content);
  if (!summary_outlet.is_none()) shown.append(summary_outlet);
  self.attr("set_content")(shown);
}

// Builds the table in up to two passes. The first creates a row per selected column, with
// estimated figures if the frame is large, and shows the table after each. The second runs for
// large frames and replaces the estimates by figures from the whole frame. Both go through the
// uniques and missings methods of self, so a subclass can override them.
void glimpse_table_init(py::object self, py::object df, py::object df_column_indices, py::object frame_keeper,
                        py::object parent_tabs, py::kwargs) {
  self.attr("add_class")("tabloom-glimpse-table");
  py::list content;
  content.append(ns("GlimpseHeader")());
  std::vector<py::object> rows;  // by position in the selection
  py::object summary_outlet = summary_outlet_for(parent_tabs);

  const long long n = df.attr("shape")[py::int_(0)].cast<long long>();
  const bool asymptotic_loading = n > kSampleSize;
  py::object init_df = df;
  if (asymptotic_loading) {
    // The seed comes from an option, so the same seed and row count give the same sample and the
    // estimates do not jump between calls.
    py::object seed = ns("get_option")("global.random_seed");
    py::object positions = ns("np").attr("random").attr("RandomState")(seed).attr("choice")(
        n, py::arg("size") = kSampleSize);
    // take selects by position, so duplicate or unsorted index labels do not matter.
    init_df = df.attr("take")(positions);
  }

  // The entries are used as column labels in df[label], although the parameter speaks of indices.
  // The list copy can be indexed again in the second pass, where labels[i] has to belong to
  // rows[i].
  py::list labels = tbm::builtin("list")(df_column_indices);
  for (auto label : labels) {
    py::tuple u = self.attr("uniques")(init_df, label);
    py::tuple m = self.attr("missings")(init_df, label);
    // The row gets the label as text for display, while its click callback below gets the label
    // itself. With loading true the row is marked as still waiting for exact figures.
    py::object row = ns("GlimpseRow")(
        py::arg("name") = py::str(label), py::arg("dtype") = py::str(init_df[label].attr("dtype")),
        py::arg("unique_count") = u[0], py::arg("unique_percent") = u[1], py::arg("missings_count") = m[0],
        py::arg("missings_percent") = m[1], py::arg("sample_size") = kSampleSize,
        py::arg("loading") = asymptotic_loading);
    // The callback is bound to the full frame df, not to init_df, so a summary opened during the
    // first pass does not rest on the sample.
    row.attr("on_click")(ns("open_univariate_summary_callback")(label, frame_keeper, parent_tabs,
                                                                py::arg("df") = df,
                                                                py::arg("outlet") = summary_outlet));
    content.append(row);
    rows.push_back(row);
    // Shown again after each row, so that the table grows while the remaining columns are
    // computed.
    show_rows(self, content, summary_outlet);
  }
  if (!asymptotic_loading) return;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (is_closed(self)) return;  // the table was discarded: the exact figures go nowhere
    py::tuple u = self.attr("uniques")(df, labels[i]);
    py::tuple m = self.attr("missings")(df, labels[i]);
    rows[i].attr("set_unique_and_missings")(py::arg("unique_count") = u[0], py::arg("unique_percent") = u[1],
                                            py::arg("missings_count") = m[0], py::arg("missings_percent") = m[1]);
    // Cleared after the exact figures are set, so a row does not look finished while it still
    // shows estimates.
    rows[i].attr("loading") = false;
  }
}

// The on_render callback of the columns reducer. glimpse binds the frame and the keywords, the
// latter as one dictionary, and the reducer supplies the selection. A df_column_indices entry
// inside kwargs would clash with the one passed here.
py::object make_glimpse_table(py::object df, py::dict kwargs, py::object df_column_indices) {
  return ns("GlimpseTable")(df, py::arg("df_column_indices") = df_column_indices, **kwargs);
}

py::object glimpse(py::object df, py::object outlet, py::object loading, py::kwargs kwargs) {
  py::dict kw = tbm::dict_copy(kwargs);
  py::object hint = ns("get_function_hint")("tbm.glimpse(" + df_old_text() + ")", **kw);
  py::object spacer = ns("VSpace")("md");
  py::tuple shape = df.attr("shape");
  // Counts come from the full frame, so the line stays true when the reducer below shows a part of
  // the columns.
  py::object shape_line = widgets_attr("HTML")(
      py::arg("value") = "<h4>" + tbm::count_of(shape[0], "row", "rows") + " and " +
                         tbm::count_of(shape[1], "column", "columns") + "</h4>");
  // The reducer decides which columns are shown and calls on_render with them, so the table is not
  // built in this function. frame_keeper and parent_tabs travel in kw.
  py::object reducer = ns("ColumnsReducer")(
      py::arg("df") = df, py::arg("max_columns") = kMaxColumns,
      py::arg("on_render") = tbm::partial(py::cpp_function(&make_glimpse_table), df, kw), **kw);
  py::object notice = ns("notification")("Click on a row for column details.", py::arg("type") = "info");
  // The same spacer widget stands in two places, which works because ipywidgets can draw several
  // views of one widget.
  outlet.attr("children") = py::make_tuple(hint, shape_line, spacer, reducer, spacer, notice);
  return outlet;
}

// ---- column list -------------------------------------------------------------------------------

void columns_list_init(py::object self, py::object df, py::object df_column_indices, py::object frame_keeper,
                       py::object parent_tabs, py::kwargs) {
  // The range 0 to 1 matches the fraction index / n set in the loop.
  py::object progress = widgets_attr("FloatProgress")(py::arg("value") = 0.0, py::arg("min") = 0.0,
                                                       py::arg("max") = 1.0);
  self.attr("set_content")(progress, self.attr("loading"));
  py::object summary_outlet = summary_outlet_for(parent_tabs);
  py::list labels = tbm::builtin("list")(df_column_indices);
  const size_t n = py::len(labels);
  py::list buttons;
  for (size_t index = 0; index < n; ++index) {
    py::object label = labels[index];
    py::object button = ns("Button")(
        py::arg("description") = "show '" + tbm::to_str(py::str("{}").attr("format")(label)) + "'",
        py::arg("icon") = "external-link", py::arg("layout") = widgets_attr("Layout")(py::arg("width") = "200px"),
        py::arg("on_click") = ns("open_univariate_summary_callback")(label, frame_keeper, parent_tabs,
                                                                     py::arg("df") = df,
                                                                     py::arg("outlet") = summary_outlet));
    buttons.append(button);
    // Stays below 1: with 20 columns the tenth button sets 9 / 20 = 0.45 and the last one 0.95.
    // The bar does not need to fill up, since the final content replaces it.
    progress.attr("value") = static_cast<double>(index) / static_cast<double>(n);
    // Refreshes after the 10th, 20th and so on, to spare an update per button. With 25 columns the
    // last five appear with the final content. A new VBox is needed each time, because one made
    // earlier does not follow later appends to the list.
    if (index % 10 == 9) self.attr("set_content")(progress, widgets_attr("VBox")(buttons));
  }
  py::list final_content;
  final_content.append(widgets_attr("VBox")(buttons));
  // The outlet joins the page at the end, though the buttons know it from the start. A summary
  // opened by an early click becomes visible here.
  if (!summary_outlet.is_none()) final_content.append(summary_outlet);
  self.attr("set_content")(final_content);
}

// Same contract as make_glimpse_table: frame and keywords are bound by columns, the selection
// comes from the reducer.
py::object make_columns_list(py::object df, py::dict kwargs, py::object df_column_indices) {
  return ns("ColumnsList")(df, py::arg("df_column_indices") = df_column_indices, **kwargs);
}

// Checks the target and puts it into the hint's call text; the target does not change which
// buttons are built. The list itself comes from the reducer through make_columns_list.
py::object columns(py::object df, py::object target, py::object outlet, py::object loading, py::kwargs kwargs) {
  py::dict kw = tbm::dict_copy(kwargs);
  const bool has_target = tbm::truthy(target);
  std::string call = "tbm.columns(" + df_old_text();
  if (has_target) call += ", target=" + tbm::to_str(ns("string_to_code")(target));
  py::object hint = ns("get_function_hint")(call + ")", **kw);
  if (has_target && !tbm::truthy(df.attr("columns").attr("__contains__")(target))) {
    // The whole message is escaped, column names included, so a name containing < or & appears as
    // typed where the error is shown as HTML.
    tbm::raise_tabloom_error(tbm::html_escape("Target column " + tbm::to_str(py::str(target)) +
                                              " is not included in the dataframe columns " +
                                              tbm::to_str(py::str(df.attr("columns")))));
  }
  py::object reducer = ns("ColumnsReducer")(
      py::arg("df") = df, py::arg("max_columns") = kMaxColumns,
      py::arg("on_render") = tbm::partial(py::cpp_function(&make_columns_list), df, kw), **kw);
  outlet.attr("children") = py::make_tuple(hint, reducer);
  return outlet;
}

// ---- grid preview and overview ---------------------------------------------------------------

py::object grid_widget(py::object df, py::object show_rows, py::kwargs) {
  // By default a frame of 4 rows asks for 4 and one of 500 for 10. A value given by the caller is
  // not capped at the length of the frame.
  if (show_rows.is_none()) show_rows = py::int_(std::min<long long>(static_cast<long long>(py::len(df)), 10));
  py::object visible = show_rows.attr("__add__")(2);
  py::dict options;
  options["forceFitColumns"] = false;
  // a preview shows the frame; it never changes it
  options["editable"] = false;
  options["enableColumnReorder"] = true;
  // Equal minimum and maximum fix the height of the grid: 10 rows to show give 12 for both.
  // Further rows are reached by scrolling.
  options["minVisibleRows"] = visible;
  options["maxVisibleRows"] = visible;
  return ns("mosaicry").attr("show_grid")(df, py::arg("show_toolbar") = false, py::arg("grid_options") = options);
}

py::object preview(py::object df, py::kwargs) { return ns("grid_widget")(df); }

// A tab's content: the view bound under `name` when the tab loads.
py::object call_view(const std::string& name, py::args args, py::kwargs kwargs) {
  return ns(name.c_str())(*args, **kwargs);
}

// Binds the name and not the function, so the view is looked up when the tab loads and a binding
// replaced before then takes effect.
py::object view_by_name(const char* name) { return tbm::partial(py::cpp_function(&call_view), name); }

// The keys are the ones lazy_collection reads. It takes content[0] as the page and content[1] as
// the callback that loads it.
py::dict tab(const char* title, py::object content) {
  py::dict descriptor;
  descriptor["title"] = title;
  descriptor["content"] = content;
  return descriptor;
}

// Returns the hint and the tab strip as a pair. A tab gets a placeholder and a loader, so its view
// runs when the tab is first selected. lazy_tabs selects the first tab at once by default, so the
// glimpse is built right away, while patterns and correlations wait.
py::tuple overview(py::object df, py::object with_preview, py::object target, py::kwargs kwargs) {
  py::dict kw = tbm::dict_copy(kwargs);
  py::object hint = ns("get_function_hint")("tbm.plot(" + df_old_text() + ")", **kw);
  py::object lazy = ns("new_lazy_widget_decorator");
  py::list descriptors;
  descriptors.append(tab("Glimpse", lazy(view_by_name("glimpse"), df, **kw)));
  descriptors.append(tab("Predictor patterns", lazy(view_by_name("patterns"), df, **kw)));
  // Correlations is the one view here that receives the target, as its second positional argument.
  descriptors.append(tab("Correlation Matrix", lazy(view_by_name("correlations"), df, target, **kw)));
  return py::make_tuple(hint, ns("lazy_tabs")(descriptors, **kw));
}

}  // namespace

// df and outlet are keyword-only, so callers must name them, as both list builders above do.
// Without them the callback relies on frame_keeper or parent_tabs.
TBM_EXPLORE_BODY(open_univariate_summary_callback) {
  return py::cpp_function(&open_univariate_summary_callback, py::name("open_univariate_summary_callback"),
                          py::scope(m), py::arg("column"), py::arg("frame_keeper"), py::arg("parent_tabs"),
                          py::kw_only(), py::arg("df") = py::none(), py::arg("outlet") = py::none(),
                          "A click callback that opens the summary of the column: a new tab of parent_tabs, or "
                          "without a tab section column_summary(df, column) shown in outlet.");
}

// The base class is read from the module, so AsyncEmbeddable must be bound there before this body
// runs. The names uniques and missings are part of the contract, since glimpse_table_init calls
// them through self.
TBM_EXPLORE_BODY(GlimpseTable) {
  return tbm::PyClass("GlimpseTable", {m.attr("AsyncEmbeddable")})
      .doc("One row per column: data type, distinct and missing values. Above 10,000 rows the figures "
           "are first estimated on a seeded sample, then made exact row by row.")
      .def("init_embeddable", &glimpse_table_init, py::arg("df"), py::arg("df_column_indices"),
           py::arg("frame_keeper") = py::none(), py::arg("parent_tabs") = py::none())
      .def("missings", &missings, py::arg("df"), py::arg("column"), "(count, percent) of the missing values.")
      .def("uniques", &uniques, py::arg("df"), py::arg("column"),
           "(count, percent) of the distinct values; a text column's missing values count as one.")
      .build(tbm_explore::kModule);
}

TBM_EXPLORE_BODY(glimpse) {
  return py::cpp_function(&glimpse, py::name("glimpse"), py::scope(m), py::arg("df"), py::arg("outlet") = py::none(),
                          py::arg("loading") = py::none(),
                          "Every column of the frame in one table: data type, distinct and missing values.");
}

// Like GlimpseTable it needs AsyncEmbeddable to be bound in the module first.
TBM_EXPLORE_BODY(ColumnsList) {
  return tbm::PyClass("ColumnsList", {m.attr("AsyncEmbeddable")})
      .doc("One button per column; a click opens the column's summary.")
      .def("init_embeddable", &columns_list_init, py::arg("df") = py::none(), py::arg("df_column_indices") = py::none(),
           py::arg("frame_keeper") = py::none(), py::arg("parent_tabs") = py::none())
      .build(tbm_explore::kModule);
}

TBM_EXPLORE_BODY(columns) {
  return py::cpp_function(&columns, py::name("columns"), py::scope(m), py::arg("df"), py::arg("target") = py::none(),
                          py::arg("outlet") = py::none(), py::arg("loading") = py::none(),
                          "A button for every column of the frame that opens the column's summary.");
}

TBM_EXPLORE_BODY(grid_widget) {
  return py::cpp_function(&grid_widget, py::name("grid_widget"), py::scope(m), py::arg("df"),
                          py::arg("show_rows") = py::none(),
                          "A read-only grid of the frame's rows, sized for show_rows rows (at most 10 by default).");
}

TBM_EXPLORE_BODY(preview) {
  return py::cpp_function(&preview, py::name("preview"), py::scope(m), py::arg("df"),
                          "The grid of all rows of the frame, built in the background.");
}

TBM_EXPLORE_BODY(overview) {
  return py::cpp_function(&overview, py::name("overview"), py::scope(m), py::arg("df"),
                          py::arg("with_preview") = false, py::arg("target") = py::none(),
                          "The data-set overview: glimpse, predictor patterns and correlation matrix, each tab "
                          "built when first shown.");
}
