// The keyword settings chosen from a dropdown: enumerations, true/false choices, string
// choices, the colour scale type and continuous colour theme, and the single-column settings
// (the x, y and z axis, colour, marks, facets, error bars, sectors).
#include "keyword_settings.h"

namespace tbm {
namespace figure_settings {

namespace {

// ---- SingleselectKwarg ---------------------------------------------------------------------

void singleselect_init(py::object self, py::args args, py::kwargs kwargs) {
  // The name passed is the class that owns this method, not its parent. Subclasses inherit this
  // function, so the lookup has to start from a fixed class rather than from the type of self.
  base_of(self, "SingleselectKwarg").attr("__init__")(*args, **kwargs);
  // The options come from the subclass's get_options, which therefore runs during construction. It
  // must not depend on attributes that a subclass sets after this initialiser returns, such as
  // sort_column or reverse_scale.
  self.attr("singleselect") = global("Singleselect")(
      "options"_a = self.attr("get_options")(), "placeholder"_a = self.attr("placeholder"), "set_soft_value"_a = false,
      "width"_a = "xl", "focus_after_init"_a = self.attr("focus_after_init"), "on_change"_a = update_callback(self));
  // None means that the class has no default, and the dropdown then keeps the state it was created
  // with. LineAddMarkers sets True here and so starts with a choice already made.
  py::object default_value = self.attr("default_value");
  if (!default_value.is_none()) self.attr("singleselect").attr("value") = default_value;
}

// Reads the dropdown's current value on every call, so no copy can go stale. None stands for no
// choice. It also works on another setting, as in singleselect_apply_family_state, provided that
// setting has a singleselect attribute.
py::object chosen(py::handle self) { return self.attr("singleselect").attr("value"); }

void singleselect_render(py::object self) { self.attr("set_content")(self.attr("singleselect")); }

// Writes the value in one of two ways. With has_string_value the plain text is turned into a
// literal, so group becomes barmode='group'. Without it the text is entered as it stands, so a
// value that already carries its quotes gives trendline='ols' and the boolean True gives
// notched=True.
py::object singleselect_get_code(py::object self) {
  py::object value = chosen(self);
  return kwarg_code(self, tbm::truthy(self.attr("has_string_value")) ? code_literal(value) : tbm::to_str(value));
}

// Tests for None rather than for truthiness, because False is a real choice that must reach the
// code, as in notched=False. An option of kind none, such as "No trendline", yields None and so
// counts as no choice.
bool singleselect_is_valid(py::object self) { return !chosen(self).is_none(); }

// Takes over the choice of another setting that also keeps it in a singleselect. Where a family
// member stores its choice differently this method has to be overridden, as YAxisWithSingleColumn
// does.
void singleselect_apply_family_state(py::object self, py::object config) {
  self.attr("singleselect").attr("value") = chosen(config);
}

// ---- options ------------------------------------------------------------------------------

// An option of the catalogue: a label and the value it yields. The value is a code text
// (entered verbatim), a boolean, None (the same as no choice) or, without a label, the text
// that is both.
struct Option {
  const char* label;
  // The kind decides how the value is built: code uses the text, while yes, no and none ignore the
  // value field and give True, False and None.
  enum Kind { code, yes, no, none } kind;
  const char* value;
};

// Converts the catalogue entries to what the dropdown accepts. {"spline", code, nullptr} becomes
// the bare text "spline", {"horizontal", code, "h"} becomes ("horizontal", "h"), and {"Show
// notches", yes, nullptr} becomes ("Show notches", True).
py::list options_of(const std::vector<Option>& options) {
  py::list out;
  for (const auto& o : options) {
    py::object value;
    switch (o.kind) {
      // A code option without a value falls back to its label, which is what the texts helper
      // further down relies on.
      case Option::code: value = py::str(o.value != nullptr ? o.value : o.label); break;
      case Option::yes: value = py::bool_(true); break;
      case Option::no: value = py::bool_(false); break;
      case Option::none: value = py::none(); break;
    }
    // The kind has to be checked as well as the null value: yes, no and none options also have no
    // value text, but they need their label, or the dropdown would receive a bare True, False or
    // None.
    if (o.value == nullptr && o.kind == Option::code) {
      out.append(value);  // the text is its own label
    } else {
      out.append(py::make_tuple(py::str(o.label), value));
    }
  }
  return out;
}

// Gives the class a get_options that returns a new list of the options each time.
PyClass& with_options(PyClass& cls, std::vector<Option> options) {
  // The vector is captured by copy because the Python class outlives the caller's tables and
  // temporaries; a reference would dangle once define_choice_keyword_settings returns.
  return cls.def("get_options", [options](py::object) { return options_of(options); });
}

// One dropdown class written as data. Fields left null or empty are not set on the new class, so
// Python's normal inheritance supplies them from the base.
struct ChoiceLeaf {
  const char* cls;
  // Looked up by name in the module when the class is built, so the base must have been built
  // earlier.
  const char* base;
  const char* name;         // nullptr: inherited
  const char* description;  // nullptr: inherited
  const char* kwarg;        // nullptr: inherited
  std::vector<Option> options;  // empty: inherited
};

// Creates the class and sets only the attributes the leaf gives. XAxisMarginalDistribution, for
// example, passes an empty option list and so keeps the get_options of FigureMarginalDistribution.
py::object build_choice(py::module_ m, const ChoiceLeaf& leaf, const char* placeholder = nullptr) {
  PyClass cls = setting_class(leaf.cls, {m.attr(leaf.base)});
  if (leaf.name != nullptr) cls.attr("name", py::str(leaf.name));
  if (leaf.description != nullptr) cls.attr("description", py::str(leaf.description));
  if (leaf.kwarg != nullptr) cls.attr("kwarg", py::str(leaf.kwarg));
  if (placeholder != nullptr) cls.attr("placeholder", py::str(placeholder));
  // An empty list must not install a get_options of its own, since that would hide the inherited
  // one and leave the dropdown without options.
  if (!leaf.options.empty()) with_options(cls, leaf.options);
  return cls.build(m);
}

// ---- colour scale type and continuous theme -----------------------------------------------

py::object color_class() { return global("Color"); }

// A scale type only makes sense for a column that is used as colour, so the setting counts as
// valid only when a type is chosen and the figure also has a valid colour setting.
bool scale_type_is_valid(py::object self) {
  bool chosen_type = !chosen(self).is_none();
  // asked always, so the builder's answer decides whenever there is no valid colour setting
  bool has_color = tbm::truthy(self.attr("figure_builder").attr("has_similar_and_valid_config")(color_class()));
  return has_color && chosen_type;
}

// Instead of a keyword this adds a cast of the colour column to the data frame adjustments. With
// the colour column year and the discrete scale it gives .astype({'year': 'string'}); with the
// continuous scale the type is 'float'. It uses the colour setting without checking it, so it
// should be called only when scale_type_is_valid holds.
py::object scale_type_get_code(py::object self) {
  py::object color = self.attr("figure_builder").attr("maybe_get_similar_config")(color_class());
  // The colour setting reports its column through get_columns as a list of one, so the first
  // element is the whole choice.
  py::object column = py::list(color.attr("get_columns")())[0];
  // Compares by equality with the module's constant; any other choice is treated as continuous and
  // cast to float.
  const char* type_name = chosen(self).equal(global("DISCRETE_COLOR_SCALE")) ? "string" : "float";
  std::string literal = code_literal(column);
  py::object code = make_code("df_adjustments", ".astype({" + literal + ": " + code_literal(py::str(type_name)) + "})");
  // The column label itself may need an import, for instance when it is a timestamp written as
  // pd.Timestamp(...).
  add_literal_imports(code, literal);
  return code;
}

// The constants are listed without separate labels, so each text is both what the user sees and
// the value that scale_type_get_code compares.
py::list scale_type_options(py::object) {
  py::list options;
  options.append(global("DISCRETE_COLOR_SCALE"));
  options.append(global("CONTINUOUS_COLOR_SCALE"));
  return options;
}

// A checkbox of the setting's row whose every change asks for a new figure.
py::object update_checkbox(py::handle self, bool value, const char* description) {
  // The start value is given to the constructor, before the observer is attached, so creating the
  // box does not ask for a new figure.
  py::object box = global("widgets").attr("Checkbox")("value"_a = value, "description"_a = description);
  box.attr("add_class")("tabloom-checkbox");
  // Restricting the observer to "value" matters because observe otherwise reports changes of every
  // trait of the widget.
  box.attr("observe")(update_callback(self), "names"_a = "value");
  return box;
}

// The base initialiser comes first and creates the dropdown; the checkbox is added next to it.
// ColorContinuousTheme inherits this method, which is why the class name is spelled out in the
// lookup.
void color_theme_init(py::object self, py::args args, py::kwargs kwargs) {
  base_of(self, "GenericColorTheme").attr("__init__")(*args, **kwargs);
  self.attr("reverse_scale") = update_checkbox(self, false, "Reverse scale");
}

// Replaces the plain rendering so that the checkbox appears beside the dropdown; without this
// override the box would exist but not be displayed by render.
void color_theme_render(py::object self) {
  self.attr("set_content")(self.attr("singleselect"), self.attr("reverse_scale"));
}

// The entries are used as scale names by continuous_theme_get_code, which appends a suffix to the
// chosen one, so the values must be texts.
py::object continuous_theme_options(py::object) { return global("palette_table").attr("CONTINUOUS_SCALES"); }

// Plotly names the reversed form of a scale with the suffix _r, so a scale called Viridis with the
// box ticked gives color_continuous_scale='Viridis_r'. A choice must exist, since None would be
// written as a name.
py::object continuous_theme_get_code(py::object self) {
  std::string scale = tbm::to_str(chosen(self));
  if (tbm::truthy(self.attr("reverse_scale").attr("value"))) scale += "_r";
  // The keyword is spelled out here because the class sets no kwarg; kwarg_code would write the
  // placeholder text inherited from SingleselectKwarg.
  return make_code("kwargs", "color_continuous_scale=" + code_literal(py::str(scale)));
}

// ---- markers -------------------------------------------------------------------------------

py::object add_markers_get_code(py::object) {
  // The markers are switched on by a call on the finished figure rather than by a keyword. The
  // choice is not read here: add_markers_is_valid accepts only True, so there is a single text to
  // write.
  return make_code("figure_adjustments", std::string(kFigure) + ".update_traces(mode='lines+markers')");
}

// Stricter than the inherited check, which would accept False. Here False and no choice mean the
// same thing, namely that no markers are to be added.
bool add_markers_is_valid(py::object self) { return tbm::truthy(chosen(self)); }

// ---- single columns ------------------------------------------------------------------------

void single_column_update(py::object self) { self.attr("singleselect").attr("options") = self.attr("get_options")(); }

// Gives a single choice in the same list form as the settings with several columns, so that users
// of get_columns, such as scale_type_get_code and multiple_y_apply_family_state, need not tell the
// two apart. The list has one element even without a choice, and that element is then None.
py::list single_column_get_columns(py::object self) {
  py::list columns;
  columns.append(chosen(self));
  return columns;
}

// The other y axis member may hold several columns while this one can show just one, so the first
// is kept: sales and cost become sales. Reading through get_columns works for either member,
// whereas the inherited method expects a singleselect.
void single_y_apply_family_state(py::object self, py::object config) {
  py::list columns = tbm::builtin("list")(config.attr("get_columns")());
  // With nothing to take over, the present choice stays; indexing an empty list would raise.
  if (columns.size() == 0) return;
  self.attr("singleselect").attr("value") = columns[0];
}

// Adds a checkbox to the x axis dropdown, ticked from the start, so sorting is what happens unless
// the user turns it off.
void sorted_x_init(py::object self, py::args args, py::kwargs kwargs) {
  base_of(self, "XAxisWithMaybeSortColumn").attr("__init__")(*args, **kwargs);
  self.attr("sort_column") = update_checkbox(self, true, "Sort column");
}

void sorted_x_render(py::object self) { self.attr("set_content")(self.attr("singleselect"), self.attr("sort_column")); }

// Extends the inherited keyword record instead of building a new one. For the column day the
// record holds x='day' and, while the box is ticked, also .sort_values(by=['day'],
// ascending=[True]) as a data frame adjustment.
py::object sorted_x_get_code(py::object self) {
  py::object code = base_of(self, "XAxisWithMaybeSortColumn").attr("get_code")();
  if (!tbm::truthy(self.attr("sort_column").attr("value"))) return code;
  // The column is wrapped in a list so that by has the same length as the one-element ascending
  // list, as pandas requires.
  py::list one;
  one.append(chosen(self));
  std::string by = list_literal(one);
  // Appended to the existing list, so adjustments already in the record stay ahead of the sort.
  code.attr("df_adjustments").attr("append")(py::str(".sort_values(by=" + by + ", ascending=[True])"));
  add_literal_imports(code, by);
  return code;
}

struct ColumnLeaf {
  const char* cls;
  const char* name;
  const char* description;
  const char* kwarg;
  const char* family;  // nullptr: none
};

// Builds a setting that differs from its base only in texts and keyword; the options, the refresh
// for a new frame and the code generation all come from SingleDataframeColumnKwarg, which must
// already be in the module.
void build_column(py::module_ m, const ColumnLeaf& leaf) {
  PyClass cls = setting_class(leaf.cls, {m.attr("SingleDataframeColumnKwarg")});
  cls.attr("name", py::str(leaf.name)).attr("description", py::str(leaf.description)).attr("kwarg", py::str(leaf.kwarg));
  // Set only when given, so that a leaf without a family keeps whatever the base class says
  // instead of overwriting it with an empty value.
  if (leaf.family != nullptr) cls.attr("config_family", py::str(leaf.family));
  cls.build(m);
}

const char* const kErrorBar = "Create error bar based on column values";
const char* const kNegativeErrorBar = "Create error bar in negative direction based on column values";

}  // namespace

// The order of the definitions matters: m.attr looks up each base at the moment a class is built,
// so a base moved below one of its children makes the lookup raise while the module loads.
void define_choice_keyword_settings(py::module_ m) {
  // The defaults describe a setting with no preselection whose values are entered unquoted. The
  // class cannot be instantiated by itself, because its initialiser calls get_options, which
  // raises here.
  setting_class("SingleselectKwarg", {m.attr("Configuration")})
      .doc("A config base class for kwarg configs that specify a singleselect.\n\n"
           "Children need to provide: name, description, kwarg, get_options (method that returns a list of options "
           "for a Singleselect)\nOptional: placeholder, default_value (any), has_string_value (bool, default: False)")
      .attr("kwarg", py::str("TO BE OVERRIDEN"))
      .attr("placeholder", py::str("Choose option"))
      .attr("has_string_value", py::bool_(false))
      .attr("default_value", py::none())
      .def("get_options", [](py::object) -> py::object { tbm::raise_not_implemented(""); },
           "TO BE OVERRIDEN\n\nReturns the list of options of the dropdown: texts, or (label, value) pairs.")
      .def("__init__", &singleselect_init)
      .def("render", &singleselect_render)
      .def("get_code", &singleselect_get_code)
      .def("is_valid", &singleselect_is_valid)
      .def("apply_family_state", &singleselect_apply_family_state, py::arg("config"))
      .build(m);
  m.attr("DISCRETE_COLOR_SCALE") = "discrete";
  m.attr("CONTINUOUS_COLOR_SCALE") = "continuous";

  // No kwarg is set, since get_code writes a cast of the data frame rather than a keyword.
  setting_class("ColorScaleType", {m.attr("SingleselectKwarg")})
      .attr("name", py::str("Color: scale type"))
      .attr("description", py::str("Discrete or continuous color scale"))
      .def("get_options", &scale_type_options)
      .def("get_code", &scale_type_get_code)
      .def("is_valid", &scale_type_is_valid)
      .def("get_color_scale_type", [](py::object self) { return chosen(self); })
      .build(m);
  // Supplies only the reverse checkbox and its layout. It has no options of its own, so a child
  // must define get_options before it can be instantiated.
  setting_class("GenericColorTheme", {m.attr("SingleselectKwarg")})
      .def("__init__", &color_theme_init)
      .def("render", &color_theme_render)
      .build(m);
  setting_class("ColorContinuousTheme", {m.attr("GenericColorTheme")})
      .attr("name", py::str("Color: *continuous* theme"))
      .attr("description", py::str("Set theme of scale (palette)"))
      .def("get_options", &continuous_theme_options)
      .def("get_code", &continuous_theme_get_code)
      .build(m);

  // Shared by the bar and group normalisation below. The first option yields None, so choosing it
  // makes the setting invalid, just as if nothing had been chosen.
  const std::vector<Option> no_normalization = {
      {"No normalization", Option::none, nullptr}, {"Fraction", Option::code, "'fraction'"},
      {"Percentage", Option::code, "'percent'"}};
  // These classes enter their values verbatim, so string values carry their own quotes. That lets
  // one dropdown mix types: FigureShowDataPoints can write points='all' as well as points=False.
  // An option of kind no still writes False, whereas one of kind none counts as no choice.
  const ChoiceLeaf enumerations[] = {
      {"BoxNotchStyle", "SingleselectKwarg", "Box: notch style", "Display box with notches or not", "notched",
       {{"Show straight box", Option::no, nullptr}, {"Show notches", Option::yes, nullptr}}},
      {"FigureAddBoxPlotToViolinPlot", "SingleselectKwarg", "Figure: add box plot", "Add box plot to violin", "box",
       {{"Do not show box plot", Option::no, nullptr}, {"Show box plot inside violins", Option::yes, nullptr}}},
      {"FigureShowDataPoints", "SingleselectKwarg", "Figure: show data points",
       "Show ouliers, no data points or all data points", "points",
       {{"Only show outliers", Option::code, "'outliers'"},
        {"Show all points", Option::code, "'all'"},
        {"Show no points", Option::no, nullptr}}},
      {"BarNormalizeValues", "SingleselectKwarg", "Bar: normalize values",
       "Display bar heights as fraction (0 to 1) or percent (0 to 100)", "barnorm", no_normalization},
      {"FigureNormalizeGroups", "SingleselectKwarg", "Figure: normalize groups",
       "Display groups as fraction (0 to 1) or percent (0 to 100)", "groupnorm", no_normalization},
      {"Trendline", "SingleselectKwarg", "Trendline", "Show a trendline (linear or non-linear)", "trendline",
       {{"No trendline", Option::none, nullptr},
        {"OLS: ordinary least squares", Option::code, "'ols'"},
        {"LoWeSS: locally weighted scatterplot smoothing line", Option::code, "'lowess'"}}},
      {"HistogramNormalization", "SingleselectKwarg", "Histogram normalization", "Normalize bar heights", "histnorm",
       {{"No normalization", Option::none, nullptr},
        {"Percentage", Option::code, "'percent'"},
        {"Probability", Option::code, "'probability'"},
        {"Density", Option::code, "'density'"},
        {"Probability density", Option::code, "'probability density'"}}},
      {"TreemapSectorSizeDisplayMode", "SingleselectKwarg", "Sector size: display mode",
       "Calculate size of clusters relative to current level or relative to the total sum (branchvalues)",
       "branchvalues",
       {{"Relative to current level (fill)", Option::code, "'total'"},
        {"Relative to total sum", Option::code, "'remainder'"}}},
  };
  for (const auto& leaf : enumerations) build_choice(m, leaf);

  // Kept in a variable because with_options takes the class by reference; the options have to be
  // added before build is called.
  PyClass boolean = setting_class("BooleanKwarg", {m.attr("SingleselectKwarg")});
  boolean.doc("A config base class for kwarg configs that specify a boolean.\n\n"
              "Children need to provide: name, description, kwarg\nOptional: default_value (bool)")
      .attr("placeholder", py::str("Choose state"));
  with_options(boolean, {{"True", Option::yes, nullptr}, {"False", Option::no, nullptr}}).build(m);
  // The empty option list leaves the inherited True and False in place, so the result is
  // cumulative=True or cumulative=False.
  build_choice(m, {"CumulativeSumOfValues", "BooleanKwarg", "Cumulative: sum values", "Show cumulative sum of values",
                   "cumulative", {}});
  // Starts as True, so adding the setting is enough to get markers. It sets no kwarg because its
  // get_code does not use one.
  setting_class("LineAddMarkers", {m.attr("BooleanKwarg")})
      .attr("name", py::str("Line: add markers"))
      .attr("description", py::str("Add markers to data points"))
      .attr("default_value", py::bool_(true))
      .def("get_code", &add_markers_get_code)
      .def("is_valid", &add_markers_is_valid)
      .build(m);

  // Turning on has_string_value is the whole difference from the base: singleselect_get_code then
  // quotes the value, so the options of child classes are written without quotes.
  setting_class("SingleselectStringKwarg", {m.attr("SingleselectKwarg")})
      .doc("A config base class for kwarg configs that specify a string value from options.\n\n"
           "Children need to provide: name, description, kwarg, get_options (method that returns a list of str "
           "options for a Singleselect)\nOptional: placeholder, default_value (str)")
      .attr("has_string_value", py::bool_(true))
      .build(m);
  // Shorthand for options whose text is both label and value. Only the pointers are stored, so it
  // must be given string literals or other texts that last as long as the classes.
  auto texts = [](std::initializer_list<const char*> values) {
    std::vector<Option> out;
    for (const char* v : values) out.push_back({v, Option::code, nullptr});
    return out;
  };
  // The last entry is the text "none", the name of a plotly template, and not an option of kind
  // none: choosing it writes template='none'.
  build_choice(m,
               {"FigureTheme", "SingleselectStringKwarg", "Figure: theme", "Set plotly figure theme (template)",
                "template",
                texts({"ggplot2", "seaborn", "plotly", "plotly_white", "plotly_dark", "presentation", "xgridoff",
                       "none"})},
               "Choose template");
  build_choice(m, {"LineShapeInterpolation", "SingleselectStringKwarg", "Line shape: interpolation",
                   "Smoothen line plot", "line_shape", texts({"linear", "spline"})});
  build_choice(m, {"FigureRenderMode", "SingleselectStringKwarg", "Figure: render mode", "Set render mode",
                   "render_mode", texts({"auto", "svg", "webgl"})});
  // The labels are spelled out while plotly expects the short form, so choosing horizontal writes
  // orientation='h'.
  build_choice(m, {"BarOrientation", "SingleselectStringKwarg", "Bar: orientation",
                   "Display bars vertically or horizontally", "orientation",
                   {{"horizontal", Option::code, "h"}, {"vertical", Option::code, "v"}}});
  // Built by hand because ChoiceLeaf has no field for config_family.
  PyClass barmode = setting_class("BarDisplayMode", {m.attr("SingleselectStringKwarg")});
  barmode.attr("name", py::str("Bar: display mode"))
      .attr("description", py::str("Set how bars are displayed e.g. stacked or side-by-side (barmode)"))
      .attr("kwarg", py::str("barmode"))
      .attr("config_family", py::str("barmode"));
  with_options(barmode, texts({"relative", "overlay", "group"})).build(m);
  // Leaves the keyword open, since plotly express names it differently for each figure type; the
  // three classes below fill it in.
  PyClass group_mode = setting_class("AnyPlotColorGroupMode", {m.attr("SingleselectStringKwarg")});
  group_mode.doc("A config base class for setting the group mode for a figure.\n\nChildren need to provide: kwarg")
      .attr("name", py::str("Color: group mode"));
  with_options(group_mode, {{"Separate groups", Option::code, "group"}, {"Overlay groups", Option::code, "overlay"}})
      .build(m);
  for (auto [cls, kwarg] : {std::pair{"StripPlotColorGroupMode", "stripmode"}, std::pair{"BoxPlotColorGroupMode", "boxmode"},
                            std::pair{"ViolinPlotColorGroupMode", "violinmode"}}) {
    // Only the keyword is given; name and options are inherited. Choosing "Overlay groups" for a
    // box plot thus writes boxmode='overlay'.
    build_choice(m, {cls, "AnyPlotColorGroupMode", nullptr, nullptr, kwarg, {}});
  }
  build_choice(m, {"FigureMarginalDistribution", "SingleselectStringKwarg", "Figure: marginal distribution",
                   "Add a marginal distribution to the plot", "marginal",
                   {{"Histogram", Option::code, "histogram"},
                    {"Box plot", Option::code, "box"},
                    {"Violin plot", Option::code, "violin"},
                    {"Rug plot", Option::code, "rug"}}});
  // This class and the next reuse the four options above under the keywords marginal_x and
  // marginal_y, so they must follow FigureMarginalDistribution.
  build_choice(m, {"XAxisMarginalDistribution", "FigureMarginalDistribution", "xAxis: marginal distribution",
                   "Add a marginal distribution of the x values", "marginal_x", {}});
  build_choice(m, {"YAxisMarginalDistribution", "FigureMarginalDistribution", "yAxis: marginal distribution",
                   "Add a marginal distribution of the y values", "marginal_y", {}});
  build_choice(m, {"HistogramAggregationFunction", "SingleselectStringKwarg", "Histogram: aggregation function",
                   "Apply aggregation function to bins (default: count)", "histfunc",
                   texts({"count", "sum", "avg", "min", "max"})});

  // The options are the columns of the current frame, read once at construction and again in
  // update_state_based_on_new_df, so the dropdown follows a changed frame only when that method is
  // called.
  setting_class("SingleDataframeColumnKwarg", {m.attr("DataframeConfig"), m.attr("SingleselectStringKwarg")})
      .doc("A config base class for kwarg configs that specifies a single column from the Dataframe.\n\n"
           "Children need to provide: name, description, kwarg\nOptional: placeholder, default_value (str)")
      .attr("placeholder", py::str("Choose column"))
      .def("get_options", [](py::object self) { return tbm::label_options(current_columns(self)); })
      .def("update_state_based_on_new_df", &single_column_update)
      .def("get_columns", &single_column_get_columns)
      .build(m);
  // Overrides apply_family_state because the other y axis class, YAxisWithMultipleColumns, keeps
  // its choice in a columns widget and has no singleselect to copy from.
  setting_class("YAxisWithSingleColumn", {m.attr("YAxisConfigFamily"), m.attr("SingleDataframeColumnKwarg")})
      .attr("name", py::str("yAxis"))
      .attr("description", py::str("Set *single* column to be displayed on yAxis"))
      .attr("kwarg", py::str("y"))
      .def("apply_family_state", &single_y_apply_family_state, py::arg("config"))
      .build(m);
  // Built ahead of the table below because the next class derives from it. The family xaxis is
  // inherited there too; apply_family_state passes on the column between the two but not the state
  // of the sort checkbox.
  build_column(m, {"XAxis", "xAxis", "Set column to be displayed on xAxis", "x", "xaxis"});
  setting_class("XAxisWithMaybeSortColumn", {m.attr("XAxis")})
      .def("__init__", &sorted_x_init)
      .def("render", &sorted_x_render)
      .def("get_code", &sorted_x_get_code)
      .build(m);
  // The class name often differs from the keyword that is written: MarkShape gives symbol and
  // LineType gives line_dash. PiechartSectorValue and TreemapSectorSize share the keyword values
  // and are told apart by the figure types they are offered to.
  const ColumnLeaf columns[] = {
      {"ZAxis", "zAxis", "Set column to be displayed on zAxis", "z", nullptr},
      {"LineGroup", "Line group", "Group lines if they have the same column value", "line_group", nullptr},
      {"Color", "Color", "Add colors to plot based on column values", "color", "color"},
      {"MarkShape", "Mark: shape", "Set marker shape based on column values", "symbol", nullptr},
      {"MarkSize", "Mark: size", "Set size for markers based on column values", "size", nullptr},
      {"LineType", "Line type", "Set dash style based on column values (line_dash)", "line_dash", nullptr},
      {"HoverTitle", "Hover: title", "Set title in hover box based on column values (hover_name)", "hover_name",
       nullptr},
      {"MarkTextLabel", "Mark: text label", "Add values of a column as text label to markers", "text", nullptr},
      {"FacetRow", "Facet row", "Create vertical subplots based on column values", "facet_row", nullptr},
      {"FacetColumn", "Facet column", "Create horizontal subplots based on column values", "facet_col", nullptr},
      {"XAxisErrorBar", "xAxis: error bar", kErrorBar, "error_x", nullptr},
      {"XAxisNegativeErrorBar", "xAxis: negative error bar", kNegativeErrorBar, "error_x_minus", nullptr},
      {"YAxisErrorBar", "yAxis: error bar", kErrorBar, "error_y", nullptr},
      {"YAxisNegativeErrorBar", "yAxis: negative error bar", kNegativeErrorBar, "error_y_minus", nullptr},
      {"ZAxisErrorBar", "zAxis: error bar", kErrorBar, "error_z", nullptr},
      {"ZAxisNegativeErrorBar", "zAxis: negative error bar", kNegativeErrorBar, "error_z_minus", nullptr},
      {"PiechartSectorValue", "Pie chart: sector value", "Set column that corresponds to the pie chart's sectors values",
       "values", nullptr},
      {"PiechartSectorLabel", "Pie chart: sector label", "Set column with names for the sector labels", "names",
       nullptr},
      {"TreemapSectorSize", "Treemap: sector size",
       "Set column that is SUMMED for calculating the size of the sectors (values)", "values", nullptr},
  };
  for (const auto& leaf : columns) build_column(m, leaf);
}

}  // namespace figure_settings
}  // namespace tbm
