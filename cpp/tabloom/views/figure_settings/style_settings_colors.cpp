// The discrete colours: ColorDiscreteTheme (color_discrete_sequence, a theme of the palette
// table or a typed list of colours) and ColorStyleForDiscreteValue (color_discrete_map, typed
// pairs of value and colour or a notebook variable holding such a dictionary). Both keep the
// widgets of their two modes and show those of the chosen mode in `mode_outlet`.
#include "style_settings_parts.h"

namespace tbm {
namespace figure_settings {
namespace style {

namespace {

const char* const kColorPlaceholder = "Color e.g. #228b22 or green";

// `first` and `second` are names of module constants, not texts: global() looks them up, and the
// texts serve both as the options and as the values that mode_is compares later. The first one is
// selected at the start.
py::object mode_dropdown(py::object self, const char* first, const char* second) {
  py::list options;
  options.append(global(first));
  options.append(global(second));
  return global("Singleselect")("options"_a = options, "value"_a = global(first), "placeholder"_a = "Select mode",
                                "width"_a = "xl",
                                "on_change"_a = call_ignoring_arguments(tbm::bound(self, "_user_changed_the_mode")));
}

py::object outlet() {
  py::object box = tbm::ipywidget("VBox")();
  box.attr("add_class")("tabloom-overflow-visible");
  return box;
}

// Looks the constant up by the same name that mode_dropdown used, so the text of an option can
// change in one place without breaking this test.
bool mode_is(py::handle self, const char* constant) {
  return tbm::truthy(self.attr("mode").attr("value").attr("__eq__")(global(constant)));
}

void request_update(py::object self) { self.attr("figure_builder").attr("request_figure_update")(); }

// Both classes register this one function. `_update_mode_outlet` is looked up on self, so each
// class swaps in its own widgets, and the swap is done before the new figure is requested.
void user_changed_the_mode(py::object self) {
  self.attr("_update_mode_outlet")();
  request_update(self);
}

// Shows the given widgets in the outlet; the widgets of the other mode stay alive.
void show_in_outlet(py::handle self, py::list children) { self.attr("mode_outlet").attr("children") = children; }

// ---- ColorDiscreteTheme -----------------------------------------------------------------------

void theme_init(py::object self) {
  py::object widgets = tbm::import_module("ipywidgets");
  self.attr("mode") = mode_dropdown(self, "COLOR_SEQUENCE_DEFAULT_THEME", "COLOR_SEQUENCE_CUSTOM_LIST");
  self.attr("mode_outlet") = outlet();
  self.attr("theme") = global("Singleselect")(
      "options"_a = global("palette_table").attr("QUALITATIVE_SEQUENCES"), "placeholder"_a = "Choose theme",
      "set_soft_value"_a = true, "focus_after_init"_a = self.attr("focus_after_init"), "width"_a = "xl",
      "on_change"_a = update_callback(self));
  // A field only has to be non-empty here. Whether plotly knows the colour is tested later in
  // colours_problem, which can then quote the wrong text back to the user.
  self.attr("color_list") = global("ListInput")(
      "header"_a = widgets.attr("HTML")("Create color theme - press ENTER when done"),
      "item_class"_a = global("Text"), "item_is_valid"_a = text_is_not_empty(),
      "item_kwargs"_a = text_field_kwargs(self, kColorPlaceholder));
  py::object reverse = widgets.attr("Checkbox")("value"_a = false, "description"_a = "Reverse scale");
  reverse.attr("add_class")("tabloom-checkbox");
  // With no `names`, observe would report a change of any trait of the checkbox, and each one
  // would ask for a new figure.
  reverse.attr("observe")(update_callback(self), "names"_a = "value");
  self.attr("reverse_scale") = reverse;
}

bool default_theme_is_selected(py::object self) { return mode_is(self, "COLOR_SEQUENCE_DEFAULT_THEME"); }

// Only one of the two inputs is in the outlet at a time. The reverse checkbox sits outside it,
// because it applies to both modes.
void theme_update_mode_outlet(py::object self) {
  py::list children;
  children.append(tbm::truthy(self.attr("_default_theme_is_selected")()) ? self.attr("theme")
                                                                          : self.attr("color_list"));
  show_in_outlet(self, children);
}

void theme_render(py::object self) {
  self.attr("set_content")(self.attr("mode"), self.attr("mode_outlet"), self.attr("reverse_scale"));
  // theme_init leaves the outlet empty, so without this call no input would appear under the
  // dropdown until the user changed the mode.
  self.attr("_update_mode_outlet")();
}

// The result is source text, not a list of colours. Typed colours red and #228b22 with the
// checkbox set give color_discrete_sequence=['red', '#228b22'][::-1].
py::object theme_get_code(py::object self) {
  // a theme is an expression of the palette table (px.colors.qualitative.Plotly), used as it is
  std::string sequence = tbm::truthy(self.attr("_default_theme_is_selected")())
                             ? tbm::to_str(self.attr("theme").attr("value"))
                             : list_code(self.attr("color_list").attr("value"));
  // The slice is added to the text and runs with the figure code, so it works alike on a palette
  // expression and on a typed list.
  if (tbm::truthy(self.attr("reverse_scale").attr("value"))) sequence += "[::-1]";
  return make_code("kwargs", "color_discrete_sequence=" + sequence);
}

// The sentence about the typed colours that plotly does not know, or the empty text.
std::string colours_problem(py::handle colours) {
  // A list rather than a set, so the colours are named in the order they were typed. A repeated
  // one is named once: gren, red, gren yields "This colour is not known to plotly: 'gren'", in the
  // singular.
  py::list unknown;
  for (auto colour : colours) {
    if (!is_plotly_color(colour) && !unknown.contains(colour)) unknown.append(colour);
  }
  if (py::len(unknown) == 0) return "";
  std::string listed;
  // repr puts the text in quotes, which makes stray spaces visible, and the escaping keeps typed
  // characters such as < from being read as HTML.
  for (auto colour : unknown) listed += (listed.empty() ? "" : ", ") + tbm::to_str(tbm::escaped(py::repr(colour)));
  return std::string(py::len(unknown) == 1 ? "This colour is" : "These colours are") + " not known to plotly: " +
         listed + ". Each field takes " + tbm::html_escape(kColorTakes) + ".";
}

// Colours typed earlier stay in the hidden list while a default theme is selected. They do not
// reach the code then, so they are not reported either.
py::object theme_problem(py::object self) {
  if (tbm::truthy(self.attr("_default_theme_is_selected")())) return py::str("");
  return py::str(colours_problem(self.attr("color_list").attr("value")));
}

// An empty custom list is invalid although theme_problem returns no text for it: there is nothing
// wrong to name, but also no sequence to write.
bool theme_is_valid(py::object self) {
  if (tbm::truthy(self.attr("_default_theme_is_selected")())) return true;
  return py::len(self.attr("color_list").attr("value")) > 0 && tbm::to_str(theme_problem(self)).empty();
}

// ---- ColorStyleForDiscreteValue -------------------------------------------------------------

const char* const kUsageInfo =
    "\n        E.g. set the color <i>red</i> to value <i>male</i> in column <i>Gender</i><br>"
    "\n        This requires that you added the <b>Color</b> property and selected a column"
    "\n        ";

// The notebook names that hold a dictionary and that a figure code can name: identifiers that
// are not hidden (IPython's own entries such as Out, names starting with "_").
py::list dictionary_names(py::handle self) {
  py::list names;
  py::object builder = self.attr("figure_builder");
  // A setting without a figure builder has no notebook names to offer, so the dropdown starts
  // empty.
  if (builder.is_none()) return names;
  py::dict symbols = tbm::dict_copy(builder.attr("frame_keeper").attr("symbols"));
  // get_ipython returns None outside an IPython session. The empty dictionary then stands for
  // "nothing is hidden" and the loop needs no special case.
  py::object shell = tbm::import_attr("IPython", "get_ipython")();
  py::object hidden = shell.is_none() ? py::dict() : py::dict(shell.attr("user_ns_hidden"));
  py::object is_keyword = tbm::import_attr("keyword", "iskeyword");
  for (auto item : symbols) {
    // PyDict_Check also accepts subclasses such as defaultdict, but not other mapping types. The
    // test of the key must come first, since the cast to py::str below does not check.
    if (!PyUnicode_Check(item.first.ptr()) || !PyDict_Check(item.second.ptr())) continue;
    py::str name = py::reinterpret_borrow<py::str>(item.first);
    // isidentifier is also true for keywords such as class, which could not stand as a name in the
    // figure code, hence the second test.
    if (!tbm::truthy(name.attr("isidentifier")()) || tbm::truthy(is_keyword(name))) continue;
    if (tbm::truthy(name.attr("startswith")("_"))) continue;
    py::object shell_entry = hidden.attr("get")(name);
    // Compares identity, not the name alone: if the user binds Out to a dictionary of their own,
    // it is offered. A name that is not hidden gives None here, which is never the dictionary at
    // hand.
    if (shell_entry.is(item.second)) continue;
    names.append(name);
  }
  return names;
}

void map_init(py::object self) {
  py::object widgets = tbm::import_module("ipywidgets");
  self.attr("usage_info") = global("notification")(kUsageInfo);
  self.attr("mode") = mode_dropdown(self, "COLOR_MAP_BY_CUSTOM_DICT", "COLOR_MAP_BY_VARIABLE");
  self.attr("mode_outlet") = outlet();
  self.attr("variable_info") = widgets.attr("HTML")("Choose a variable that contains a dictionary");
  // These options are only a first snapshot; map_render reads the names again.
  self.attr("variable") = global("Singleselect")("options"_a = dictionary_names(self),
                                                 "placeholder"_a = "Choose variable", "set_soft_value"_a = false,
                                                 "width"_a = "xl", "on_change"_a = update_callback(self));
  self.attr("color_map") = global("KeyedEntries")(
      "header"_a = widgets.attr("HTML")("Create color dictionary - press ENTER when done"),
      "item_class"_a = global("SideBySideDictItem"), "focus_after_init"_a = self.attr("focus_after_init"),
      "key_class"_a = global("Text"), "key_is_valid"_a = text_is_not_empty(),
      "key_kwargs"_a = text_field_kwargs(self, "Column value"), "value_class"_a = global("Text"),
      "value_is_valid"_a = text_is_not_empty(), "value_kwargs"_a = text_field_kwargs(self, kColorPlaceholder));
  // Filled or cleared by map_get_code, so it has to exist before code is first asked for.
  self.attr("notice_outlet") = tbm::ipywidget("VBox")();
}

bool custom_color_map_is_selected(py::object self) { return mode_is(self, "COLOR_MAP_BY_CUSTOM_DICT"); }

void map_update_mode_outlet(py::object self) {
  py::list children;
  if (tbm::truthy(self.attr("_custom_color_map_is_selected")())) {
    children.append(self.attr("color_map"));
  } else {
    children.append(self.attr("variable_info"));
    children.append(self.attr("variable"));
  }
  show_in_outlet(self, children);
}

void map_render(py::object self) {
  // the notebook may have bound or dropped dictionaries since the row was last drawn
  py::list names = dictionary_names(self);
  py::object variable = self.attr("variable");
  // The comparison includes the order of the names. When nothing changed, the dropdown is left
  // alone.
  if (!names.equal(variable.attr("options"))) variable.attr("options") = names;
  // The notice box is outside the mode outlet and so stays visible in both modes. That is why
  // map_get_code has to clear it in variable mode.
  self.attr("set_content")(self.attr("usage_info"), self.attr("mode"), self.attr("mode_outlet"),
                           self.attr("notice_outlet"));
  self.attr("_update_mode_outlet")();
}

// Besides returning the code, this updates the notice box, so a call has a visible effect. Keys
// are matched to the column only in custom mode; the contents of a notebook dictionary are not
// looked at.
py::object map_get_code(py::object self) {
  std::string map;
  LiteralImports imports;
  if (tbm::truthy(self.attr("_custom_color_map_is_selected")())) {
    py::object column = column_of_setting(self, "Color");
    // only where plotly colours numbers on a continuous scale does a map of numbers need the
    // discrete scale type
    bool numbers_note = colours_numbers_continuously(self.attr("figure_builder").attr("get_figure_type_name")());
    // With an integer colour column, a typed key "3" becomes the number 3 and the map reads {3:
    // 'red'}; in a text column it stays '3'. Without this step plotly would not find the value. It
    // runs before the test for an empty map, so the notice is brought up to date in that case too.
    py::dict matched =
        keys_matched_to_column(self, self.attr("color_map").attr("value"), column, "Color", numbers_note);
    if (py::len(matched) == 0) return make_code();  // an empty map adds nothing
    // Writing the keys also records in `imports` which modules they need, for example pandas for a
    // pd.Timestamp key. keyword_code below passes that on.
    map = dict_code(matched, &imports);
  } else {
    // Removes a notice left over from custom mode, which would speak of keys that are no longer
    // used.
    show_notice(self.attr("notice_outlet"), "");
    map = tbm::to_str(self.attr("variable").attr("value"));  // a notebook name, resolved where the code runs
  }
  return keyword_code("color_discrete_map=" + map, imports);
}

// Checks the colours only. Keys that fit no column value are reported in the notice box by
// map_get_code and do not make the setting invalid.
py::object map_problem(py::object self) {
  if (!tbm::truthy(self.attr("_custom_color_map_is_selected")())) return py::str("");
  return py::str(colours_problem(self.attr("color_map").attr("value").attr("values")()));
}

// Unlike the theme's list, an empty custom map is valid, because map_get_code then adds nothing.
// In variable mode a name must be chosen, or the text None would end up in the code.
bool map_is_valid(py::object self) {
  if (tbm::truthy(self.attr("_custom_color_map_is_selected")())) return tbm::to_str(map_problem(self)).empty();
  return !self.attr("variable").attr("value").is_none();
}

}  // namespace

// The two constants must be set before a setting is created, since theme_init reads them by name.
// `Configuration` must already be in the module when this runs, as it is the base class.
void define_color_discrete_theme(py::module_ m) {
  m.attr("COLOR_SEQUENCE_DEFAULT_THEME") = "Default theme";
  m.attr("COLOR_SEQUENCE_CUSTOM_LIST") = "Custom hex or css color sequence";
  // The underscored names registered here are also looked up as strings on self by the functions
  // above, so a rename has to be made in both places.
  setting_class("ColorDiscreteTheme", {m.attr("Configuration")})
      .attr("name", py::str("Color: *discrete* theme"))
      .attr("description", py::str("Choose or create theme (palette, sequence)"))
      .def("init_configuration", &theme_init)
      .def("_default_theme_is_selected", &default_theme_is_selected)
      .def("_user_changed_the_mode", &user_changed_the_mode)
      .def("_update_mode_outlet", &theme_update_mode_outlet)
      .def("render", &theme_render)
      .def("get_code", &theme_get_code)
      .def("is_valid", &theme_is_valid)
      .def("get_problem", &theme_problem)
      .build(m);
}

// The same needs hold as for the theme: `Configuration` comes first, and the constants keep the
// names that map_init and custom_color_map_is_selected pass on.
void define_color_style_for_discrete_value(py::module_ m) {
  m.attr("COLOR_MAP_BY_CUSTOM_DICT") = "Create custom dictionary";
  m.attr("COLOR_MAP_BY_VARIABLE") = "Variable with dictionary";
  setting_class("ColorStyleForDiscreteValue", {m.attr("Configuration")})
      .doc("A setting that lets the user set a color style for given discrete values: either by entering the\n"
           "key-value pairs of a dictionary, or by naming a notebook variable that holds such a dictionary.")
      .attr("name", py::str("Color: style for *discrete* value"))
      .attr("description", py::str("Set hex or CSS color for individual values (map)"))
      .def("init_configuration", &map_init)
      .def("_custom_color_map_is_selected", &custom_color_map_is_selected)
      .def("_user_changed_the_mode", &user_changed_the_mode)
      .def("_update_mode_outlet", &map_update_mode_outlet)
      .def("render", &map_render)
      .def("get_code", &map_get_code)
      .def("is_valid", &map_is_valid)
      .def("get_problem", &map_problem)
      .build(m);
}

}  // namespace style
}  // namespace figure_settings
}  // namespace tbm
