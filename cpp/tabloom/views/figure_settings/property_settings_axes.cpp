// The per-axis settings: five bases (label rotation, linear and log scale, tick distance, title)
// whose class hook names each X, Y and Z leaf after its axis. Every statement calls the figure's
// update operation for the axes the leaf names (update_xaxes, update_yaxes); the z axis of a 3-D
// figure lives in the figure's scenes, so its statements update the scenes' z axis
// (update_scenes(zaxis_...)): a figure has no update_zaxes.
#include "property_settings.h"

namespace tbm {
namespace figure_settings {
namespace property {
namespace {

using Args = std::vector<std::pair<std::string, std::string>>;

// Each value in args is pasted as Python source, so callers pass it ready-made: quoted, a plain
// number, or through code_literal. With type='log' and tickformat='.1e', axis_code "xaxes" gives
// .update_xaxes(type='log', tickformat='.1e') after the figure placeholder, and "zaxes" gives
// .update_scenes(zaxis_type='log', zaxis_tickformat='.1e').
std::string axis_statement(py::handle self, const Args& args) {
  std::string axis_code = tbm::to_str(self.attr("axis_code"));
  bool scene_axis = axis_code == "zaxes";
  std::string text = figure() + (scene_axis ? std::string(".update_scenes(") : ".update_" + axis_code + "(");
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) text += ", ";
    // The prefix goes on every keyword, not just the first, because update_scenes receives them
    // all as properties of the scene.
    text += (scene_axis ? "zaxis_" : "") + args[i].first + "=" + args[i].second;
  }
  return text + ")";
}

// The class hook of an AnyAxis... base for a new leaf: the general naming of Configuration first,
// then the name (and for titles the start text) made from the leaf's axis_name.
void axis_hook(py::object subclass, const std::string& base_name, const std::string& suffix, bool title) {
  run_base_class_hooks(subclass, base_name.c_str());
  // Python runs the hook while the leaf class is being created, so axis_name must already be among
  // the leaf's attributes by then; set afterwards, it would be missing here.
  std::string axis_name = tbm::to_str(subclass.attr("axis_name"));
  // "xAxis" with the suffix ": log scale" becomes "xAxis: log scale". This must follow the general
  // hook so that the axis name is the one that stays.
  py::setattr(subclass, "name", py::str(axis_name + suffix));
  if (title) py::setattr(subclass, "default_value", py::str(axis_name + " title"));
}

// The raw value of the input widget, without conversion: the entered text for angle, distance and
// title, the tick state for the scales.
py::object typed(py::handle self) { return self.attr("input").attr("value"); }


// --- rotation -------------------------------------------------------------------------------------
void rotate_init(py::object self) {
  self.attr("input") = text_input(self, py::str(""), "Rotation angle e.g. 90 or -90");
  self.attr("usage_info") = html("Angle can range from -360 to 360. Press ENTER when done");
}
// The text goes into the statement as entered and without quotes, so 90 gives tickangle=90.
py::object rotate_code(py::object self) { return figure_code(axis_statement(self, {{"tickangle", tbm::to_str(typed(self))}})); }
bool rotate_valid(py::object self) {
  py::object angle = converted_or_none("int", typed(self));
  if (angle.is_none()) return false;
  // Both bounds are included: -360 and 360 pass, 361 does not. The comparison stays between Python
  // ints, so a huge number needs no conversion to a C++ integer. int.__le__ returns NotImplemented
  // instead of a bool for a float, hence the conversion to int beforehand.
  py::int_ low(-360), high(360);
  return low.attr("__le__")(angle).cast<bool>() && angle.attr("__le__")(high).cast<bool>();
}
// The range test that rotate_problem hands to number_problem. Its limits repeat those of
// rotate_valid, the usage text and the problem message; change all of them together, or the
// explanation and the verdict disagree.
bool is_angle(py::handle number) {
  return py::int_(-360).attr("__le__")(number).cast<bool>() && number.attr("__le__")(py::int_(360)).cast<bool>();
}
py::object rotate_problem(py::object self) {
  return py::str(number_problem("", typed(self), "int", &is_angle, "a whole number from -360 to 360"));
}

// --- scales ---------------------------------------------------------------------------------------
void linear_init(py::object self) { self.attr("input") = checkbox(self, true, "Use linear scale"); }
// The inner quotes belong to the generated Python, which reads type='linear'. The checkbox is not
// consulted here; ticked does that as the validity test.
py::object linear_code(py::object self) { return figure_code(axis_statement(self, {{"type", "'linear'"}})); }
void log_init(py::object self) { self.attr("input") = checkbox(self, true, "Use log scale"); }
// The tick format is set along with the type: '.1e' writes marks in scientific notation with one
// decimal, 1000 as 1.0e+3.
py::object log_code(py::object self) {
  return figure_code(axis_statement(self, {{"type", "'log'"}, {"tickformat", "'.1e'"}}));
}
// Validity of both scale settings. An unticked box makes the setting invalid; it does not produce
// a statement for the opposite scale.
bool ticked(py::object self) { return tbm::truthy(typed(self)); }

// --- tick distance --------------------------------------------------------------------------------
void distance_init(py::object self) { self.attr("input") = text_input(self, py::str(""), "Distance value e.g. 100 or 0.1"); }
py::object distance_code(py::object self) { return figure_code(axis_statement(self, {{"dtick", tbm::to_str(typed(self))}})); }
// plotly spreads the labels of a tick distance of 0 or less over each other
py::object distance_problem(py::object self) {
  // Uses the same "float" conversion and the same predicate as distance_valid, so that the message
  // and the verdict rest on one rule.
  return py::str(number_problem("", typed(self), "float", &is_positive_number, "a number greater than 0"));
}
bool distance_valid(py::object self) {
  py::object number = typed_number(typed(self), "float");
  // The None test comes first, so is_positive_number is not called without a number.
  return !number.is_none() && is_positive_number(number);
}

// --- title ----------------------------------------------------------------------------------------
void title_init(py::object self) {
  // The start text is the default_value that axis_hook gave the leaf, such as "yAxis title".
  self.attr("input") = text_input(self, self.attr("default_value"), "Title");
  self.attr("usage_info") = html("Press ENTER when done.");
}
// A title is free text, so it passes through code_literal, unlike the angle and the distance. The
// setting uses always_valid, so a cleared title is accepted too.
py::object title_code(py::object self) { return figure_code(axis_statement(self, {{"title_text", code_literal(typed(self))}})); }

// One row per AnyAxis... base. The suffix completes the name of each leaf, subject completes the
// docstring of the base, and title asks the hook for a default_value as well.
struct AxisBase {
  const char* cls;
  const char* description;
  const char* suffix;
  const char* subject;
  bool title;
  void (*init)(py::object);
  void (*render)(py::object);
  py::object (*get_code)(py::object);
  bool (*is_valid)(py::object);
  py::object (*get_problem)(py::object);  // nullptr: nothing to say
  // Class names in the order x, y, z; define_axis_base matches them by position with its table of
  // axes.
  const char* leaves[3];
};

void define_axis_base(py::module_ m, const AxisBase& spec) {
  std::string doc = std::string("Config base class for ") + spec.subject +
                    "\n\nChildren should provide\n    axis_name: str\n    axis_code: str";
  // The hook lives as long as the class, while spec refers to a local table of the caller, so the
  // lambda captures copies of its own.
  std::string cls = spec.cls, suffix = spec.suffix;
  bool title = spec.title;
  // The null name makes declare leave out the name attribute: only the leaves get one, from the
  // hook.
  PyClass declared =
      declare({spec.cls, nullptr, spec.description, spec.init, spec.render, spec.get_code, spec.is_valid},
              {m.attr("Configuration")});
  if (spec.get_problem != nullptr) declared.def("get_problem", spec.get_problem);
  // The base has to be built before the leaves that derive from it. Python does not call
  // __init_subclass__ for the class that defines it, only for its subclasses, so the base needs no
  // axis_name.
  py::object base =
      declared
          .doc(doc)
          .def_classmethod(
              "__init_subclass__",
              [cls, suffix, title](py::object subclass, py::kwargs) { axis_hook(subclass, cls, suffix, title); },
              "Names the new subclass after its axis_name.")
          .build(m);
  // The first entry is the text shown in names, the second the axis_code. axis_statement compares
  // that code with "zaxes", so the spelling matters.
  const char* axes[3][2] = {{"xAxis", "xaxes"}, {"yAxis", "yaxes"}, {"zAxis", "zaxes"}};
  for (int i = 0; i < 3; ++i) {
    // Both attributes are set before build, which triggers the hook. For the log scale, i = 2
    // yields ZAxisLogScale with the name "zAxis: log scale".
    setting_class(spec.leaves[i], {base})
        .attr("axis_name", py::str(axes[i][0]))
        .attr("axis_code", py::str(axes[i][1]))
        .build(m);
  }
}

// --- x-axis type and category order ---------------------------------------------------------------
void choice_init(py::object self, py::list options) {
  // The widget is stored as choice, not input, so render_choice and xaxes_code go with it rather
  // than render_input and typed.
  self.attr("choice") = global("Singleselect")(py::arg("options") = options, py::arg("focus_after_init") = true,
                                             py::arg("set_soft_value") = true, py::arg("placeholder") = "Choose option",
                                             py::arg("width") = "lg", py::arg("on_change") = update_callback(self));
}
// Each tuple holds the label to show, then the word plotly expects, such as "Date" and "date".
py::list pairs(std::initializer_list<std::pair<const char*, const char*>> items) {
  py::list out;
  for (const auto& p : items) out.append(py::make_tuple(p.first, p.second));
  return out;
}
void render_choice(py::object self) { self.attr("set_content")(self.attr("choice")); }
// These settings exist for the x axis alone and carry no axis_code, so the statement names
// update_xaxes directly instead of going through axis_statement.
py::object xaxes_code(py::object self, const char* keyword) {
  return figure_code(figure() + ".update_xaxes(" + keyword + "=" + code_literal(self.attr("choice").attr("value")) + ")");
}

}  // namespace

// The lambdas capture nothing, which lets them convert to the plain function pointers of
// Declaration; each therefore spells out its own keyword.
void define_axis_type_settings(py::module_ m) {
  const Declaration declarations[] = {
      {"XAxisCategoryOrder", "xAxis: category order",
       "Sort values on xAxis alphabetically or by bar height - ascending or descending",
       [](py::object self) {
         choice_init(self, pairs({{"Ascending alphabetically", "category ascending"},
                                  {"Descending alphabetically", "category descending"},
                                  {"Ascending by bar height", "total ascending"},
                                  {"Descending by bar height", "total descending"}}));
       },
       &render_choice, [](py::object self) { return xaxes_code(self, "categoryorder"); }, &always_valid},
      {"XAxisType", "xAxis: type", "Set type to linear, logarithmic, categorical, or date",
       [](py::object self) {
         // "Logarithmic" here sets the type alone, whereas XAxisLogScale also sets a tick format.
         choice_init(self, pairs({{"Linear", "linear"}, {"Logarithmic", "log"}, {"Date", "date"},
                                  {"Categorical", "category"}}));
       },
       &render_choice, [](py::object self) { return xaxes_code(self, "type"); }, &always_valid},
  };
  for (const auto& d : declarations) declare(d, {m.attr("Configuration")}).build(m);
}

// The leaf names in this table are looked up on the module by offer_property_settings, so a
// renamed leaf must change there too, and this function has to run first.
void define_axis_settings(py::module_ m) {
  const AxisBase bases[] = {
      {"AnyAxisRotateAxisLabels", "Rotate text of axis marks (tickangle)", ": rotate axis labels", "rotating axis labels",
       false, &rotate_init, &render_input_with_usage, &rotate_code, &rotate_valid, &rotate_problem,
       {"XAxisRotateAxisLabels", "YAxisRotateAxisLabels", "ZAxisRotateAxisLabels"}},
      {"AnyAxisLinearScale", "Set axis to be in linear scale (type)", ": linear scale",
       "setting the scale of an axis to linear", false, &linear_init, &render_input, &linear_code, &ticked, nullptr,
       {"XAxisLinearScale", "YAxisLinearScale", "ZAxisLinearScale"}},
      {"AnyAxisLogScale", "Set axis to be in logarithmic scale (type)", ": log scale",
       "setting the scale of an axis to log", false, &log_init, &render_input, &log_code, &ticked, nullptr,
       {"XAxisLogScale", "YAxisLogScale", "ZAxisLogScale"}},
      {"AnyAxisDistanceBetweenTicks", "Set interval between axis ticks (dtick)", ": distance between ticks",
       "setting the interval between ticks of an axis", false, &distance_init, &render_input, &distance_code,
       &distance_valid, &distance_problem, {"XAxisDistanceBetweenTicks", "YAxisDistanceBetweenTicks", "ZAxisDistanceBetweenTicks"}},
      {"AnyAxisTitle", "Set title of axis (title_text)", ": title", "setting the title of an axis", true, &title_init,
       &render_input_with_usage, &title_code, &always_valid, nullptr, {"XAxisTitle", "YAxisAxisTitle", "ZAxisAxisTitle"}},
  };
  for (const auto& spec : bases) define_axis_base(m, spec);
}

}  // namespace property
}  // namespace figure_settings
}  // namespace tbm
