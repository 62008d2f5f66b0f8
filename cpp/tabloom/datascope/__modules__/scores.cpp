// Predictive power and correlations: the score sentences, the predictor list, the clickable
// score heatmap, the predictive power heatmap and the correlation matrix.
//
// Scores come from the score library (bound as `agx`), seeded with "global.random_seed" at
// each call. A pair without a valid score holds no number (None): it is an empty heatmap cell
// and sorts after every valid score. Labels and the library's texts enter HTML escaped.
// Callbacks are functools.partial of module functions over a state dict, so the garbage
// collector sees what a button or a figure keeps alive.
#include "registry.h"
#include "tbm/plotly_imports.h"
#include "tbm/counts.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using tbm_explore::ns;

py::object widgets_attr(const char* name) { return ns("widgets").attr(name); }

py::object seed() { return ns("get_option")("global.random_seed"); }

// A label or a text of the library as HTML: its plain text form, escaped.
std::string plain(py::handle value) { return tbm::html_escape(tbm::to_str(value)); }

// Applies Python's format with "{:.3f}", so 0.12345 becomes "0.123". It needs a real number: None
// does not accept this format and raises a TypeError, which is why callers sort out invalid scores
// first.
std::string three_decimals(py::handle number) { return tbm::to_str(py::str("{:.3f}").attr("format")(number)); }

// The result is already HTML markup, so it goes into a sentence as it is; passing it through
// plain() would show the tags as text.
std::string link_to_score_page(const char* text) { return tbm::to_str(ns("link")(ns("AUGURIX_REPO_LINK"), text)); }

// Wraps a single widget in a fresh list, because the children of a box are assigned as a sequence
// even when there is only one.
py::list one(py::handle widget) {
  py::list children;
  children.append(widget);
  return children;
}

// ---- scores and sentences ----------------------------------------------------------------------

py::list augurix_score_features(py::object df, py::object target, py::object progress, py::kwargs) {
  py::list columns = tbm::builtin("list")(df.attr("columns"));
  // Two lists are kept because None cannot be compared with a number: one record without a score
  // among the valid ones would make the sort below raise a TypeError.
  py::list valid, missing;
  for (size_t i = 0; i < py::len(columns); ++i) {
    py::object feature = columns[i];
    // The target is not skipped, so it is also scored against itself. The score heatmap relies on
    // this record for the cell where a column meets itself.
    py::dict result = ns("agx").attr("score")(df, py::arg("x") = feature, py::arg("y") = target,
                                              py::arg("invalid_score") = ns("PREDICTIVE_POWER_ERROR_SCORE"),
                                              py::arg("random_seed") = seed(), py::arg("catch_errors") = true);
    py::dict record;
    if (tbm::truthy(result["is_valid_score"])) {
      record["score"] = result["augurix"];
      record["feature"] = feature;
      valid.append(record);
    } else {
      record["score"] = py::none();
      record["feature"] = feature;
      missing.append(record);
    }
    // No bar is moved when progress is None. The value is the share of columns before the current
    // one: with four columns it takes 0, 0.25, 0.5 and 0.75.
    if (tbm::truthy(progress)) {
      progress.attr("value") = py::float_(static_cast<double>(i) / static_cast<double>(py::len(df.attr("columns"))));
    }
  }
  // best first (a stable sort: equal scores keep the column order), then the pairs without a score
  valid.attr("sort")(py::arg("key") = tbm::import_attr("operator", "itemgetter")("score"), py::arg("reverse") = true);
  // Appended after the sort, so the columns without a score end up last and keep the order they
  // have in the frame.
  for (auto record : missing) valid.append(record);
  return valid;
}

// Picks the wording by the "case" entry of the score result. Regression and classification have a
// model, so their sentence also gives the model score, its metric and the baseline; the fixed
// cases explain in words why there is no such comparison. Labels pass through plain(), while the
// link is inserted as markup.
std::string model_score_sentence(py::object score) {
  std::string kind = tbm::to_str(score["case"]);
  if (kind == "regression" || kind == "classification") {
    return plain(score["x"]) + " predicts " + plain(score["y"]) + " with " + three_decimals(score["augurix"]) + " " +
           link_to_score_page("AGX") + " (" + three_decimals(score["model_score"]) + " " + plain(score["metric"]) +
           " with " + three_decimals(score["baseline_score"]) + " baseline) ";
  }
  // The empty text leaves the HTML widget of the caller blank: a column predicting itself gets no
  // sentence.
  if (kind == "predict_itself") return "";
  if (kind == "feature_is_id") {
    return plain(score["x"]) + " cannot predict " + plain(score["y"]) + " because " + plain(score["x"]) +
           " is an ID column";
  }
  if (kind == "target_is_id") {
    return plain(score["x"]) + " cannot predict " + plain(score["y"]) + " because " + plain(score["y"]) +
           " is an ID column";
  }
  if (kind == "target_is_constant") {
    return plain(score["y"]) + " can always be predicted perfectly because it only has a single value";
  }
  // Any other case falls through to here and its name is shown in the brackets. The score is still
  // formatted as a number, so the result must hold one.
  return plain(score["x"]) + " predicts " + plain(score["y"]) + " with " + three_decimals(score["augurix"]) + " " +
         link_to_score_page("AGX") + " (" + plain(score["case"]) + ") ";
}

py::object model_score_html_statement(py::object df, py::object target, py::object feature, py::kwargs) {
  py::dict result = ns("agx").attr("score")(df, py::arg("x") = feature, py::arg("y") = target,
                                            py::arg("random_seed") = seed(), py::arg("catch_errors") = true);
  // Validity is tested before the sentence is built, because model_score_sentence formats the
  // score as a number in several of its branches. An invalid result gets the notice below with
  // both labels escaped.
  if (tbm::truthy(result["is_valid_score"])) return widgets_attr("HTML")(ns("model_score_sentence")(result));
  return widgets_attr("HTML")("<p>We could not compute a score for '" + plain(feature) + "' predicting '" +
                              plain(target) + "'</p>");
}

// ---- the predictor list ------------------------------------------------------------------------

// A row made on its own (no list around it) shows its details beside its button.
py::object own_details_outlet(py::dict state) {
  py::object outlet = widgets_attr("VBox")();
  // Stored in the shared state so that the next click finds this outlet and reuses it instead of
  // adding another box to the row.
  state["outlet"] = outlet;
  // The state holds a weak reference, so it has to be called to get the row, and it gives None
  // once the row is gone. The outlet is then still returned, only without a place in a row.
  py::object row = state["row"]();
  if (!row.is_none()) {
    // The children are copied to a list, extended and assigned back as a whole: the widget notices
    // the assignment, while a change made inside the old sequence would not reach the browser.
    py::list children = tbm::builtin("list")(row.attr("children"));
    children.append(outlet);
    row.attr("children") = children;
  }
  return outlet;
}

// What a row's button does: the pair view of feature (x) and target (y), as a new tab of the
// tab section, or without one below the list.
void show_predictor_details(py::dict state, py::object) {
  py::object outlet = state["outlet"];
  try {
    // With a tab section the view is rendered there and the function returns early, so the outlet
    // stays untouched unless an error has to be shown.
    if (!state["parent_tabs"].is_none()) {
      py::object view = tbm::import_attr("tabloom.viz", "RelateColumns")(
          py::arg("x") = state["feature"], py::arg("y") = state["target"],
          py::arg("frame_keeper") = state["frame_keeper"], py::arg("parent_tabs") = state["parent_tabs"]);
      view.attr("render_in")(state["parent_tabs"]);
      return;
    }
    if (outlet.is_none()) outlet = own_details_outlet(state);
    // The loading widget is put in place before the plot is computed, so the user sees a reaction
    // at once; the finished view then replaces it.
    outlet.attr("children") = one(ns("get_loading_widget")());
    py::object pair_view = ns("plot")(state["df"], state["feature"], state["target"], **py::dict(state["kwargs"]));
    outlet.attr("children") = one(pair_view);
  } catch (py::error_already_set& e) {
    // Exceptions that do not count as ordinary are passed on to the caller; the others are shown
    // to the user in the outlet.
    if (!tbm_explore::is_ordinary_exception(e)) throw;
    // The tab branch can fail while there is still no outlet, so one is made here to give the
    // error a place beside the button.
    if (outlet.is_none()) outlet = own_details_outlet(state);
    tbm_explore::show_error_in(outlet, e.value(), "predictor details");
  }
}

// Builds the label and button of one predictor and ties the button to show_predictor_details
// through a state dict. The click later chooses its place from that state: parent_tabs first, then
// details_outlet, and with neither a box added to the row itself.
py::object create_dt_score_focus_row(py::object df, py::object feature, py::object score, py::object target,
                                     py::object frame_keeper, py::object parent_tabs, py::object details_outlet,
                                     py::kwargs kwargs) {
  py::object label = widgets_attr("HTML")(three_decimals(score) + " using '" + plain(feature) + "'",
                                          py::arg("layout") = widgets_attr("Layout")(py::arg("width") = "300px"));
  py::dict state;
  state["df"] = df;
  state["feature"] = feature;
  state["target"] = target;
  state["frame_keeper"] = frame_keeper;
  state["parent_tabs"] = parent_tabs;
  state["outlet"] = details_outlet;
  py::dict onward = tbm::dict_copy(kwargs);
  // frame_keeper is a named parameter and so no longer in kwargs; it is put back for the plot
  // call. parent_tabs is not, because that call is reached only when there is no tab section.
  if (!frame_keeper.is_none()) onward["frame_keeper"] = frame_keeper;
  state["kwargs"] = onward;
  py::object button = ns("Button")(py::arg("description") = "show details", py::arg("icon") = "external-link",
                                   py::arg("on_click") = tbm::partial(ns("_show_predictor_details"), state));
  py::list children;
  children.append(label);
  children.append(button);
  py::object row = widgets_attr("HBox")(children);
  // The row holds the button, the button holds its callback and the callback holds the state. A
  // weak reference here keeps the state from closing that circle and keeping the row alive. It can
  // be set only now because the row is built from the button, yet the partial sees it since it
  // shares the same dict.
  state["row"] = tbm::weakref(row);
  return row;
}

// Called by the columns reducer with the labels the user chose; the first three arguments are
// bound beforehand. The target is put first because the reducer only knew the other columns;
// PredictorsList skips it again when scoring. With target T and chosen A and B the list is T, A,
// B.
py::object predictors_render_list(py::object df, py::object target, py::dict kwargs, py::object chosen) {
  py::list columns;
  columns.append(target);
  for (auto label : chosen) columns.append(label);
  return ns("PredictorsList")(df, target, py::arg("df_column_indices") = columns, **kwargs);
}

// A column of dates, times or durations is no number to predict and no category: the score
// library makes no model for it. The sentence that says so, or the empty text.
std::string target_type_refusal(py::object df, py::object target) {
  py::object series = df[target];
  // With duplicate column labels the lookup gives a DataFrame, which has no single dtype to judge,
  // so no refusal is made.
  if (!tbm::isinstance_of(series, "pandas", "Series")) return "";
  py::object dtype = series.attr("dtype");
  py::object types = tbm::import_module("pandas.api.types");
  // The first test covers dates with and without a time zone, the second covers durations. Only
  // when both say no is the target accepted with an empty text.
  if (!tbm::truthy(types.attr("is_datetime64_any_dtype")(dtype)) &&
      !tbm::truthy(types.attr("is_timedelta64_dtype")(dtype))) {
    return "";
  }
  return "The column '" + plain(target) + "' is of data type <b>" + plain(dtype) +
         "</b>, and a column of dates, times or durations cannot be the target of the Predictive Power Score, "
         "so no column is scored as its predictor.";
}

// Answers with a notice when the target's type is refused or no other column exists, and otherwise
// with a column chooser. Nothing is scored here: the work starts when the chooser calls the bound
// render function with the chosen labels.
py::object predictors(py::object df, py::object target, py::kwargs kwargs) {
  py::list drop;
  drop.append(target);
  // The chooser only needs the columns to pick from, so ten rows are enough for it; the scoring
  // uses the full df that is bound into the callback. A target that is not a column raises a
  // KeyError in drop, before any of the checks below.
  py::object features_df = df.attr("head")(10).attr("drop")(py::arg("columns") = drop);
  std::string refusal = target_type_refusal(df, target);
  if (!refusal.empty()) return ns("notification")(refusal, py::arg("type") = "info");
  if (py::len(features_df.attr("columns")) == 0) {
    return ns("notification")("The dataframe has no column other than '" + plain(target) +
                                  "' to predict it with: the Predictive Power Score needs at least one more column.",
                              py::arg("type") = "info");
  }
  // The partial keeps its own copy of kwargs, which are passed on to PredictorsList later, while
  // the same kwargs also go to the chooser directly.
  py::object render_list =
      tbm::partial(ns("_predictors_render_list"), df, target, tbm::dict_copy(kwargs));
  return ns("ColumnsReducer")(py::arg("df") = features_df, py::arg("max_columns") = 100,
                              py::arg("on_render") = render_list, **kwargs);
}

// Fills the widget in stages: a progress bar while the features are scored, then the hint and the
// header, then one row for each valid score from best to worst, and at the end the columns that
// could not be scored and the shared details box. Each set_content call is given the full content
// so far, not just the new part.
void predictors_list_init(py::object self, py::object df, py::object target, py::object df_column_indices,
                          py::kwargs kwargs) {
  py::object progress = widgets_attr("FloatProgress")(py::arg("value") = 0.0, py::arg("min") = 0.0,
                                                      py::arg("max") = 1.0);
  self.attr("set_content")(progress, self.attr("loading"));
  py::list labels = tbm::builtin("list")(df_column_indices);
  const size_t steps = py::len(labels);
  py::list sorted_scores, excluded_features;
  for (size_t i = 0; i < steps; ++i) {
    py::object label = labels[i];
    // The target is part of the list passed in but is no predictor of itself, so it is left out of
    // both the scores and the excluded columns.
    if (label.equal(target)) continue;
    py::dict result = ns("agx").attr("score")(py::arg("df") = df, py::arg("x") = label, py::arg("y") = target,
                                              py::arg("random_seed") = seed(), py::arg("catch_errors") = true);
    if (tbm::truthy(result["is_valid_score"])) {
      // The whole result is kept, not just the number, because the rows below need the feature
      // label in "x" as well as the score in "augurix".
      sorted_scores.append(result);
    } else {
      excluded_features.append(label);
    }
    progress.attr("value") = py::float_(static_cast<double>(i) / static_cast<double>(steps));
  }
  sorted_scores.attr("sort")(py::arg("key") = tbm::import_attr("operator", "itemgetter")("augurix"),
                             py::arg("reverse") = true);

  // The target is turned into code text, so the hint shows a call that names the column as Python
  // would write it.
  std::string hint = "tbm.predictors(" + tbm::to_str(ns("DF_OLD")) + ", target=" +
                     tbm::to_str(ns("string_to_code")(target)) + ")";
  py::object function_hint = ns("get_function_hint")(hint, **kwargs);
  // The heading depends on whether any score was valid. When none was, the row loop does nothing
  // and the note on excluded columns still lists what was tried.
  std::string header_text =
      py::len(sorted_scores) == 0
          ? std::string("It was not possible to calculate predictors.")
          : "<h3>'" + plain(target) + "' is predicted with 1 feature</h3><p>Score metric: <b>" +
                link_to_score_page("Predictive Power Score") + "</b></p>";
  py::object header = widgets_attr("HTML")(header_text);
  py::object details = widgets_attr("VBox")();
  details.attr("add_class")("tabloom-predictor-details");
  py::list result_children;
  result_children.append(function_hint);
  result_children.append(header);
  self.attr("set_content")(*result_children);
  py::dict row_kwargs = tbm::dict_copy(kwargs);
  // All rows get the same box, so without a tab section the details of one predictor replace those
  // of the one opened before.
  row_kwargs["details_outlet"] = details;
  py::list rows;
  for (auto score : sorted_scores) {
    py::object row = ns("create_dt_score_focus_row")(df, score["x"], score["augurix"], target, **row_kwargs);
    rows.append(row);
    result_children.append(row);
    // The content is set again after each row, so the list grows on screen while further rows are
    // still being made.
    self.attr("set_content")(*result_children);
  }
  if (py::len(excluded_features) > 0) {
    std::string joined;
    for (size_t i = 0; i < py::len(excluded_features); ++i) {
      // The separator closes the bold type of one label and opens it for the next, so the labels
      // are bold and the commas are not. The first and last tags come from the text around the
      // joined string.
      if (i) joined += "</b>, <b>";
      joined += plain(excluded_features[i]);
    }
    result_children.append(widgets_attr("HTML")(
        "It was not possible to calculate a score for the following columns: <b>" + joined + "</b>"));
  }
  // The details box comes last so that an opened view appears below the rows and the note on
  // excluded columns.
  result_children.append(details);
  self.attr("set_content")(*result_children);
}

// ---- the clickable score heatmap ---------------------------------------------------------------

// The label of the axis that a clicked coordinate (a label's text) names: as the frame has it
// (3 stays 3, ('a', 'b') a tuple).
py::object axis_label(py::list labels, py::handle clicked) {
  // The figure only knows the text of a label, so the comparison is made on text: a click on "3"
  // finds the integer 3, which can then be used to look up the column.
  std::string text = tbm::to_str(clicked);
  for (auto label : labels) {
    if (tbm::to_str(tbm::label_text(label)) == text) return py::reinterpret_borrow<py::object>(label);
  }
  // Without a match the clicked value itself is used as the label.
  return py::reinterpret_borrow<py::object>(clicked);
}

// Receives the trace, the clicked points and the selector from plotly; only the points are used.
// The first point gives the pair, with the feature on the x axis and the target on the y axis.
// Without a point or an outlet nothing happens.
void handle_heatmap_click(py::dict state, py::object, py::object points, py::object) {
  py::list xs = tbm::builtin("list")(points.attr("xs"));
  py::list ys = tbm::builtin("list")(points.attr("ys"));
  if (py::len(xs) == 0 || py::len(ys) == 0) return;
  py::object outlet = state["compare_outlet"];
  if (outlet.is_none()) return;
  outlet.attr("children") = one(ns("get_loading_widget")());
  // The label is found by its text and not by its position, so it does not matter that the y
  // labels may be in reverse order.
  py::object target = axis_label(state["y"], ys[0]);
  py::object feature = axis_label(state["x"], xs[0]);
  try {
    outlet.attr("children") = one(ns("plot")(state["df"], feature, target, **py::dict(state["kwargs"])));
  } catch (py::error_already_set& e) {
    if (!tbm_explore::is_ordinary_exception(e)) throw;
    tbm_explore::show_error_in(outlet, e.value(), "score heatmap click");
  }
}

py::list as_rows(py::object heatmap_z) {
  // The conversion to object has to come before the replacement: a float column would turn None
  // back into NaN. The result is a list of rows, each a list with one value per column.
  if (tbm::isinstance_of(heatmap_z, "pandas", "DataFrame")) {
    // missing coefficients as None: empty cells
    heatmap_z = heatmap_z.attr("astype")("object").attr("where")(heatmap_z.attr("notna")(), py::none());
    return heatmap_z.attr("values").attr("tolist")();
  }
  return tbm::builtin("list")(heatmap_z);
}

constexpr long kHeatmapTop = 30;        // the top margin
constexpr long kHeatmapRowHeight = 20;  // a row of the heatmap: a label's line and some room
constexpr long kLabelCharWidth = 7;     // about one character of an axis label
// A column of the heatmap that keeps its upright label (12 px text) apart from its neighbours',
// and the width of a plot area that a box usually gives the figure: with more columns than fit
// there, the figure takes the width its columns need and its box scrolls sideways.
constexpr long kReadableColumnWidth = 18;
constexpr long kUsualPlotWidth = 600;
constexpr long kColorbarWidth = 120;  // the colour bar and its numbers, right of the plot

// Draws the matrix, ties clicks to the pair view and puts the figure into outlet, which is also
// returned. x and y name the columns and rows of heatmap_z in the same order. Texts go to the
// axes, while the original labels go into the click state. outlet has to be a widget here, since
// its children are set.
py::object bivariate_scores_heatmap(py::object x, py::object y, py::object heatmap_z, py::object colorscale,
                                    py::object zmin, py::object zmax, py::object df, py::object compare_outlet,
                                    py::object outlet, py::object, py::object x_axis_title,
                                    py::object y_axis_autorange, py::kwargs kwargs) {
  py::object go = ns("go");
  py::list x_labels = tbm::builtin("list")(x), y_labels = tbm::builtin("list")(y);
  // the axes name the labels in their text: plotly reads a tuple label as the levels of a
  // multi-level axis (a list), and a number or a date as a position on its axis
  py::list x_texts, y_texts;
  for (auto label : x_labels) x_texts.append(tbm::label_text(label));
  for (auto label : y_labels) y_texts.append(tbm::label_text(label));
  py::object trace = go.attr("Heatmap")(py::arg("x") = x_texts, py::arg("y") = y_texts,
                                        py::arg("z") = as_rows(heatmap_z), py::arg("colorscale") = colorscale,
                                        py::arg("zmin") = zmin, py::arg("zmax") = zmax,
                                        py::arg("reversescale") = false);
  // every label is written (plotly would leave out labels it finds crowded) and each row keeps
  // a readable height: the figure grows with the number of rows, from the usual 300 px; the
  // bottom margin takes the x labels, which plotly turns upright when the columns are narrow
  py::dict xaxis, yaxis;
  xaxis["title"] = x_axis_title;
  // Without this type plotly would guess one from the texts: labels such as "3" and "10" would be
  // placed as numbers, with gaps between them, instead of side by side.
  xaxis["type"] = "category";
  xaxis["dtick"] = 1;
  xaxis["automargin"] = true;
  yaxis["autorange"] = y_axis_autorange;
  yaxis["type"] = "category";
  yaxis["dtick"] = 1;
  yaxis["automargin"] = true;
  size_t longest = 0, longest_y = 0;
  // Lengths are counted in characters; an empty axis leaves the value at 0, so the margins
  // computed below fall to their lower limit.
  for (auto label : x_texts) longest = std::max(longest, static_cast<size_t>(py::len(label)));
  for (auto label : y_texts) longest_y = std::max(longest_y, static_cast<size_t>(py::len(label)));
  // Seven pixels per character plus 40, kept within 80 and 250. A longest label of 10 characters
  // gives 110, one of 5 gives 75 and is raised to 80, and from 30 characters on the margin stays
  // at 250.
  const long bottom = std::clamp(static_cast<long>(longest) * kLabelCharWidth + 40, 80L, 250L);
  const long rows = static_cast<long>(py::len(y_labels));
  const long columns = static_cast<long>(py::len(x_labels));
  py::dict layout_kwargs;
  layout_kwargs["xaxis"] = xaxis;
  layout_kwargs["yaxis"] = yaxis;
  layout_kwargs["autosize"] = true;
  // 33 columns need 594 pixels and still fit; 34 need 612 and make the figure take a width of its
  // own.
  const bool grows = columns * kReadableColumnWidth > kUsualPlotWidth;
  if (grows) {
    // the left margin as automargin makes it for the y labels, so the plot keeps its width
    const long left = std::clamp(static_cast<long>(longest_y) * kLabelCharWidth + 40, 80L, 250L);
    // For 40 columns and a longest y label of 10 characters this is 110 + 720 + 120 = 950 pixels.
    layout_kwargs["width"] = left + columns * kReadableColumnWidth + kColorbarWidth;
  }
  // With 20 rows and a bottom margin of 110 the height is 30 + 110 + 400 = 540. With 5 rows and a
  // margin of 80 the sum is 210, so the minimum of 300 applies.
  layout_kwargs["height"] = std::max(300L, kHeatmapTop + bottom + rows * kHeatmapRowHeight);
  layout_kwargs["margin"] = go.attr("layout").attr("Margin")(py::arg("t") = kHeatmapTop, py::arg("b") = bottom);
  for (auto item : py::dict(ns("PLOTLY_BACKGROUND"))) {
    // A key of the background settings that is already set above raises an error, as a repeated
    // keyword argument does in Python, instead of silently replacing the computed size or axis.
    if (layout_kwargs.contains(item.first)) {
      tbm::raise_type_error("Layout() got multiple values for keyword argument '" + tbm::to_str(item.first) + "'");
    }
    layout_kwargs[item.first] = item.second;
  }
  py::object layout = go.attr("Layout")(**layout_kwargs);
  py::list data;
  data.append(trace);
  py::object figure = tbm::figure_widget()(py::arg("data") = data, py::arg("layout") = layout);
  py::dict state;
  state["df"] = df;
  state["compare_outlet"] = compare_outlet;
  state["kwargs"] = tbm::dict_copy(kwargs);
  state["x"] = x_labels;
  state["y"] = y_labels;
  // The handler has to be attached to the trace inside the figure: plotly copies the traces it is
  // given, so a handler on the trace object built above would never see a click.
  figure.attr("data")[py::int_(0)].attr("on_click")(tbm::partial(ns("_handle_heatmap_click"), state));
  // Only a figure with a fixed width needs the box that scrolls; the others are left to size
  // themselves to their outlet.
  if (grows) {
    py::object scroller = widgets_attr("Box")(one(figure));
    scroller.attr("add_class")("tabloom-scroll-sideways");
    outlet.attr("children") = one(scroller);
  } else {
    outlet.attr("children") = one(figure);
  }
  return outlet;
}

// ---- the predictive power heatmap -------------------------------------------------------------

// The scores of all pairs in one call of the library, whose models run side by side on the
// machine's cores; the progress bar follows the share of models done.
py::list scores_for_heatmap_at_once(py::object scored, py::list chosen, py::object progress) {
  py::object report = py::none();
  if (!progress.is_none()) {
    // The callable holds its own reference to the bar, so the bar lives as long as the library may
    // still report. The share is written to it unchanged and has to fit its range of 0 to 1.
    report = py::cpp_function([progress](py::object share) { progress.attr("value") = share; });
  }
  py::list matrix = ns("agx").attr("score_matrix")(scored, chosen, py::arg("invalid_score") = ns("PREDICTIVE_POWER_ERROR_SCORE"),
                                                   py::arg("random_seed") = seed(), py::arg("progress") = report);
  py::list heatmap_scores;
  for (size_t index = 0; index < py::len(chosen); ++index) {
    py::list summary_scores;
    // The outer index of the matrix is the target and the inner one the feature, both in the order
    // of chosen. Swapping them would show each score for the opposite direction.
    py::list row_results = matrix[index];
    for (size_t f = 0; f < py::len(chosen); ++f) {
      py::dict result = row_results[f];
      py::dict record;
      // Both branches are made py::object so that the conditional has one type. An invalid score
      // becomes None here even though the library was given a number to stand for it.
      record["score"] = tbm::truthy(result["is_valid_score"]) ? py::object(result["augurix"]) : py::object(py::none());
      record["feature"] = chosen[f];
      summary_scores.append(record);
    }
    py::dict row;
    row["target"] = chosen[index];
    row["scores"] = summary_scores;
    heatmap_scores.append(row);
  }
  return heatmap_scores;
}

py::list scores_for_heatmap(py::object df, py::object df_column_indices, py::object progress, py::kwargs kwargs) {
  py::list chosen = tbm::builtin("list")(df_column_indices);
  // only the chosen columns are scored: k x k pairs
  py::object scored = df[chosen];
  // The single call is used only when the library offers it and the column labels are unique.
  // Otherwise each target is scored in turn below, and both ways give the same structure: rows
  // with a target and its list of score records.
  if (py::hasattr(ns("agx"), "score_matrix") && !tbm::truthy(scored.attr("columns").attr("has_duplicates"))) {
    return scores_for_heatmap_at_once(scored, chosen, progress);
  }
  py::list heatmap_scores;
  for (size_t index = 0; index < py::len(chosen); ++index) {
    py::object target = chosen[index];
    // progress is not handed on, so the inner function leaves the bar alone and it moves once per
    // target instead of restarting for each one.
    py::list scores = ns("augurix_score_features")(scored, target, **kwargs);
    py::list summary_scores;
    // The records arrive with the best first, which differs from target to target. They are put
    // back in the order of chosen so that a position means the same feature in each row: records
    // in the order B, C, A become A, B, C. The break takes one record per chosen column.
    for (auto column : chosen) {
      for (auto record : scores) {
        if (py::object(record["feature"]).equal(column)) {
          summary_scores.append(record);
          break;
        }
      }
    }
    py::dict row;
    row["target"] = target;
    row["scores"] = summary_scores;
    heatmap_scores.append(row);
    if (!progress.is_none()) {
      progress.attr("value") = py::float_(static_cast<double>(index) / static_cast<double>(py::len(chosen)));
    }
  }
  return heatmap_scores;
}

py::tuple coordinates_for_heatmap(py::object, py::object heatmap_scores, py::object df_column_indices, py::kwargs) {
  py::list heatmap_z;
  for (auto target_scores : heatmap_scores) {
    py::list row;
    for (auto feature_score : target_scores["scores"]) row.append(feature_score["score"]);
    heatmap_z.append(row);
  }
  // Plotly draws the first row at the bottom, so the rows and the y labels are both reversed.
  // Chosen columns A, B, C give y and z in the order C, B, A, which puts A on top. Reversing only
  // one of them would attach scores to the wrong targets.
  heatmap_z.attr("reverse")();
  py::list x = tbm::builtin("list")(df_column_indices);
  // A second list is needed because the reversal works in place; with a shared list the x axis
  // would be turned round too.
  py::list y = tbm::builtin("list")(df_column_indices);
  y.attr("reverse")();
  return py::make_tuple(x, y, heatmap_z);
}

// Shows the progress bar first, then computes the scores, turns them into coordinates and draws
// the heatmap, and only at the end swaps the bar for the result. The same compare_outlet goes to
// the heatmap as the target for clicks and into the content below it.
void augurix_heatmap_init(py::object self, py::object df, py::object df_column_indices, py::kwargs kwargs) {
  py::object progress = widgets_attr("FloatProgress")(py::arg("value") = 0.0, py::arg("min") = 0.0,
                                                      py::arg("max") = 1.0);
  self.attr("set_content")(progress, self.attr("loading"));
  py::object compare_outlet = widgets_attr("VBox")();
  py::object scores = ns("_scores_for_augurix_scores_heatmap_")(df, py::arg("df_column_indices") = df_column_indices,
                                                                py::arg("progress") = progress);
  py::tuple coordinates =
      ns("_coordinates_for_augurix_scores_heatmap_")(df, scores, py::arg("df_column_indices") = df_column_indices);
  py::object heatmap = ns("bivariate_scores_heatmap")(coordinates[0], coordinates[1], coordinates[2],
                                                      py::arg("df") = df, py::arg("compare_outlet") = compare_outlet,
                                                      **kwargs);
  py::object title = widgets_attr("HTML")("Each cell shows the <b>" + link_to_score_page("Predictive Power Score") +
                                          "</b> of the feature on the x axis for the target on the y axis.");
  // The hint is an ordinary child of the outlet, so the first click on a cell replaces it with the
  // loading widget and then the pair view.
  compare_outlet.attr("children") = one(ns("notification")("Click on a heatmap cell to inspect the relationship"));
  self.attr("set_content")(title, heatmap, compare_outlet);
}

py::object patterns_render(py::object df, py::dict kwargs, py::object chosen) {
  return ns("AugurixHeatmap")(df, py::arg("df_column_indices") = chosen, **kwargs);
}

// Returns the function hint and the column chooser; the heatmap is built only when the chooser
// calls back with the chosen columns. Further positional arguments are accepted and ignored.
py::tuple patterns(py::object df, py::args, py::kwargs kwargs) {
  py::object hint = ns("get_function_hint")("tbm.patterns(" + tbm::to_str(ns("DF_OLD")) + ")", **kwargs);
  py::object callback = tbm::partial(ns("_patterns_render"), df, tbm::dict_copy(kwargs));
  // Each chosen column is scored against each other one, so 100 columns already mean 10,000 pairs.
  // That is why rendering is told not to start with the chooser, a setting that predictors and
  // correlations do not pass.
  py::object heatmap = ns("ColumnsReducer")(py::arg("df") = df, py::arg("max_columns") = 100,
                                            py::arg("on_render") = callback,
                                            py::arg("render_content_after_init") = false, **kwargs);
  return py::make_tuple(hint, heatmap);
}

// ---- the correlation matrix ---------------------------------------------------------------------

py::object correlation_heatmap(py::object df, py::object df_column_indices, py::object compare_outlet,
                               py::object outlet, py::object, py::kwargs kwargs) {
  // Returns the very same object when the frame has no more rows than the limit, and the check
  // with is() further down depends on that to tell whether a sample was drawn. A frame of exactly
  // the limit is used whole.
  auto maybe_sample_for_scores = [](py::object frame) -> py::object {
    py::object limit = ns("SAMPLE_FOR_SCORES");
    if (py::int_(frame.attr("shape")[py::int_(0)]) > limit) {
      return frame.attr("sample")(limit, py::arg("random_state") = seed());
    }
    return frame;
  };
  // Sampling comes before the columns are selected, so for the same frame and seed the rows do not
  // depend on which columns the user chose.
  py::object sample = maybe_sample_for_scores(df);
  py::object matrix = sample[tbm::builtin("list")(df_column_indices)].attr("corr")();
  // A column with a single value has no correlation with any other, so its row and its column are
  // entirely missing and both are dropped. As the matrix is symmetric, the two steps remove the
  // same labels, and one list can serve both axes. Single missing coefficients stay and become
  // empty cells.
  matrix = matrix.attr("dropna")(py::arg("axis") = 0, py::arg("how") = "all");
  matrix = matrix.attr("dropna")(py::arg("axis") = 1, py::arg("how") = "all");
  py::list labels = tbm::builtin("list")(matrix.attr("columns"));
  py::list children;
  std::string title = "Pearson correlation";
  // The title mentions the sample only when one was taken, and the counts come from the sample and
  // the full frame.
  if (!sample.is(df)) {
    title += " (of a random sample of " + tbm::thousands(py::int_(py::len(sample))) + " of the dataframe's " +
             tbm::thousands(py::int_(py::len(df))) + " rows)";
  }
  children.append(widgets_attr("HTML")(title));
  if (py::len(labels) == 0) {
    // nothing is left to draw: an empty heatmap would be a blank area, so the reason is shown
    children.append(ns("notification")(
        "There are no correlations to show: a Pearson correlation needs at least two different values in a "
        "column, and no chosen numeric column has them (the data has " +
        tbm::count_of(df.attr("shape")[py::int_(0)], "row", "rows") + ")."));
    outlet.attr("children") = children;
    return outlet;
  }
  // The colour range is fixed at -1 to 1, so a colour means the same coefficient in any selection.
  // The rows are not reversed here; the reversed y axis puts the first label on top instead. The
  // full df is passed along, so a clicked pair is plotted from all rows and not from the sample.
  py::object heatmap = ns("bivariate_scores_heatmap")(
      labels, labels, matrix, py::arg("zmin") = -1, py::arg("zmax") = 1,
      py::arg("colorscale") = ns("CORRELATION_HEATMAP_COLORSCALE"), py::arg("df") = df,
      py::arg("compare_outlet") = compare_outlet, py::arg("x_axis_title") = "",
      py::arg("y_axis_autorange") = "reversed", **kwargs);
  children.append(heatmap);
  outlet.attr("children") = children;
  return outlet;
}

py::object correlations_render(py::object df, py::object compare_outlet, py::dict kwargs, py::object chosen) {
  return ns("correlation_heatmap")(df, py::arg("df_column_indices") = chosen, py::arg("compare_outlet") = compare_outlet,
                                   **kwargs);
}

// Reduces the frame to its numeric columns first, so the chooser offers only those and the
// callback works on the same frame. The compare outlet is made here and shared: the callback hands
// it to the heatmap for clicks, and it is returned to be shown below the chooser.
py::tuple correlations(py::object df, py::args, py::kwargs kwargs) {
  py::object hint = ns("get_function_hint")("tbm.correlations(" + tbm::to_str(ns("DF_OLD")) + ")", **kwargs);
  py::object compare_outlet = widgets_attr("VBox")();
  py::object numeric = df.attr("select_dtypes")("number");
  py::object callback =
      tbm::partial(ns("_correlations_render"), numeric, compare_outlet, tbm::dict_copy(kwargs));
  py::object reducer = ns("ColumnsReducer")(py::arg("df") = numeric, py::arg("max_columns") = 100,
                                            py::arg("columns_name") = "numeric columns",
                                            py::arg("on_render") = callback, **kwargs);
  compare_outlet.attr("children") = one(ns("notification")("Click on a heatmap cell to inspect the relationship"));
  return py::make_tuple(hint, reducer, compare_outlet);
}

// The module's callback helpers: bound once, looked up by the partials above.
void bind_callbacks(py::module_ m) {
  // The five helpers are bound together, so finding the first one means the others are there too.
  // This lets several bodies call the function in any order without binding twice.
  if (py::hasattr(m, "_show_predictor_details")) return;
  m.attr("_show_predictor_details") =
      py::cpp_function(&show_predictor_details, py::name("_show_predictor_details"), py::scope(m));
  m.attr("_predictors_render_list") =
      py::cpp_function(&predictors_render_list, py::name("_predictors_render_list"), py::scope(m));
  m.attr("_handle_heatmap_click") =
      py::cpp_function(&handle_heatmap_click, py::name("_handle_heatmap_click"), py::scope(m));
  m.attr("_patterns_render") = py::cpp_function(&patterns_render, py::name("_patterns_render"), py::scope(m));
  m.attr("_correlations_render") =
      py::cpp_function(&correlations_render, py::name("_correlations_render"), py::scope(m));
}

}  // namespace

TBM_EXPLORE_BODY(augurix_score_features) {
  bind_callbacks(m);
  return py::cpp_function(&augurix_score_features, py::name("augurix_score_features"), py::scope(m), py::arg("df"),
                          py::arg("target"), py::arg("progress") = py::none(),
                          "Every column of df scored as a predictor of target: records {score, feature}, best "
                          "first; a column without a valid score has the score None and comes last.");
}

TBM_EXPLORE_BODY(model_score_sentence) {
  return py::cpp_function(&model_score_sentence, py::name("model_score_sentence"), py::scope(m), py::arg("score"),
                          "A sentence (HTML, labels escaped) on the score result of the library.");
}

TBM_EXPLORE_BODY(_model_score_html_statement) {
  return py::cpp_function(&model_score_html_statement, py::name("_model_score_html_statement"), py::scope(m),
                          py::arg("df"), py::arg("target"), py::arg("feature"),
                          "The score sentence of feature predicting target, or a notice that no score exists.");
}

TBM_EXPLORE_BODY(PredictorsList) {
  // The rows of the list look up _show_predictor_details when they are built, so the helpers are
  // bound along with the class. The base class is read from the module right here and has to exist
  // by then.
  bind_callbacks(m);
  return tbm::PyClass("PredictorsList", {m.attr("AsyncEmbeddable")})
      .doc("Computes the scores of all features given by df_column_indices against the target and shows "
           "them as an interactive list of predictors with their scores; clicking a predictor opens "
           "details (such as univariate and bivariate plots).")
      .def("init_embeddable", &predictors_list_init, py::arg("df") = py::none(), py::arg("target") = py::none(),
           py::arg("df_column_indices") = py::none())
      .build(tbm_explore::kModule);
}

TBM_EXPLORE_BODY(predictors) {
  bind_callbacks(m);
  return py::cpp_function(&predictors, py::name("predictors"), py::scope(m), py::arg("df"), py::arg("target"),
                          "The columns that predict target best: choose the features, see them scored.");
}

TBM_EXPLORE_BODY(_scores_for_augurix_scores_heatmap_) {
  return py::cpp_function(&scores_for_heatmap, py::name("_scores_for_augurix_scores_heatmap_"), py::scope(m),
                          py::arg("df"), py::arg("df_column_indices") = py::none(), py::arg("progress") = py::none(),
                          "For each chosen target, the scores of the chosen columns as its features.");
}

TBM_EXPLORE_BODY(_coordinates_for_augurix_scores_heatmap_) {
  return py::cpp_function(&coordinates_for_heatmap, py::name("_coordinates_for_augurix_scores_heatmap_"),
                          py::scope(m), py::arg("df"), py::arg("heatmap_scores"),
                          py::arg("df_column_indices") = py::none(),
                          "(x, y, z) of the score heatmap: the first chosen column is the top row.");
}

TBM_EXPLORE_BODY(create_dt_score_focus_row) {
  bind_callbacks(m);
  return py::cpp_function(&create_dt_score_focus_row, py::name("create_dt_score_focus_row"), py::scope(m),
                          py::arg("df"), py::arg("feature"), py::arg("score"), py::arg("target"),
                          py::arg("frame_keeper") = py::none(), py::arg("parent_tabs") = py::none(),
                          py::arg("details_outlet") = py::none(),
                          "Creates a button that opens details about \"x predicts y with score z\" in a new tab "
                          "(without a tab section: below the list, in details_outlet).");
}

TBM_EXPLORE_BODY(bivariate_scores_heatmap) {
  // The default colour scale below is read once, when the function is bound, so
  // PATTERNS_HEATMAP_COLORSCALE has to be in the module before this body runs.
  bind_callbacks(m);
  return py::cpp_function(&bivariate_scores_heatmap, py::name("bivariate_scores_heatmap"), py::scope(m),
                          py::arg("x"), py::arg("y"), py::arg("heatmap_z"),
                          py::arg("colorscale") = m.attr("PATTERNS_HEATMAP_COLORSCALE"),
                          py::arg("zmin") = py::none(), py::arg("zmax") = py::none(), py::arg("df") = py::none(),
                          py::arg("compare_outlet") = py::none(), py::arg("outlet") = py::none(),
                          py::arg("loading") = py::none(), py::arg("x_axis_title") = "features",
                          py::arg("y_axis_autorange") = py::none(),
                          "A heatmap of pair scores; a click on a cell shows the pair view in compare_outlet.");
}

// No helpers are bound here because the class itself looks none up; the click handler belongs to
// bivariate_scores_heatmap, whose body binds it.
TBM_EXPLORE_BODY(AugurixHeatmap) {
  return tbm::PyClass("AugurixHeatmap", {m.attr("AsyncEmbeddable")})
      .doc("Given a selection of columns of a data frame, shows the pairwise scores of the columns in an "
           "interactive heatmap.")
      .def("init_embeddable", &augurix_heatmap_init, py::arg("df") = py::none(),
           py::arg("df_column_indices") = py::none())
      .build(tbm_explore::kModule);
}

TBM_EXPLORE_BODY(patterns) {
  bind_callbacks(m);
  return py::cpp_function(&patterns, py::name("patterns"), py::scope(m), py::arg("df"),
                          "The top-level function for displaying the predictive power heatmap: the user selects "
                          "the columns, then the heatmap is computed and shown.");
}

TBM_EXPLORE_BODY(correlation_heatmap) {
  return py::cpp_function(&correlation_heatmap, py::name("correlation_heatmap"), py::scope(m), py::arg("df"),
                          py::arg("df_column_indices") = py::none(), py::arg("compare_outlet") = py::none(),
                          py::arg("outlet") = py::none(), py::arg("loading") = py::none(),
                          "The Pearson correlations of the chosen numeric columns (on at most SAMPLE_FOR_SCORES "
                          "rows) as a clickable heatmap.");
}

TBM_EXPLORE_BODY(correlations) {
  bind_callbacks(m);
  return py::cpp_function(&correlations, py::name("correlations"), py::scope(m), py::arg("df"),
                          "The correlation matrix of the numeric columns: choose the columns, click a cell.");
}
