// FigureBuilder: the plot creator tab. The user picks a figure type, adds properties (the
// settings of tabloom.views.figure_settings) from a search, and sees the plotly figure and
// the code that draws it:
//
//   outdated note, sampling notice, figure type chooser, the settings the type requires (no
//   delete button), the settings the user added, the "Add property" search, the result.
//
// A figure type is one plotly express call (the candlestick an empty go.Figure() that its
// setting adds the trace to) with the settings it requires and supports; the settings
// module registers which settings each type offers. The code of the valid settings is joined
// into
//
//   import plotly.express as px
//   fig = px.<call>(<frame><df adjustments>, <keyword arguments>)
//   <figure statements>
//   fig
//
// A frame change marks the builder outdated (note, "!" badges); "Refresh UI" adjusts every
// setting to the new frame and draws the figure anew.
#include "tbm/tbm.h"

#include <string>
#include <vector>

namespace {

constexpr const char* kMod = "tabloom.views.figure_builder";
constexpr const char* kSettings = "tabloom.views.figure_settings";
constexpr const char* kFigureName = "fig";
// the variable of the adjusted frame: the frame's own name and this suffix, so it never rebinds
// the frame's variable when the copied code runs in the notebook
constexpr const char* kPlottedFrameSuffix = "_plotted";

struct TypeCall {
  const char* name;
  const char* call;  // the plotly express function, or nullptr for an empty go.Figure()
};

const TypeCall kTypeCalls[] = {
    {"Scatter", "scatter"},           {"Line", "line"},
    {"Area", "area"},                 {"Bar", "bar"},
    {"Histogram", "histogram"},       {"Box", "box"},
    {"Violin", "violin"},             {"Strip", "strip"},
    {"Pie", "pie"},                   {"Treemap", "treemap"},
    {"Sunburst", "sunburst"},         {"Density heatmap", "density_heatmap"},
    {"Density contour", "density_contour"}, {"3D scatter", "scatter_3d"},
    {"Scatter matrix", "scatter_matrix"},   {"Candlestick", nullptr},
};

py::object settings(const char* name) { return tbm::import_attr(kSettings, name); }
py::list as_list(py::handle value) { return tbm::builtin("list")(value); }
py::object class_of(py::handle config) {
  return PyType_Check(config.ptr()) ? py::reinterpret_borrow<py::object>(config) : py::object(py::type::of(config));
}

// ---- FigureType ------------------------------------------------------------------------------

void type_init(py::object self, py::str name, py::object call, py::list required, py::list supported) {
  self.attr("name") = name;
  self.attr("call") = call;
  self.attr("_required") = required;
  self.attr("_supported") = supported;
}

bool type_requires(py::object self, py::object config) {
  return py::list(self.attr("_required")).contains(class_of(config));
}

bool type_supports(py::object self, py::object config) {
  py::object cls = class_of(config);
  return py::list(self.attr("_required")).contains(cls) || py::list(self.attr("_supported")).contains(cls);
}

py::list type_all_supported(py::object self) {
  py::list all = as_list(self.attr("_required"));
  for (auto cls : self.attr("_supported")) all.append(cls);
  return all;
}

py::object type_family_member(py::object self, py::object config) {
  py::object same_family = settings("config_classes_belong_to_same_family");
  py::object cls = class_of(config);
  for (auto candidate : type_all_supported(self)) {
    if (tbm::truthy(same_family(candidate, cls))) return py::reinterpret_borrow<py::object>(candidate);
  }
  return py::none();
}

// The code of the figure from the code records of the valid settings.
std::string type_code(py::object self, py::list records) {
  std::vector<std::string> imports;
  auto add_import = [&imports](const std::string& line) {
    for (const auto& i : imports)
      if (i == line) return;
    imports.push_back(line);
  };
  bool express = !self.attr("call").is_none();
  std::string frame = tbm::DF_OLD;
  std::string kwargs;
  std::vector<std::string> statements;
  std::vector<std::string> extra_imports;
  for (auto record : records) {
    for (auto piece : record.attr("df_adjustments")) frame += tbm::to_str(piece);
    for (auto kw : record.attr("kwargs")) kwargs += ", " + tbm::to_str(kw);
    for (auto statement : record.attr("figure_adjustments")) {
      statements.push_back(tbm::replace_all(tbm::dedent_strip(tbm::to_str(statement)),
                                            tbm::to_str(settings("FIGURE")), kFigureName));
    }
    for (auto line : record.attr("imports")) extra_imports.push_back(tbm::dedent_strip(tbm::to_str(line)));
  }
  // statements that read the plotted frame get the frame the figure is drawn from, computed once
  std::string plotted_placeholder = tbm::to_str(settings("PLOTTED_FRAME"));
  std::string body;
  bool reads_plotted = false;
  for (const auto& s : statements) reads_plotted = reads_plotted || s.find(plotted_placeholder) != std::string::npos;
  if (reads_plotted) {
    if (frame != tbm::DF_OLD) {
      std::string name = std::string(tbm::DF_OLD) + kPlottedFrameSuffix;
      body = name + " = " + frame + "\n";
      frame = name;
    }
    for (auto& s : statements) s = tbm::replace_all(s, plotted_placeholder, frame);
  }
  if (express) {
    body += std::string(kFigureName) + " = px." + tbm::to_str(self.attr("call")) + "(" + frame + kwargs + ")";
  } else {
    body += std::string(kFigureName) + " = go.Figure()";
  }
  bool uses_go = !express;
  for (const auto& s : statements) {
    body += "\n" + s;
    if (s.find("go.") != std::string::npos) uses_go = true;
  }
  body += std::string("\n") + kFigureName;
  if (express) add_import("import plotly.express as px");
  if (uses_go) add_import("import plotly.graph_objs as go");
  for (const auto& line : extra_imports) add_import(line);
  std::string code;
  for (const auto& line : imports) code += line + "\n";
  return code + "\n" + body;
}

// ---- FigureBuilder -------------------------------------------------------------------------

py::list builder_configs(py::object self) {
  py::list configs = as_list(self.attr("required_configs"));
  for (auto c : self.attr("user_configs")) configs.append(c);
  return configs;
}

py::object new_config(py::object self, py::object cls, bool focus) {
  return cls("figure_builder"_a = self, "focus_after_init"_a = focus);
}

// Settings the builder placed itself because the figure type required them (the user did not
// ask for them). One left empty goes again when the type changes to one that does not need it.
py::object placed_setting(py::object self, py::object cls) {
  py::object config = new_config(self, cls, false);
  self.attr("_placed_for_type").attr("append")(config);
  return config;
}

bool was_placed(py::object self, py::handle config) {
  for (auto placed : self.attr("_placed_for_type"))
    if (placed.is(config)) return true;
  return false;
}

void forget_placed(py::object self, py::handle config) {
  if (was_placed(self, config)) self.attr("_placed_for_type").attr("remove")(config);
}

void builder_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "FigureBuilder", self).attr("__init__")(*args, **kwargs);
  py::dict offers = settings("_figure_type_offers");
  py::object type_cls = tbm::import_attr(kMod, "FigureType");
  py::list types;
  py::list names;
  for (const auto& t : kTypeCalls) {
    if (!offers.contains(t.name)) continue;
    py::dict offer = offers[t.name];
    types.append(type_cls(t.name, t.call ? py::object(py::str(t.call)) : py::object(py::none()),
                          as_list(offer["required"]), as_list(offer["supported"])));
    names.append(t.name);
  }
  self.attr("figure_types") = types;
  self.attr("_figure_type") = types[0];
  self.attr("df_is_outdated") = false;
  self.attr("_last_code") = py::none();
  self.attr("figure_type_select") = tbm::import_attr("tabloom.widgets", "Singleselect")(
      "options"_a = names, "value"_a = names[0], "set_soft_value"_a = true, "width"_a = "lg",
      "on_change"_a = tbm::bound(self, "_on_figure_type_change"));
  py::object label = tbm::ipywidget("HTML")("Figure type", "layout"_a = tbm::ipywidget("Layout")(
                                                               "width"_a = settings("LABEL_WIDTH")));
  py::object type_row = tbm::ipywidget("HBox")(py::make_tuple(label, self.attr("figure_type_select")));
  type_row.attr("add_class")("tabloom-overflow-visible");
  self.attr("figure_type_row") = type_row;
  self.attr("df_outdated_note") = settings("DfOutdatedNote")("figure_builder"_a = self);
  self.attr("sampling") = settings("Sampling")("figure_builder"_a = self);
  self.attr("_placed_for_type") = py::list();
  py::list required;
  for (auto cls : types[0].attr("_required")) required.append(placed_setting(self, py::reinterpret_borrow<py::object>(cls)));
  self.attr("required_configs") = required;
  self.attr("user_configs") = py::list();
  self.attr("configs_outlet") = tbm::ipywidget("VBox")();
  self.attr("configs_outlet").attr("add_class")("tabloom-overflow-visible");
  self.attr("config_selector") = settings("ConfigurationSelector")("figure_builder"_a = self);
  self.attr("result_renderer") = settings("ResultRenderer")("figure_builder"_a = self);
  self.attr("frame_note_outlet") = tbm::ipywidget("VBox")();
  py::object content = tbm::ipywidget("VBox")(
      py::make_tuple(self.attr("df_outdated_note"), self.attr("sampling"), type_row, self.attr("configs_outlet"),
                     self.attr("config_selector"), self.attr("frame_note_outlet"), self.attr("result_renderer")));
  content.attr("add_class")("tabloom-overflow-visible");
  content.attr("add_class")("tabloom-plot-creator");
  self.attr("_content") = content;
}

void show_configs(py::object self) { self.attr("configs_outlet").attr("children") = builder_configs(self); }

void builder_render(py::object self, py::args, py::kwargs) {
  self.attr("set_title")("Plot creator");
  self.attr("df_outdated_note").attr("render")();
  self.attr("sampling").attr("render")();
  for (auto config : builder_configs(self)) config.attr("render")();
  show_configs(self);
  self.attr("config_selector").attr("render")();
  self.attr("result_renderer").attr("render")();
  self.attr("set_content")(self.attr("_content"));
  self.attr("force_figure_update")();
}

// The figure code of the valid settings. For the run (`file_writers` given) the settings that
// write files themselves (write_figure_file) are left out and their writers collected: the
// renderer calls them with the figure of the newest run only.
// ---- durations ---------------------------------------------------------------------------------
//
// plotly cannot write durations into a figure, so the plotted frame holds each duration column
// the figure code names as a number of a unit, and the column's label names that unit:
//
//   df.assign(**{'wait': lambda d: d['wait'].dt.total_seconds() / 3600})  ... labels={'wait': 'wait (hours)'}

struct DurationUnit {
  const char* name;
  double seconds;
};

const DurationUnit kDurationUnits[] = {{"days", 86400.0}, {"hours", 3600.0}, {"minutes", 60.0}, {"seconds", 1.0}};

// The largest unit that the typical (median) length of the column reaches, else seconds.
const DurationUnit& duration_unit(py::object series) {
  py::object typical = series.attr("dropna")().attr("abs")().attr("median")();
  double seconds = 0;
  if (!tbm::truthy(tbm::import_attr("pandas", "isna")(typical))) seconds = typical.attr("total_seconds")().cast<double>();
  for (const auto& unit : kDurationUnits)
    if (seconds >= unit.seconds) return unit;
  return kDurationUnits[3];
}

struct DurationColumns {
  std::string adjustment;  // the frame's .assign(...), or empty
  std::vector<std::pair<py::object, std::string>> labels;  // column, label naming the unit
};

bool is_duration(py::handle series) { return tbm::to_str(series.attr("dtype").attr("kind")) == "m"; }

// The duration columns of the frame whose literal the figure code holds (`every`: all of them, for
// a call that draws every column). A column label that is not text cannot be an assign keyword;
// those columns stay as they are.
DurationColumns duration_columns(py::handle df, const std::string& code, bool every) {
  DurationColumns found;
  std::string entries;
  py::object columns = df.attr("columns");
  if (tbm::truthy(columns.attr("has_duplicates"))) return found;
  for (auto column : columns) {
    if (!py::isinstance<py::str>(column)) continue;
    py::object series = df.attr("__getitem__")(column);
    if (!is_duration(series)) continue;
    std::string literal = tbm::string_to_code(column);
    if (!every && code.find(literal) == std::string::npos) continue;
    const DurationUnit& unit = duration_unit(series);
    std::string value = "lambda d: d[" + literal + "].dt.total_seconds()";
    if (unit.seconds != 1.0) value += " / " + std::to_string(static_cast<long>(unit.seconds));
    if (!entries.empty()) entries += ", ";
    entries += literal + ": " + value;
    found.labels.emplace_back(py::reinterpret_borrow<py::object>(column),
                              tbm::to_str(column) + " (" + unit.name + ")");
  }
  if (!entries.empty()) found.adjustment = ".assign(**{" + entries + "})";
  return found;
}

bool is_labels_setting(py::handle config) {
  return py::isinstance(config, settings("FigureColumnLabels"));
}

// The labels keyword of the user's labels and the units of the durations; the user's label of a
// column wins.
std::string labels_keyword(py::handle user_labels, const DurationColumns& durations) {
  std::string entries;
  py::dict user = user_labels.is_none() ? py::dict() : py::dict(py::reinterpret_borrow<py::object>(user_labels));
  for (auto item : user) {
    if (!entries.empty()) entries += ", ";
    entries += tbm::string_to_code(item.first) + ": " + tbm::string_to_code(item.second);
  }
  for (const auto& label : durations.labels) {
    if (user.contains(label.first)) continue;
    if (!entries.empty()) entries += ", ";
    entries += tbm::string_to_code(label.first) + ": " + tbm::string_to_code(py::str(label.second));
  }
  return entries.empty() ? std::string() : "labels={" + entries + "}";
}

std::string builder_code(py::object self, py::list* file_writers = nullptr) {
  py::list records;
  py::list configs;
  configs.append(self.attr("sampling"));
  // a setting that the figure type does not support stays in its row (marked so) but not in
  // the code: its keyword would make the figure type's call fail
  for (auto c : builder_configs(self)) {
    if (tbm::truthy(self.attr("_figure_type").attr("supports_config")(c))) configs.append(c);
  }
  py::object user_labels = py::none();
  long labels_at = -1;
  for (auto config : configs) {
    if (!tbm::truthy(config.attr("is_valid")())) continue;
    if (file_writers && py::hasattr(config, "write_figure_file")) {
      file_writers->append(config.attr("write_figure_file"));
      continue;
    }
    if (is_labels_setting(config)) {
      user_labels = config.attr("labels").attr("value");
      labels_at = static_cast<long>(py::len(records));
    }
    records.append(config.attr("get_code")());
  }
  py::object figure_type = self.attr("_figure_type");
  std::string code = type_code(figure_type, records);
  // the scatter matrix without chosen dimensions draws every column of the frame
  py::object call = figure_type.attr("call");
  bool every = !call.is_none() && tbm::to_str(call) == "scatter_matrix" && code.find("dimensions=") == std::string::npos;
  DurationColumns durations = duration_columns(self.attr("frame_keeper").attr("get_current_df")(), code, every);
  if (!durations.adjustment.empty()) {
    py::object make = settings("Code");
    py::object labels = make("kwargs"_a = py::str(labels_keyword(user_labels, durations)));
    if (labels_at >= 0) {
      records[static_cast<size_t>(labels_at)] = labels;
    } else {
      records.append(labels);
    }
    records.insert(0, make("df_adjustments"_a = py::str(durations.adjustment)));
    code = type_code(figure_type, records);
  }
  return tbm::replace_code_placeholder(code, self.attr("frame_keeper").attr("get_current_df_name")(), py::none());
}

py::object notice(const std::string& html, const char* type) {
  return tbm::import_attr("tabloom.helper", "notification")(html, "type"_a = type);
}

bool draws_on_an_axis(py::handle figure_type, py::handle config) {
  if (tbm::truthy(figure_type.attr("requires_config")(config))) return true;
  if (!py::hasattr(config, "kwarg")) return false;
  std::string kwarg = tbm::to_str(config.attr("kwarg"));
  return kwarg == "x" || kwarg == "y" || kwarg == "z";
}

// The columns on the figure's axes (and the other columns its type requires) that hold no value
// at all: plotly draws empty axes for them without a word.
py::list columns_without_values(py::object self, py::handle df) {
  py::list empty;
  if (py::len(df) == 0) return empty;
  py::object figure_type = self.attr("_figure_type");
  py::object columns = df.attr("columns");
  for (auto config : builder_configs(self)) {
    if (!py::hasattr(config, "get_columns") || !draws_on_an_axis(figure_type, config)) continue;
    if (!tbm::truthy(figure_type.attr("supports_config")(config)) || !tbm::truthy(config.attr("is_valid")())) continue;
    for (auto column : config.attr("get_columns")()) {
      if (!columns.contains(column) || empty.contains(column)) continue;
      py::object series = df[column];
      if (!tbm::isinstance_of(series, "pandas", "Series")) continue;
      if (tbm::truthy(series.attr("isna")().attr("all")())) empty.append(column);
    }
  }
  return empty;
}

// ---- figures that can draw no mark ----------------------------------------------------------------

// The numbers of a column as plotly reads them: durations in seconds (the plotted frame holds
// them as numbers), texts that spell numbers as those numbers, anything else missing.
py::object numbers_of(py::handle series) {
  if (is_duration(series)) return series.attr("dt").attr("total_seconds")();
  if (tbm::truthy(tbm::import_attr("pandas.api.types", "is_bool_dtype")(series))) {
    return series.attr("astype")("float64");
  }
  return tbm::import_attr("pandas", "to_numeric")(series, "errors"_a = "coerce");
}

bool has_number(py::handle series) { return tbm::truthy(numbers_of(series).attr("notna")().attr("any")()); }

bool has_positive_number(py::handle series) {
  return tbm::truthy(numbers_of(series).attr("gt")(0).attr("any")());
}

py::object valid_setting(py::object self, const char* cls) {
  py::object setting_class = settings(cls);
  if (!tbm::truthy(self.attr("has_similar_and_valid_config")(setting_class))) return py::none();
  py::object config = self.attr("maybe_get_similar_config")(setting_class);
  if (config.is_none() || !tbm::truthy(self.attr("_figure_type").attr("supports_config")(config))) return py::none();
  return config;
}

// The setting that makes the axis logarithmic, or None.
py::object log_setting(py::object self, char axis) {
  py::object ticked = valid_setting(self, axis == 'x' ? "XAxisLogScale" : "YAxisLogScale");
  if (!ticked.is_none()) return ticked;
  if (axis != 'x') return py::none();
  py::object type = valid_setting(self, "XAxisType");
  if (!type.is_none() && py::str("log").equal(type.attr("choice").attr("value"))) return type;
  return py::none();
}

// The frame's columns that the valid settings with the keyword put on the axis.
py::list axis_columns(py::object self, py::handle df, const char* kwarg) {
  py::list found;
  py::object figure_type = self.attr("_figure_type");
  py::object columns = df.attr("columns");
  for (auto config : builder_configs(self)) {
    if (!py::hasattr(config, "get_columns") || !py::hasattr(config, "kwarg")) continue;
    if (tbm::to_str(config.attr("kwarg")) != kwarg) continue;
    if (!tbm::truthy(figure_type.attr("supports_config")(config)) || !tbm::truthy(config.attr("is_valid")())) continue;
    for (auto column : config.attr("get_columns")()) {
      if (columns.contains(column) && !found.contains(column)) found.append(column);
    }
  }
  return found;
}

py::object series_of(py::handle df, py::handle column) {
  py::object series = df.attr("__getitem__")(column);
  return tbm::isinstance_of(series, "pandas", "Series") ? series : py::none();
}

std::string bold(py::handle column) { return "<b>" + tbm::to_str(tbm::escaped(column)) + "</b>"; }

// Why the chosen columns and settings give the figure no single mark, in words that name the
// column and the setting, or "". Columns without any value are told of before (show_frame_note).
std::string why_no_mark(py::object self, py::handle df, const py::list& without_values) {
  std::string type = tbm::to_str(self.attr("_figure_type").attr("name"));
  if (type == "Candlestick") {
    py::object candles = valid_setting(self, "CandlestickProperties");
    if (candles.is_none()) return "";
    const char* roles[] = {"open_column", "high_column", "low_column", "close_column"};
    const char* names[] = {"Open", "High", "Low", "Close"};
    for (int i = 0; i < 4; ++i) {
      py::object column = candles.attr(roles[i]).attr("value");
      if (!df.attr("columns").contains(column) || without_values.contains(column)) continue;
      py::object series = series_of(df, column);
      if (series.is_none()) continue;
      if (!has_number(series)) {
        return "The column " + bold(column) + " holds no numbers, so the candlestick's <b>" + names[i] +
               "</b> can draw no candle. Choose a column of numbers for " + names[i] + ".";
      }
    }
    return "";
  }
  for (char axis : {'x', 'y'}) {
    py::object log = log_setting(self, axis);
    if (log.is_none()) continue;
    for (auto column : axis_columns(self, df, axis == 'x' ? "x" : "y")) {
      if (without_values.contains(column)) continue;
      py::object series = series_of(df, column);
      if (series.is_none() || !has_number(series) || has_positive_number(series)) continue;
      std::string letter(1, axis);
      return "The column " + bold(column) + " has no value above 0, so the logarithmic " + letter + " axis (<b>" +
             tbm::html_escape(tbm::to_str(log.attr("name"))) +
             "</b>) shows none of it. Remove that setting or choose a column with positive values.";
    }
  }
  // x and y that never hold a value in the same row
  py::list xs = axis_columns(self, df, "x"), ys = axis_columns(self, df, "y");
  if (type == "Histogram" || py::len(xs) != 1 || py::len(ys) != 1) return "";
  py::object x = xs[0], y = ys[0];
  if (x.equal(y) || without_values.contains(x) || without_values.contains(y)) return "";
  py::object pair = df.attr("__getitem__")(as_list(py::make_tuple(x, y)));
  if (tbm::truthy(pair.attr("notna")().attr("all")("axis"_a = 1).attr("any")())) return "";
  return "The columns " + bold(x) + " (x) and " + bold(y) +
         " (y) never hold a value in the same row, so the figure has no complete row to draw. Choose columns "
         "that have values in the same rows.";
}

// Says above the figure when the frame has no rows, or when a column on an axis has no values:
// plotly then draws empty axes without a word.
void show_frame_note(py::object self) {
  py::object df = self.attr("frame_keeper").attr("get_current_df")();
  std::string text;
  if (py::len(df) == 0) {
    text = "The DataFrame has no rows, so the figure is empty. Choose or filter a DataFrame that has rows to see "
           "values in the figure.";
  } else {
    py::list empty = columns_without_values(self, df);
    if (py::len(empty) == 1) {
      text = "The column <b>" + tbm::escaped_list(empty) +
             "</b> has no values (every value is missing), so the figure shows none of it. Choose a column that has "
             "values.";
    } else if (py::len(empty) > 1) {
      text = "The columns <b>" + tbm::escaped_list(empty) +
             "</b> have no values (every value is missing), so the figure shows none of them. Choose columns that "
             "have values.";
    }
    if (text.empty()) text = why_no_mark(self, df, empty);
  }
  if (text == tbm::to_str(py::getattr(self, "_frame_note", py::str("")))) return;
  self.attr("_frame_note") = py::str(text);
  py::list children;
  if (!text.empty()) children.append(notice(text, "info"));
  tbm::replace_children(self.attr("frame_note_outlet"), children);
}

// What the result says where columns labelled with tuples are in the figure's way.
py::object tuple_notice(py::handle tuples, const std::string& other_way) {
  std::string names = "<b>" + tbm::escaped_list(tuples) + "</b>";
  return notice(std::string(py::len(tuples) == 1 ? "The column " + names + " is labelled with a tuple"
                                                 : "The columns " + names + " are labelled with tuples") +
                    ", and plotly express reads a tuple given for a column as the values themselves, not as the "
                    "label of a column. Rename the column to a text first (for example with the step <b>Rename "
                    "column</b>), or " + other_way + ".",
                "info");
}

// The chosen columns of the valid settings whose labels are tuples: plotly express reads a
// tuple it is given for a column as the values themselves, never as a label.
py::list tuple_labelled_columns(py::object self) {
  py::list found;
  py::object figure_type = self.attr("_figure_type");
  for (auto config : builder_configs(self)) {
    if (!py::hasattr(config, "get_columns")) continue;
    if (!tbm::truthy(figure_type.attr("supports_config")(config)) || !tbm::truthy(config.attr("is_valid")())) continue;
    py::object columns;
    try {
      columns = config.attr("get_columns")();
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_NotImplementedError)) throw;
      continue;  // a setting that names no columns
    }
    for (auto column : columns) {
      if (PyTuple_Check(column.ptr()) && !found.contains(column)) found.append(column);
    }
  }
  return found;
}

void update_figure(py::object self, bool force) {
  py::object renderer = self.attr("result_renderer");
  // every row says what of its typed text cannot work; such a setting stays out of the figure
  for (auto config : builder_configs(self)) config.attr("show_problem")();
  show_frame_note(self);
  py::list missing;
  for (auto config : self.attr("required_configs")) {
    if (!tbm::truthy(config.attr("is_valid")())) missing.append(config.attr("name"));
  }
  if (py::len(missing) > 0) {
    self.attr("_last_code") = py::none();
    renderer.attr("show_embeddable")(
        notice("Please set the required properties: " + tbm::escaped_list(missing), "info"));
    return;
  }
  py::list tuples = tuple_labelled_columns(self);
  if (py::len(tuples) > 0) {
    self.attr("_last_code") = py::none();
    renderer.attr("show_embeddable")(tuple_notice(tuples, "choose another column"));
    return;
  }
  std::string code, run_code;
  py::list file_writers;
  try {
    code = builder_code(self);
    run_code = builder_code(self, &file_writers);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    self.attr("_last_code") = py::none();
    renderer.attr("show_embeddable")(notice(
        "The figure code cannot be built: " + tbm::html_escape(tbm::exception_message(e.value())), "error"));
    return;
  }
  if (!force && !self.attr("_last_code").is_none() && tbm::to_str(self.attr("_last_code")) == code) return;
  self.attr("_last_code") = py::str(code);
  renderer.attr("show_code_result")(code, kFigureName, tbm::bound(self, "_words_for_failure"), "run_code"_a = run_code,
                                    "file_writers"_a = file_writers);
}

// What the result says instead of plotly's traceback where the chosen columns are the cause:
// the figure holds values that no figure can carry (the figure widget says which), or plotly
// draws no treemap or sunburst whose path has a gap (a missing value); else None.
py::object words_for_failure(py::object self, py::object exception) {
  if (PyObject_IsInstance(exception.ptr(), tbm::tabloom_error_class().ptr()) == 1) {
    return notice(tbm::exception_message(exception), "error");
  }
  if (!PyObject_IsInstance(exception.ptr(), PyExc_ValueError)) return py::none();
  // a figure of every column (a scatter matrix without chosen columns) meets the tuples too
  py::list tuples;
  for (auto label : self.attr("frame_keeper").attr("get_current_df")().attr("columns")) {
    if (PyTuple_Check(label.ptr())) tuples.append(label);
  }
  if (py::len(tuples) > 0) return tuple_notice(tuples, "choose the columns the figure shows");
  py::object hierarchy = valid_setting(self, "TreemapHierarchy");
  if (hierarchy.is_none()) return py::none();
  py::object df = self.attr("frame_keeper").attr("get_current_df")();
  py::list gaps;
  for (auto column : hierarchy.attr("get_columns")()) {
    if (!df.attr("columns").contains(column)) continue;
    py::object series = series_of(df, column);
    if (!series.is_none() && tbm::truthy(series.attr("isna")().attr("any")())) gaps.append(column);
  }
  if (py::len(gaps) == 0) return py::none();
  std::string figure = tbm::to_str(self.attr("_figure_type").attr("name"));
  for (auto& c : figure) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string names = "<b>" + tbm::escaped_list(gaps) + "</b>";
  std::string setting = "<b>" + tbm::html_escape(tbm::to_str(hierarchy.attr("name"))) + "</b>";
  return notice((py::len(gaps) == 1 ? "The column " + names + " of the hierarchy (" + setting + ") has missing values"
                                    : "The columns " + names + " of the hierarchy (" + setting + ") have missing values") +
                    ", and plotly draws no " + figure +
                    " whose path has a gap. Choose columns without missing values, or fill or drop them first.",
                "info");
}

void after_configs_changed(py::object self) {
  show_configs(self);
  self.attr("config_selector").attr("render")();
  self.attr("request_figure_update")();
}

void config_got_selected(py::object self, py::object cls) {
  py::object config = new_config(self, cls, true);
  self.attr("user_configs").attr("append")(config);
  config.attr("render")();
  after_configs_changed(self);
}

bool remove_from(py::object list, py::handle config) {
  py::list l = list;
  if (!l.contains(config)) return false;
  l.attr("remove")(config);
  return true;
}

void remove_config(py::object self, py::object config) {
  forget_placed(self, config);
  if (!remove_from(self.attr("user_configs"), config)) remove_from(self.attr("required_configs"), config);
  tbm::close_widget_tree(config);
  after_configs_changed(self);
}

void replace_config(py::object self, py::object old_config, py::object new_config_) {
  for (const char* name : {"required_configs", "user_configs"}) {
    py::list configs = self.attr(name);
    for (size_t i = 0; i < py::len(configs); ++i) {
      if (py::object(configs[i]).is(old_config)) {
        configs[i] = new_config_;
        forget_placed(self, old_config);
        tbm::close_widget_tree(old_config);
        show_configs(self);
        return;
      }
    }
  }
}

py::object maybe_get_similar_config(py::object self, py::object cls) {
  for (auto config : builder_configs(self)) {
    if (tbm::truthy(cls.attr("is_similar_to")(config))) return py::reinterpret_borrow<py::object>(config);
  }
  return py::none();
}

bool has_similar_and_valid_config(py::object self, py::object cls) {
  for (auto config : builder_configs(self)) {
    if (tbm::truthy(cls.attr("is_similar_to")(config)) && tbm::truthy(config.attr("is_valid")())) return true;
  }
  return false;
}

bool config_can_be_selected_by_user(py::object self, py::object cls) {
  if (!tbm::truthy(cls.attr("show_in_config_selector"))) return false;
  return tbm::truthy(cls.attr("can_be_added_multiple_times")) || maybe_get_similar_config(self, cls).is_none();
}

bool required_by_type(py::object figure_type, py::handle config) {
  for (auto cls : figure_type.attr("_required"))
    if (tbm::truthy(cls.attr("is_similar_to")(config))) return true;
  return false;
}

// The settings the new type requires are taken from those present (the same class, or a
// member of its family, whose state the new setting takes over) or created. A setting placed
// for the old type and left empty goes when the new type does not require it; every other
// setting stays and shows whether the type supports it.
void set_figure_type(py::object self, py::object figure_type) {
  py::list configs;
  for (auto config : builder_configs(self)) {
    if (was_placed(self, config) && !tbm::truthy(config.attr("is_valid")()) && !required_by_type(figure_type, config)) {
      forget_placed(self, config);
      tbm::close_widget_tree(py::reinterpret_borrow<py::object>(config));
    } else {
      configs.append(config);
    }
  }
  self.attr("_figure_type") = figure_type;
  self.attr("required_configs") = py::list();
  self.attr("user_configs") = configs;
  for (auto config : as_list(configs)) config.attr("figure_type_did_change")();
  py::list user = self.attr("user_configs");
  py::list required;
  for (auto cls_handle : figure_type.attr("_required")) {
    py::object cls = py::reinterpret_borrow<py::object>(cls_handle);
    py::object found = py::none();
    for (auto config : user) {
      if (py::type::of(config).is(cls)) {
        found = py::reinterpret_borrow<py::object>(config);
        break;
      }
    }
    if (found.is_none()) {
      py::object similar = py::none();
      for (auto config : user) {
        if (tbm::truthy(cls.attr("is_similar_to")(config))) {
          similar = py::reinterpret_borrow<py::object>(config);
          break;
        }
      }
      if (similar.is_none() || was_placed(self, similar)) {
        found = placed_setting(self, cls);
      } else {
        found = new_config(self, cls, false);
      }
      if (!similar.is_none()) {
        found.attr("apply_family_state")(similar);
        user.attr("remove")(similar);
        forget_placed(self, similar);
        tbm::close_widget_tree(similar);
      }
    } else {
      user.attr("remove")(found);
    }
    required.append(found);
  }
  self.attr("required_configs") = required;
  for (auto config : builder_configs(self)) config.attr("render")();
  after_configs_changed(self);
}

void on_figure_type_change(py::object self, py::args) {
  py::object name = self.attr("figure_type_select").attr("value");
  if (name.is_none() || name.equal(self.attr("_figure_type").attr("name"))) return;
  for (auto figure_type : self.attr("figure_types")) {
    if (py::object(figure_type.attr("name")).equal(name)) {
      set_figure_type(self, py::reinterpret_borrow<py::object>(figure_type));
      return;
    }
  }
}

void builder_df_did_change(py::object self) {
  self.attr("df_is_outdated") = true;
  self.attr("df_outdated_note").attr("render")();
  for (auto config : builder_configs(self)) config.attr("df_did_change")();
}

void refresh_ui(py::object self) {
  self.attr("df_is_outdated") = false;
  for (auto config : builder_configs(self)) config.attr("adjust_to_new_df")();
  self.attr("df_outdated_note").attr("render")();
  self.attr("sampling").attr("render")();
  self.attr("config_selector").attr("render")();
  self.attr("force_figure_update")();
}

}  // namespace

PYBIND11_MODULE(figure_builder, m) {
  m.doc() = "The plot creator: figure types, their settings and the figure they draw.";
  tbm::PyClass("FigureType", {tbm::builtin("object")})
      .doc("One figure type of the plot creator: a plotly express call (or an empty go.Figure() when `call` is "
           "None) with the setting classes it requires and supports.")
      .def("__init__", &type_init, py::arg("name"), py::arg("call"), py::arg("required"), py::arg("supported"))
      .def("supports_config", &type_supports, py::arg("config"), "Whether the type offers the setting (or class).")
      .def("requires_config", &type_requires, py::arg("config"), "Whether the type requires the setting (or class).")
      .def("maybe_get_supported_config_class_from_same_family", &type_family_member, py::arg("config"),
           "The first class the type offers of the setting's family, or None.")
      .def("get_required_configs", [](py::object self) { return as_list(self.attr("_required")); })
      .def("get_all_supported_configs", &type_all_supported,
           "The classes the type offers, required ones first, in the order of the property search.")
      .def("get_code", &type_code, py::arg("records"),
           "The figure code made of the code records, with the frame placeholder DF_OLD.")
      .build(m);

  tbm::PyClass("FigureBuilder", {tbm::import_attr("tabloom.helper", "TabViewable")})
      .doc("The plot creator: choose a figure type, add properties and get the plotly figure with its code.")
      .def("__init__", &builder_init)
      .def("render", &builder_render)
      .def("get_code", [](py::object self) { return builder_code(self); }, "The figure code of the valid settings.")
      .def("request_figure_update", [](py::object self) { update_figure(self, false); },
           "Builds the figure code and draws it when it changed.")
      .def("force_figure_update", [](py::object self) { update_figure(self, true); },
           "Builds the figure code and draws it.")
      .def("refresh_ui", &refresh_ui, "Adjusts every setting to the current frame and draws the figure anew.")
      .def("df_did_change", &builder_df_did_change)
      .def("remove_config", &remove_config, py::arg("config"))
      .def("replace_config", &replace_config, py::arg("old"), py::arg("new"))
      .def("config_got_selected", &config_got_selected, py::arg("cls"))
      .def("config_can_be_selected_by_user", &config_can_be_selected_by_user, py::arg("cls"))
      .def("has_similar_and_valid_config", &has_similar_and_valid_config, py::arg("cls"))
      .def("maybe_get_similar_config", &maybe_get_similar_config, py::arg("cls"))
      .def("get_figure_type", [](py::object self) { return self.attr("_figure_type"); })
      .def("get_figure_type_name", [](py::object self) { return self.attr("_figure_type").attr("name"); })
      .def("_on_figure_type_change", &on_figure_type_change)
      .def("_words_for_failure", &words_for_failure, py::arg("exception"))
      .build(m);
}
