// Column-pair relations: the pair view (`plot`, `compare`), the lookup of the relation
// function of a pair of semantic classes by name, the 35 public relation functions, the
// tab strips behind them, the notices of the special classes, the two drill-downs, the column
// pair picker (`bivariate_plot`).
//
// Every name is looked up in the module namespace when it is used, so a replaced binding
// takes effect at once. State that a widget callback needs lives in dictionaries handed to
// functools.partial, where the garbage collector sees it.
#include "registry.h"

#include <deque>
#include <string>
#include <vector>

namespace {

using tbm_explore::ns;

// These words are spliced into function names such as "relation_id_to_any", so each entry needs a
// matching pair of relation functions registered further down. "datetime" is not one of them: it
// has its own branch in `compare`.
const std::vector<std::string> kSpecial = {"id", "constant", "empty", "only_nans"};

bool is_special(const std::string& cls) {
  for (const auto& s : kSpecial)
    if (s == cls) return true;
  return false;
}

// Argument names outlive the functions that were made with them.
const char* keep(const std::string& text) {
  // A deque leaves its existing elements in place when it grows at the end, so pointers handed out
  // earlier stay valid; a vector could move its strings and leave them dangling. Entries are not
  // removed, so call this while registering functions, not per plot.
  static std::deque<std::string> kept;
  kept.push_back(text);
  return kept.back().c_str();
}

py::object widget(const char* name) { return ns("widgets").attr(name); }

py::object html_widget(const std::string& value) { return widget("HTML")(py::arg("value") = value); }

py::object notice(const std::string& html, const char* type = "info") {
  return ns("notification")(html, py::arg("type") = type);
}

py::list list_of(std::initializer_list<py::object> items) {
  py::list out;
  for (const auto& item : items) out.append(item);
  return out;
}

py::dict tab(py::object title, py::object content) {
  py::dict d;
  d["title"] = title;
  d["content"] = content;
  return d;
}

py::object column_of(py::object df, py::object column) { return df.attr("__getitem__")(column); }

// For text that is joined into HTML, such as column labels and cell values: a label like "a<b"
// would otherwise be read as markup.
std::string esc(py::handle value) { return tbm::html_escape(tbm::to_str(value)); }

// The variable name that the code hints print for the frame, read on each call.
std::string df_old() { return tbm::to_str(ns("DF_OLD")); }

// ---- the pair view ----------------------------------------------------------------------------

// A column argument of `plot` is absent only when it is None or the empty text: 0 is the
// label of the first column of a frame read without a header.
bool column_given(py::handle value) {
  if (value.is_none()) return false;
  return !(PyUnicode_Check(value.ptr()) && PyUnicode_GetLength(value.ptr()) == 0);
}

py::object plot(py::object df, py::object x, py::object y, py::kwargs kwargs) {
  // Both flags are settled before dispatch, so an empty text counts as no column: x="" with y="b"
  // gives the summary of "b", and x="" with y=None gives the overview.
  bool has_x = column_given(x), has_y = column_given(y);
  if (has_x && has_y) return ns("compare")(df, x, y, **kwargs);
  if (has_x) return ns("_column_summary")(df, x, **kwargs);
  if (has_y) return ns("_column_summary")(df, y, **kwargs);
  return ns("overview")(df, **kwargs);
}

// Builds the two names from the class words: "numeric" and "cat2" give relation_numeric_to_cat2
// and relation_cat2_to_numeric. The second function expects its columns swapped, (y, x), which is
// how `render_pair_tabs` calls it.
py::tuple get_compare_functions(const std::string& a, const std::string& b) {
  std::string to, from;
  // A special class overrides the other class, and a's is tested first: "id" with "cat10" gives
  // relation_id_to_any and relation_any_to_id, while "constant" with "id" is handled as a constant
  // pair. In each case the word order in the name tells which argument is the special column.
  if (is_special(a)) {
    to = "relation_" + a + "_to_any";
    from = "relation_any_to_" + a;
  } else if (is_special(b)) {
    to = "relation_any_to_" + b;
    from = "relation_" + b + "_to_any";
  } else {
    to = "relation_" + a + "_to_" + b;
    from = "relation_" + b + "_to_" + a;
  }
  return py::make_tuple(ns(to.c_str()), ns(from.c_str()));
}

// Hands over the function with its arguments instead of calling it here, so a tab's content can be
// computed later. The kwargs reach fn after the positional arguments.
py::object lazy(py::object fn, py::tuple args, py::dict kwargs) {
  return ns("new_lazy_widget_decorator")(fn, *args, **kwargs);
}

// The sampler's render functions: the sample comes last.
py::object render_pair_tabs(py::object to_func, py::object from_func, py::object x, py::object y, py::dict kwargs,
                            py::object sample) {
  // `compare` binds the first five parameters with partial and the sampler supplies the sample, so
  // the sample has to stay the last parameter here and in the two render functions below.
  py::object summary = ns("_column_summary");
  py::list tabs;
  tabs.append(tab(py::str("A predicts B"), lazy(to_func, py::make_tuple(sample, x, y), kwargs)));
  // The columns are swapped along with the function: from_func takes the column it predicts from
  // first, which is y here.
  tabs.append(tab(py::str("B predicts A"), lazy(from_func, py::make_tuple(sample, y, x), kwargs)));
  // Labels need not be text, so titles go through to_str: column 0 gets the title "0", while the
  // summary call still receives the original label 0.
  tabs.append(tab(py::str(tbm::to_str(x)), lazy(summary, py::make_tuple(sample, x), kwargs)));
  tabs.append(tab(py::str(tbm::to_str(y)), lazy(summary, py::make_tuple(sample, y), kwargs)));
  return ns("lazy_tabs")(tabs);
}

// Draws one direction only, x to y, with no tab strip and no column summaries around it.
py::object render_directional(py::object to_func, py::object x, py::object y, py::dict kwargs, py::object sample) {
  return to_func(sample, x, y, **kwargs);
}

py::object render_datetime(py::object x, py::object y, py::object x_desc, py::object y_desc, py::dict kwargs,
                           py::object sample) {
  return ns("_datetime_bivariate_plot")(sample, x, y, x_desc, y_desc, **kwargs);
}

py::object sampler(py::object df, py::object on_render) {
  // The option is read on each call, so a changed row limit applies to the next plot without a
  // reload.
  py::object limit = ns("get_option")("plotly.row_limit");
  return ns("RowsSampler")(py::arg("df") = df, py::arg("max_rows") = limit, py::arg("on_render") = on_render);
}

py::object compare(py::object df, py::object x, py::object y, py::object directional, py::object x_not_numeric,
                   py::object y_not_numeric, py::kwargs kwargs) {
  py::dict kw = tbm::dict_copy(kwargs);
  // The hint is made up front but returned only with a drawn pair: the missing-column error and
  // the single-column summary below are returned on their own, so callers get either one object or
  // a (hint, sampler) tuple.
  std::string text = "tbm.plot(" + df_old() + ", " + tbm::string_to_code(x) + ", " + tbm::string_to_code(y) + ")";
  py::object hint = ns("get_function_hint")(text, **kw);
  py::list both = list_of({x, y});
  // This check has to precede the lookups by label below, which would raise a bare KeyError for an
  // unknown column.
  if (tbm::truthy(ns("columns_do_not_exist")(df, both))) {
    return ns("columns_missing_error")(df, both, "Error when trying to show the Bivariate Plot:");
  }
  // A column paired with itself gets its plain summary. The test is Python's ==, so the labels 0
  // and 0.0 count as the same column.
  if (x.equal(y)) return ns("_column_summary")(df, x, **kw);
  py::object classify = ns("semantic_column_class");
  // The classes come from the full frame, not from the sample, so the choice of relation functions
  // stays the same whatever rows the sampler passes on.
  py::object x_desc = classify(column_of(df, x), py::arg("exclude_numeric") = x_not_numeric);
  py::object y_desc = classify(column_of(df, y), py::arg("exclude_numeric") = y_not_numeric);
  std::string xd = tbm::to_str(x_desc), yd = tbm::to_str(y_desc);
  // Tested before `directional`, so a pair with a datetime column shows the datetime tabs whether
  // or not a single direction was asked for.
  if (xd == "datetime" || yd == "datetime") {
    return py::make_tuple(
        hint, sampler(df, tbm::partial(py::cpp_function(&render_datetime), x, y, x_desc, y_desc, kw)));
  }
  // The order of the tuple matters: funcs[0] goes from x to y and is the one a directional view
  // uses, funcs[1] goes from y to x.
  py::tuple funcs = ns("get_compare_functions")(x_desc, y_desc);
  if (tbm::truthy(directional)) {
    return py::make_tuple(hint, sampler(df, tbm::partial(py::cpp_function(&render_directional), funcs[0], x, y, kw)));
  }
  return py::make_tuple(
      hint, sampler(df, tbm::partial(py::cpp_function(&render_pair_tabs), funcs[0], funcs[1], x, y, kw)));
}

py::object datetime_bivariate_plot(py::object df, py::object x, py::object y, py::object x_desc, py::object y_desc,
                                   py::kwargs kwargs) {
  py::dict kw = tbm::dict_copy(kwargs);
  // Puts the datetime column first; at least one of the two classes has to be "datetime". For
  // x="city" (cat10) and y="day" (datetime) the swap makes x "day" and y "city". Labels and
  // classes must be swapped together, or the lookup below would pick a function for the wrong
  // order.
  if (tbm::to_str(x_desc) != "datetime") {
    std::swap(x, y);
    std::swap(x_desc, y_desc);
  }
  // Looked up only after the swap: cat10 before datetime would select relation_cat10_to_datetime,
  // which shows just the notice that there is no visualization, while datetime before cat10
  // selects a time chart.
  py::tuple funcs = ns("get_compare_functions")(x_desc, y_desc);
  py::object to_func = funcs[0];
  py::list tabs;
  // After the swap, y is still a datetime column only if both are. The same function then serves
  // both directions, with the columns exchanged in the second tab.
  if (tbm::to_str(y_desc) == "datetime") {
    tabs.append(tab(py::str("A predicts B"), lazy(to_func, py::make_tuple(df, x, y), kw)));
    tabs.append(tab(py::str("B predicts A"), lazy(to_func, py::make_tuple(df, y, x), kw)));
  } else {
    tabs.append(tab(py::str("Over time"), lazy(to_func, py::make_tuple(df, x, y), kw)));
  }
  py::object summary = ns("_column_summary");
  tabs.append(tab(py::str(tbm::to_str(x)), lazy(summary, py::make_tuple(df, x), kw)));
  tabs.append(tab(py::str(tbm::to_str(y)), lazy(summary, py::make_tuple(df, y), kw)));
  return ns("lazy_tabs")(tabs);
}

// ---- the public relation functions -------------------------------------------------------------

py::object time_chart_relation(py::module_ m, const char* name) {
  // The outlet has to be a widget that accepts `children`; the chart replaces whatever it held.
  // The unnamed parameter is `loading`, accepted so that callers can pass it but not used.
  return py::cpp_function(
      [](py::object df, py::object x, py::object y, py::object outlet, py::object, py::kwargs kwargs) {
        py::object chart = ns("BivariateTimeChart")(df, x, y, **kwargs);
        outlet.attr("children") = list_of({chart});
        return outlet;
      },
      py::name(name), py::scope(m), py::arg("df"), py::arg("x"), py::arg("y"), py::arg("outlet") = py::none(),
      py::arg("loading") = py::none(), "The time chart of the datetime column x against y.");
}

// The column parameter names of a score-and-tabs function: its class words, with _a and _b
// where both are the same.
std::pair<const char*, const char*> column_parameters(const std::string& a, const std::string& b) {
  // Two Python parameters cannot share a name, hence the suffixes: cat10 with cat10 gives cat10_a
  // and cat10_b, numeric with cat2 gives numeric and cat2. Callers may pass these names as
  // keywords, so they are part of the public interface.
  if (a == b) return {keep(a + "_a"), keep(b + "_b")};
  return {keep(a), keep(b)};
}

py::object score_and_tabs_relation(py::module_ m, const std::string& a, const std::string& b) {
  // The public name and the tab builder's name differ by the leading underscore: "cat10" and
  // "numeric" give relation_cat10_to_numeric, which calls _relation_cat10_to_numeric. The lambda
  // holds its own copy of the second name, as these locals end with the call.
  std::string name = "relation_" + a + "_to_" + b;
  std::string impl = "_" + name;
  auto params = column_parameters(a, b);
  return py::cpp_function(
      [impl](py::object df, py::object first, py::object second, py::object outlet, py::object, py::kwargs kwargs) {
        // the score is requested first: it computes in the background while the tabs are built
        py::object score = ns("_model_score_html_statement")(df, second, py::arg("feature") = first);
        // The extra keyword arguments go to the tabs alone; the score request above gets just the
        // target (second) and the feature (first).
        py::object tabs = ns(impl.c_str())(df, first, second, **kwargs);
        // The outlet is filled once both parts exist, so an exception while building the tabs
        // leaves its earlier content in place.
        outlet.attr("children") = list_of({score, tabs});
        return outlet;
      },
      py::name(keep(name)), py::scope(m), py::arg("df"), py::arg(params.first), py::arg(params.second),
      py::arg("outlet") = py::none(), py::arg("loading") = py::none(),
      "How well the first column predicts the second, above the tabs of the pair's plots.");
}

// A relation that shows one view of the special-class relations, with the two columns in
// the given order (swapped: y first).
py::object forwarding_relation(py::module_ m, const char* name, const char* view, bool swapped) {
  // The view's name is stored, not the function, so it is resolved on each call. `outlet` and
  // `loading` are not parameters of the relation: they travel in kwargs to the view, which names
  // them if it needs them.
  std::string target = view;
  return py::cpp_function(
      [target, swapped](py::object df, py::object x, py::object y, py::kwargs kwargs) {
        // The special-class views take the special column first. relation_any_to_id(df, "a",
        // "key") therefore calls _relation_id_to_any(df, "key", "a").
        if (swapped) return ns(target.c_str())(df, y, x, **kwargs);
        return ns(target.c_str())(df, x, y, **kwargs);
      },
      py::name(name), py::scope(m), py::arg("df"), py::arg("x"), py::arg("y"),
      "The notice or view of the pair's special column.");
}

// ---- the special-class views -------------------------------------------------------------------

py::object has_no_visualization_yet(py::object, py::object x, py::object y, py::kwargs) {
  std::string text = "So far, we don't provide a visualization of '" + esc(x) + "' and '" + esc(y) + "' yet.";
  std::string contact = tbm::to_str(ns("get_option")("deployment.contact_email"));
  // An empty contact option drops the whole sentence, so the notice does not end in an address
  // that is not there.
  if (!contact.empty()) {
    text += " If you need this kind of visualization, please contact us via " + tbm::html_escape(contact);
  }
  // The notice is returned rather than placed in an outlet; an `outlet` passed by the caller ends
  // up in the ignored kwargs.
  return notice(text, "info");
}

// The text is used as HTML as it stands, so callers have to escape each label or value they
// insert, as the three notices below do with `esc`.
py::object show_text(py::object outlet, const std::string& html) {
  outlet.attr("children") = list_of({html_widget(html)});
  return outlet;
}

py::object only_nans_to_any(py::object, py::object column, py::object, py::object outlet, py::object, py::kwargs) {
  return show_text(outlet, "There are no reasonable visualizations because the column '" + esc(column) +
                               "' only contains missing values.");
}

py::object empty_to_any(py::object, py::object column, py::object, py::object outlet, py::object, py::kwargs) {
  return show_text(outlet, "There are no reasonable visualizations because the column '" + esc(column) +
                               "' is empty. It contains no values.");
}

py::object constant_to_any(py::object df, py::object column, py::object, py::object outlet, py::object,
                           py::kwargs) {
  // Missing values are dropped first because a constant column may still have gaps: for [NaN, 5,
  // 5] the notice shows 5, not NaN. At least one value must be present, as iloc[0] raises on an
  // empty series.
  py::object value = column_of(df, column).attr("dropna")().attr("iloc").attr("__getitem__")(0);
  return show_text(outlet, "There are no reasonable visualizations because the column '" + esc(column) +
                               "' only has a single, constant value:<br>" + esc(value) + "<br>");
}

// Shared by both directions: the ID column comes first in the preview whichever side of the pair
// it was on, so `id_to_any` and `any_to_id` differ only in the order of their parameters.
py::object id_view(py::object df, py::object id_col, py::object any_col, py::object outlet) {
  py::object info = ns("_user_info_when_one_column_is_id")(id_col);
  py::object reordered = ns("change_df_column_order")(df, list_of({id_col, any_col}));
  outlet.attr("children") = list_of({info, ns("preview")(reordered)});
  return outlet;
}

py::object id_to_any(py::object df, py::object id_col, py::object any_col, py::object outlet, py::object,
                     py::kwargs) {
  return id_view(df, id_col, any_col, outlet);
}

py::object any_to_id(py::object df, py::object any_col, py::object id_col, py::object outlet, py::object,
                     py::kwargs) {
  return id_view(df, id_col, any_col, outlet);
}

// ---- the relation tabs -----------------------------------------------------------------------

struct TabRow {
  const char* title;  // "{N}" stands for the breakpoint
  // Name of the plot function in the module namespace. It is resolved when the strip is built, so
  // a misspelt name shows up then and not at import.
  const char* content;
  bool reduce;  // through cat300_downsample_cat10_plot
};

// One strip of tabs: the module function that shows it, and its rows in the order in which the
// tabs appear.
struct TabBuilder {
  const char* name;
  std::vector<TabRow> tabs;
};

const std::vector<TabBuilder>& tab_builders() {
  // Built on the first call and kept for the life of the process, so the indexes that
  // `relation_tabs` captures stay valid. Entries are found by name and may be reordered freely.
  // The rows cover each ordered pair of numeric, cat2, cat10 and cat300; datetime and the special
  // classes are served elsewhere.
  static const std::vector<TabBuilder> table = {
      {"_relation_numeric_to_numeric",
       {{"Density plot", "hexbin", false},
        {"Predictive Power Plot", "numeric_to_numeric_ppplot", false},
        {"Scatter", "scatter", false}}},
      {"_relation_numeric_to_cat2",
       {{"Stacked Histogram", "stacked_histogram", false},
        {"Predictive Power Plot", "numeric_to_cat2_ppplot", false}}},
      {"_relation_numeric_to_cat10", {{"Stacked Histogram", "stacked_histogram", false}}},
      {"_relation_numeric_to_cat300", {{"Drilldown", "numeric_to_cat_drilldown", false}}},
      {"_relation_cat2_to_numeric", {{"Box Plot", "boxplot", false}}},
      {"_relation_cat2_to_cat2", {{"Mosaic", "mosaic_plot", false}}},
      {"_relation_cat2_to_cat10", {{"Predictive Power Plot", "cat2_to_cat10_ppplot", false}}},
      {"_relation_cat2_to_cat300", {{"Drilldown", "cat_to_cat_uniques_table", false}}},
      {"_relation_cat10_to_numeric", {{"Boxplot", "boxplot", false}}},
      {"_relation_cat10_to_cat2",
       {{"Stacked Bar Chart", "stacked_bar_chart_sorted_by_x", false},
        {"Predictive Power Plot", "cat10_to_cat2_ppplot", false}}},
      {"_relation_cat10_to_cat10",
       {{"Stacked Bar Chart", "stacked_bar_chart_sorted_by_x", false},
        {"Predictive Power Plot", "cat10_to_cat10_ppplot", false}}},
      {"_relation_cat10_to_cat300", {{"Drilldown", "cat_to_cat_uniques_table", false}}},
      {"_relation_cat300_to_numeric", {{"Top{N}", "boxplot", true}}},
      {"_relation_cat300_to_cat2",
       {{"Stacked Bar Chart", "stacked_bar_chart_sorted_by_x", true},
        {"Top {N} PP Plot", "cat10_to_cat2_ppplot", true}}},
      {"_relation_cat300_to_cat10", {{"Top{N}", "cat10_to_cat10_ppplot", true}}},
      {"_relation_cat300_to_cat300", {{"Drilldown", "cat_to_cat_uniques_table", true}}},
  };
  return table;
}

py::object build_relation_tabs(size_t index, py::object df, py::object x, py::object y, py::kwargs kwargs) {
  py::dict kw = tbm::dict_copy(kwargs);
  // The breakpoint is read on each build, so titles follow its current value.
  std::string n = tbm::to_str(ns("CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT"));
  py::list tabs;
  for (const TabRow& row : tab_builders()[index].tabs) {
    // With a breakpoint of 10, "Top{N}" becomes "Top10" and "Top {N} PP Plot" becomes "Top 10 PP
    // Plot"; a title without the placeholder is unchanged.
    std::string title = tbm::replace_all(row.title, "{N}", n);
    // For a reduced row the plot function becomes the first argument of the downsampling function,
    // followed by df, x and y; otherwise the plot function is the one made lazy.
    py::object content = row.reduce ? lazy(ns("cat300_downsample_cat10_plot"), py::make_tuple(ns(row.content), df, x, y), kw)
                                    : lazy(ns(row.content), py::make_tuple(df, x, y), kw);
    tabs.append(tab(py::str(title), content));
  }
  return ns("lazy_tabs")(tabs);
}

py::object relation_tabs(py::module_ m, const char* name) {
  // The search runs once, at registration, and the lambda keeps just the index. The name has to be
  // in the table, since a match is the only thing that ends the loop: a new TBM_RELATION_TABS line
  // needs a table entry as well.
  size_t index = 0;
  while (std::string(tab_builders()[index].name) != name) ++index;
  // Only this pair has parameter names of its own. `score_and_tabs_relation` passes the columns by
  // position, so it works with either naming.
  bool both_cat300 = std::string(name) == "_relation_cat300_to_cat300";
  return py::cpp_function(
      [index](py::object df, py::object x, py::object y, py::kwargs kwargs) {
        return build_relation_tabs(index, df, x, y, kwargs);
      },
      py::name(name), py::scope(m), py::arg("df"), py::arg(both_cat300 ? "cat300_a" : "x"),
      py::arg(both_cat300 ? "cat300_b" : "y"), "The lazy tabs of the plots of the pair, the first drawn at once.");
}

// ---- drill-downs --------------------------------------------------------------------------------

// The selected group values, split into the present ones and whether the missing group is among
// them: a missing key (None, NaN, NaT, NA) is selected with isna(), as isin() does not match
// every kind of missing value to every other (None against NaN on pandas 2).
struct GroupSelection {
  py::list present;
  bool missing = false;
};

// Splits the keys of the selected rows: ["a", None, "b"] gives present ["a", "b"] and missing
// true. Several kinds of missing key collapse into the one flag, and the order of the present keys
// is kept.
GroupSelection split_missing(py::list values) {
  GroupSelection selection;
  py::object isna = ns("pd").attr("isna");
  for (auto value : values) {
    if (tbm::truthy(isna(value))) {
      selection.missing = true;
    } else {
      selection.present.append(value);
    }
  }
  return selection;
}

// Writes the pandas expression for what `selection_mask` computes, so the two have to change
// together. With T for df[column], keys a and b plus the missing group give df[T.isin([a, b]) |
// T.isna()].
std::string filter_text(py::object column, const GroupSelection& selection) {
  std::string target = "df[" + tbm::string_to_code(column) + "]";
  std::string condition;
  // The isin part is left out only when the missing group is the whole selection, which gives
  // plain df[T.isna()]. With neither kind selected it stays as isin([]), which matches no row, so
  // the brackets are not left empty.
  if (py::len(selection.present) > 0 || !selection.missing) {
    std::string list;
    for (size_t i = 0; i < py::len(selection.present); ++i) {
      if (i) list += ", ";
      list += tbm::string_to_code(py::object(selection.present[i]));
    }
    condition = target + ".isin([" + list + "])";
  }
  if (selection.missing) condition += (condition.empty() ? "" : " | ") + target + ".isna()";
  return "df[" + condition + "]";
}

py::object selection_mask(py::object series, const GroupSelection& selection) {
  // With no present keys, isin([]) is False on every row, so the result is then the isna() part
  // alone.
  py::object mask = series.attr("isin")(selection.present);
  if (selection.missing) mask = mask.attr("__or__")(series.attr("isna")());
  return mask;
}

void handle_selection_changed(py::dict state, py::object event, py::object) {
  py::list positions = tbm::builtin("list")(event["new"]);
  // Clearing the selection keeps the last subset on display instead of emptying the outlet.
  if (py::len(positions) == 0) return;
  py::object cat = state["cat300"], other = state["y_any"], df = state["df"];
  // The event gives row positions, not keys, so they have to be applied to the frame the grid
  // holds now rather than to the table it was created with.
  py::object shown = state["grid"].attr("get_changed_df")();
  py::object rows = shown.attr("iloc").attr("__getitem__")(positions);
  // Reads the group keys under the label `cat`, which is a column of the grid's table thanks to
  // the reset_index() in `uniques_table`.
  GroupSelection selection = split_missing(column_of(rows, cat).attr("unique")().attr("tolist")());
  std::string header = "<h3>Selected subset:</h3>";
  // The flag is off for binned tables: their key column exists only in the drill-down's own copy
  // of the frame, so the printed filter would not run on the user's frame.
  if (tbm::truthy(state["show_df_subset_string"])) header += "<br>" + tbm::html_escape(filter_text(cat, selection));
  // The mask runs over the source frame, not the table of groups: selecting one row that counts 40
  // rows yields a subset of those 40.
  py::object mask = selection_mask(column_of(df, cat), selection);
  py::object subset = ns("change_df_column_order")(df.attr("__getitem__")(mask), list_of({cat, other}));
  py::object summary = ns("generic_summary")(ns("column_object_distribution"));
  py::list tabs;
  tabs.append(tab(py::str("Subset " + tbm::to_str(other)), lazy(summary, py::make_tuple(subset, other), py::dict())));
  tabs.append(tab(py::str("Raw data view"), lazy(ns("preview"), py::make_tuple(subset), py::dict())));
  py::object outlet = state["filter_outlet"];
  tbm::replace_children(outlet, list_of({html_widget(header), ns("lazy_tabs")(tabs)}));
}

py::object uniques_table(py::object df, py::object cat, py::object other) {
  py::object pair = df.attr("__getitem__")(list_of({cat, other}));
  // Rows without a value of `cat` form a group of their own, counted by its size (a count of `cat` would
  // read 0 there), so the table's row counts add up to the frame's.
  py::object groups = pair.attr("groupby")(cat, py::arg("observed") = false, py::arg("dropna") = false);
  // Because of observed=False above, a category without rows keeps its line with a count of 0, so
  // an empty bin from `set_bin_size` is still listed.
  py::object counts = groups.attr("__getitem__")(cat).attr("size")();
  // nunique() skips missing values, so a group whose `other` values are all missing reads 0 here
  // while its row count does not.
  py::object distinct = groups.attr("__getitem__")(other).attr("nunique")();
  // Both series come from the same groupby and share its index of group keys, so joining along
  // axis 1 puts the two numbers of a group on one row.
  py::object joined = ns("pd").attr("concat")(
      list_of({distinct.attr("rename")("Unique values of " + tbm::to_str(other)), counts.attr("rename")("Subset row count")}),
      py::arg("axis") = 1);
  // Turns the group keys from the index back into a column named `cat`, which the sort below and
  // the selection handler look up by that name.
  joined = joined.attr("reset_index")();
  // Sorting puts the missing group last, the pandas default, and binned keys in interval order;
  // ignore_index renumbers the rows from 0 in the sorted order.
  return joined.attr("sort_values")(cat, py::arg("ignore_index") = true);
}

py::tuple cat_to_cat_uniques_table(py::object df, py::object cat, py::object other, py::object show_string,
                                   py::kwargs) {
  // The trailing kwargs are accepted and ignored, so the callers that forward all their options
  // can do so here.
  py::object table = uniques_table(df, cat, other);
  py::object grid = ns("grid_widget")(table);
  py::object filter_outlet = widget("VBox")();
  filter_outlet.attr("children") = list_of({notice(
      "Click on a row in the interactive table to see the distribution of " + esc(other) + " in the selected subset.",
      "info")});
  // The keys have to match those read in `handle_selection_changed`. Grid and outlet are stored
  // too, as the handler reads the first and refills the second.
  py::dict state;
  state["df"] = df;
  state["cat300"] = cat;
  state["y_any"] = other;
  state["grid"] = grid;
  state["filter_outlet"] = filter_outlet;
  state["show_df_subset_string"] = show_string;
  // partial puts the state first; the grid then adds the event and itself, which makes up the
  // handler's three parameters.
  grid.attr("on")("selection_changed", tbm::partial(py::cpp_function(&handle_selection_changed), state));
  return py::make_tuple(grid, filter_outlet);
}

void set_bin_size(py::dict state, py::object bins) {
  state["bins"] = bins;
  // Despite its name this is no new copy: it is the frame that `numeric_to_cat_drilldown` copied
  // once. Each call overwrites the same binned column in it, so columns do not pile up as the
  // slider moves.
  py::object copy = state["df"];
  py::object binned = state["binned"];
  // An integer `bins` makes bins of equal width, closed on the left: for values 0 to 100 and 10
  // bins, 10 falls in [10, 20). pandas widens the last edge slightly, to 100.1 here, so the
  // maximum stays in the last bin. retbins makes the result a pair, of which only the bin column
  // is used.
  py::tuple cut = ns("pd").attr("cut")(column_of(copy, state["x"]), py::arg("bins") = bins, py::arg("right") = false,
                                       py::arg("retbins") = true);
  tbm::set_item(copy, binned, cut[0]);
  py::dict kw = state["kwargs"];
  py::object table =
      ns("cat_to_cat_uniques_table")(copy, binned, state["y"], py::arg("show_df_subset_string") = false, **kw);
  // The outlet is changed last, so a failing cut or table leaves the earlier table in place, or no
  // children at all on the first draw, which is what `numeric_to_cat_drilldown` tests for.
  tbm::replace_children(state["plot_outlet"], list_of({table}));
}

py::tuple numeric_to_cat_drilldown(py::object df, py::object x, py::object y, py::kwargs kwargs) {
  py::dict state;
  // The binned column is written into this frame, so a deep copy keeps it out of the caller's.
  state["df"] = df.attr("copy")(py::arg("deep") = true);
  state["x"] = x;
  state["y"] = y;
  state["binned"] = py::str("binned " + tbm::to_str(x));
  state["kwargs"] = tbm::dict_copy(kwargs);
  py::object plot_outlet = widget("VBox")();
  state["plot_outlet"] = plot_outlet;
  // The default of 10 appears twice and has to agree: the form takes it from the Parameter below,
  // while the bare setter() call near the end falls back on the one given here.
  py::object setter =
      tbm::partial(py::cpp_function(&set_bin_size, py::arg("state"), py::arg("bins") = 10), state);
  // the form reads the parameter and its default from the signature
  py::object inspect = py::module_::import("inspect");
  py::object parameter = inspect.attr("Parameter")("bins", inspect.attr("Parameter").attr("POSITIONAL_OR_KEYWORD"),
                                                   py::arg("default") = 10);
  // A functools.partial has no __name__ of its own. The explicit signature lists `bins` alone,
  // which keeps `state` from being taken for a form input.
  setter.attr("__name__") = "set_bin_size";
  setter.attr("__signature__") = inspect.attr("Signature")(list_of({parameter}));
  // building the form draws the table for the default once
  py::object form = ns("interactive")(setter, py::arg("bins") = py::make_tuple(2, 100, 1));
  // The slider then reports its value on release instead of at every step of a drag, so the frame
  // is binned and grouped once per change.
  for (auto control : form.attr("kwargs_widgets")) control.attr("continuous_update") = false;
  // a failure of that first draw was caught by the form: drawing again lets it reach the caller
  if (py::len(plot_outlet.attr("children")) == 0) setter();
  return py::make_tuple(form, plot_outlet);
}

// ---- the column pair picker ---------------------------------------------------------------------

void update_comparison_outlet(py::dict state, py::object a, py::object b) {
  py::dict kw = state["kwargs"];
  // The call returns a widget and a function to start its work. The widget goes into the outlet
  // first and the function is called after that, so the outlet has its new content before the
  // comparison is computed.
  py::tuple pair = ns("lazy_widget_old")(ns("compare"), py::make_tuple(state["df"], a, b), kw);
  tbm::replace_children(state["comparison_outlet"], list_of({pair[0]}));
  pair[1]();
}

void on_pick(py::dict state, py::object) {
  // Ignores which picker fired and reads both, so a change of either one redraws the pair as it
  // now stands.
  update_comparison_outlet(state, state["dd_col_a"].attr("value"), state["dd_col_b"].attr("value"));
}

py::object picker_row(const char* label, py::object picker) {
  // The fixed label width lines up the two pickers, although "Plot" and "and" differ in length.
  py::object text = widget("HTML")(py::arg("value") = label, py::arg("layout") = widget("Layout")(py::arg("width") = "40px"));
  py::object row = widget("HBox")(list_of({text, picker}));
  row.attr("add_class")("tabloom-overflow-visible");
  return row;
}

// Returns None when every label equals the given one, which can happen in a frame with repeated
// labels.
py::object first_other_than(py::list columns, py::object column) {
  for (auto c : columns)
    if (!c.equal(column)) return py::reinterpret_borrow<py::object>(c);
  return py::none();
}

py::object bivariate_plot(py::object df, py::object col_a, py::object col_b, py::kwargs kwargs) {
  py::dict kw = tbm::dict_copy(kwargs);
  std::string text = "tbm.bivariate_plot(" + df_old();
  if (!col_a.is_none() && col_b.is_none()) {
    text += ", " + tbm::string_to_code(col_a);
  } else if (!col_a.is_none()) {
    text += ", " + tbm::string_to_code(col_a) + ", " + tbm::string_to_code(col_b);
  }
  text += ")";
  py::object hint = ns("get_function_hint")(text, **kw);
  py::list columns = tbm::builtin("list")(df.attr("columns"));
  // The defaults below need a second column to choose. This early return gives the warning alone,
  // without the hint or the pickers.
  if (py::len(columns) < 2) {
    return notice("tbm.bivariate_plot needs a frame with at least two columns.", "warning");
  }
  // Each missing column is chosen to differ from the other one, and col_a is settled first. For
  // columns a, b, c: nothing given yields a and b; col_a="b" yields b and a; col_b="a" yields b
  // and a.
  if (col_a.is_none()) col_a = col_b.is_none() ? py::object(columns[0]) : first_other_than(columns, col_b);
  if (col_b.is_none()) col_b = first_other_than(columns, col_a);
  py::dict state;
  state["df"] = df;
  state["kwargs"] = kw;
  state["comparison_outlet"] = widget("VBox")();
  // The pickers are added to `state` only after the callback is bound to it. This works because
  // the partial holds the dictionary itself and `on_pick` reads the keys when it runs.
  py::object callback = tbm::partial(py::cpp_function(&on_pick), state);
  auto picker = [&](py::object value) {
    return ns("Singleselect")(py::arg("value") = value, py::arg("options") = columns,
                              py::arg("placeholder") = "Choose column", py::arg("width") = "md",
                              py::arg("set_soft_value") = true, py::arg("on_change") = callback);
  };
  state["dd_col_a"] = picker(col_a);
  state["dd_col_b"] = picker(col_b);
  // The first draw is requested explicitly, with the values read back from the pickers so that
  // plot and pickers agree.
  update_comparison_outlet(state, state["dd_col_a"].attr("value"), state["dd_col_b"].attr("value"));
  return py::make_tuple(hint, picker_row("Plot", state["dd_col_a"]), picker_row("and", state["dd_col_b"]),
                        html_widget("<br>"), state["comparison_outlet"]);
}

}  // namespace

// ---- bodies -------------------------------------------------------------------------------------

TBM_EXPLORE_BODY(plot) {
  return py::cpp_function(&plot, py::name("plot"), py::scope(m), py::arg("df"), py::arg("x") = py::none(),
                          py::arg("y") = py::none(),
                          "The pair view of columns x and y, the summary of the one column given, or the data-set "
                          "overview when no column is given.");
}

TBM_EXPLORE_BODY(get_compare_functions) {
  return py::cpp_function(&get_compare_functions, py::name("get_compare_functions"), py::scope(m),
                          py::arg("col_a_desc"), py::arg("col_b_desc"),
                          "(compare_to_func, compare_from_func): the relation functions for the pair of classes.");
}

TBM_EXPLORE_BODY(compare) {
  // `directional` and the two `_not_numeric` flags are named parameters, so they are taken out of
  // the kwargs that `compare` passes on to the relation functions.
  return py::cpp_function(&compare, py::name("compare"), py::scope(m), py::arg("df"), py::arg("x"), py::arg("y"),
                          py::arg("directional") = false, py::arg("x_not_numeric") = false,
                          py::arg("y_not_numeric") = false,
                          "The pair view of columns x and y: how each predicts the other, and both summaries.");
}

TBM_EXPLORE_BODY(_datetime_bivariate_plot) {
  // Both classes are required: the function does not classify the columns itself but relies on
  // what `compare` found on the full frame.
  return py::cpp_function(&datetime_bivariate_plot, py::name("_datetime_bivariate_plot"), py::scope(m),
                          py::arg("df"), py::arg("x"), py::arg("y"), py::arg("x_desc"), py::arg("y_desc"),
                          "The tabs of a pair with a datetime column.");
}

#define TBM_TIME_CHART(name) \
  TBM_EXPLORE_BODY(name) { return time_chart_relation(m, #name); }
// Charts are registered with datetime first only, since `datetime_bivariate_plot` reorders its
// columns that way before the lookup.
TBM_TIME_CHART(relation_datetime_to_datetime)
TBM_TIME_CHART(relation_datetime_to_cat300)
TBM_TIME_CHART(relation_datetime_to_cat10)
TBM_TIME_CHART(relation_datetime_to_cat2)
TBM_TIME_CHART(relation_datetime_to_numeric)

#define TBM_SCORE_AND_TABS(a, b) \
  TBM_EXPLORE_BODY(relation_##a##_to_##b) { return score_and_tabs_relation(m, #a, #b); }
TBM_SCORE_AND_TABS(cat300, cat300)
TBM_SCORE_AND_TABS(cat300, cat10)
TBM_SCORE_AND_TABS(cat300, cat2)
TBM_SCORE_AND_TABS(cat300, numeric)
TBM_SCORE_AND_TABS(cat10, cat300)
TBM_SCORE_AND_TABS(cat10, cat10)
TBM_SCORE_AND_TABS(cat10, cat2)
TBM_SCORE_AND_TABS(cat10, numeric)
TBM_SCORE_AND_TABS(cat2, cat300)
TBM_SCORE_AND_TABS(cat2, cat10)
TBM_SCORE_AND_TABS(cat2, cat2)
TBM_SCORE_AND_TABS(cat2, numeric)
TBM_SCORE_AND_TABS(numeric, cat300)
TBM_SCORE_AND_TABS(numeric, cat10)
TBM_SCORE_AND_TABS(numeric, cat2)
TBM_SCORE_AND_TABS(numeric, numeric)

#define TBM_FORWARDING(name, view, swapped) \
  TBM_EXPLORE_BODY(name) { return forwarding_relation(m, #name, view, swapped); }
TBM_FORWARDING(relation_cat300_to_datetime, "_relation_has_no_visualization_yet", false)
TBM_FORWARDING(relation_cat10_to_datetime, "_relation_has_no_visualization_yet", false)
TBM_FORWARDING(relation_cat2_to_datetime, "_relation_has_no_visualization_yet", false)
// no view of a numeric column over a datetime one yet: the same notice as its siblings
TBM_FORWARDING(relation_numeric_to_datetime, "_relation_has_no_visualization_yet", false)
TBM_FORWARDING(relation_only_nans_to_any, "_relation_only_nans_to_any", false)
TBM_FORWARDING(relation_any_to_only_nans, "_relation_only_nans_to_any", true)
TBM_FORWARDING(relation_empty_to_any, "_relation_empty_to_any", false)
TBM_FORWARDING(relation_any_to_empty, "_relation_empty_to_any", true)
TBM_FORWARDING(relation_constant_to_any, "_relation_constant_to_any", false)
TBM_FORWARDING(relation_any_to_constant, "_relation_constant_to_any", true)
TBM_FORWARDING(relation_constant_to_id, "_relation_constant_to_any", true)
TBM_FORWARDING(relation_id_to_any, "_relation_id_to_any", false)
TBM_FORWARDING(relation_any_to_id, "_relation_id_to_any", true)
TBM_FORWARDING(relation_id_to_id, "_relation_any_to_id", false)

TBM_EXPLORE_BODY(_relation_has_no_visualization_yet) {
  // No `outlet` parameter is declared, so one passed by a forwarding relation is absorbed by
  // kwargs.
  return py::cpp_function(&has_no_visualization_yet, py::name("_relation_has_no_visualization_yet"), py::scope(m),
                          py::arg("df"), py::arg("x"), py::arg("y"),
                          "A notice that the pair of x and y has no visualization yet.");
}

// `first` and `second` are the Python names of the two columns in the order in which fn declares
// them; exchanging them would mislabel keyword arguments without any compile error.
#define TBM_SPECIAL_VIEW(view, fn, first, second, doc)                                                      \
  TBM_EXPLORE_BODY(view) {                                                                                  \
    return py::cpp_function(&fn, py::name(#view), py::scope(m), py::arg("df"), py::arg(first),             \
                            py::arg(second), py::arg("outlet") = py::none(), py::arg("loading") = py::none(), \
                            doc);                                                                           \
  }
// The views that the forwarding relations above look up by name. Here `outlet` and `loading` are
// declared, so the values forwarded in kwargs bind to them.
TBM_SPECIAL_VIEW(_relation_only_nans_to_any, only_nans_to_any, "only_nans_col", "any_col",
                 "The notice that a column only contains missing values.")
TBM_SPECIAL_VIEW(_relation_empty_to_any, empty_to_any, "empty_col", "any_col", "The notice that a column is empty.")
TBM_SPECIAL_VIEW(_relation_constant_to_any, constant_to_any, "constant_col", "any_col",
                 "The notice that a column has a single value, with that value.")
TBM_SPECIAL_VIEW(_relation_id_to_any, id_to_any, "id_col", "any_col",
                 "The ID notice above a preview of the frame with the ID column and the other column first.")
TBM_SPECIAL_VIEW(_relation_any_to_id, any_to_id, "any_col", "id_col",
                 "The ID notice above a preview of the frame with the ID column and the other column first.")

#define TBM_RELATION_TABS(name) \
  TBM_EXPLORE_BODY(name) { return relation_tabs(m, #name); }
TBM_RELATION_TABS(_relation_numeric_to_numeric)
TBM_RELATION_TABS(_relation_numeric_to_cat2)
TBM_RELATION_TABS(_relation_numeric_to_cat10)
TBM_RELATION_TABS(_relation_numeric_to_cat300)
TBM_RELATION_TABS(_relation_cat2_to_numeric)
TBM_RELATION_TABS(_relation_cat2_to_cat2)
TBM_RELATION_TABS(_relation_cat2_to_cat10)
TBM_RELATION_TABS(_relation_cat2_to_cat300)
TBM_RELATION_TABS(_relation_cat10_to_numeric)
TBM_RELATION_TABS(_relation_cat10_to_cat2)
TBM_RELATION_TABS(_relation_cat10_to_cat10)
TBM_RELATION_TABS(_relation_cat10_to_cat300)
TBM_RELATION_TABS(_relation_cat300_to_numeric)
TBM_RELATION_TABS(_relation_cat300_to_cat2)
TBM_RELATION_TABS(_relation_cat300_to_cat10)
TBM_RELATION_TABS(_relation_cat300_to_cat300)

TBM_EXPLORE_BODY(cat2_to_cat2_ppplot) {
  // A two-valued column is handled as a small categorical one: the cat10 plot is looked up on each
  // call and gets all arguments unchanged.
  return py::cpp_function(
      [](py::object df, py::object x, py::object y, py::kwargs kwargs) {
        return ns("cat10_to_cat10_ppplot")(df, x, y, **kwargs);
      },
      py::name("cat2_to_cat2_ppplot"), py::scope(m), py::arg("df"), py::arg("x"), py::arg("y"),
      "The predictive power plot of two two-valued columns.");
}

TBM_EXPLORE_BODY(cat_to_cat_uniques_table) {
  // `show_df_subset_string` is passed by keyword from `set_bin_size`, so renaming it here would
  // break the binned drill-down.
  return py::cpp_function(&cat_to_cat_uniques_table, py::name("cat_to_cat_uniques_table"), py::scope(m),
                          py::arg("df"), py::arg("cat300"), py::arg("y_any"), py::arg("show_df_subset_string") = true,
                          "A grid with one row per group of cat300 (distinct values of y_any, row count); "
                          "selecting rows shows their subset below it.");
}

TBM_EXPLORE_BODY(numeric_to_cat_drilldown) {
  return py::cpp_function(
      &numeric_to_cat_drilldown, py::name("numeric_to_cat_drilldown"), py::scope(m), py::arg("df"), py::arg("x"),
      py::arg("y"),
      "Interactive widget. Create a slider and a table that lets the user bin values in columns x and then displays the\n"
      "count and number of unique value of column y in each created bin of x.");
}

TBM_EXPLORE_BODY(bivariate_plot) {
  // Either column may be left out; `bivariate_plot` fills the gap with the first column that
  // differs from the other.
  return py::cpp_function(&bivariate_plot, py::name("bivariate_plot"), py::scope(m), py::arg("df"),
                          py::arg("col_a") = py::none(), py::arg("col_b") = py::none(),
                          "Two column pickers above the pair view of the chosen columns.");
}
