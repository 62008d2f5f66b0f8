// The sections of tabloom.views.figure_settings and the framework API they use.
//
// The module is one extension module made of every .cpp file of this folder
// (figure_settings.cmake globs them). module.cpp creates it by calling, in this order, the
// section functions declared below; each section creates its classes in the order the
// module's catalogue gives them, because class hooks read the classes made before:
//
//   1. define_framework(m)               framework*.cpp         bindings, constants, blocks,
//                                                               code record, families,
//                                                               DataframeConfig, Configuration, Sampling
//   2. define_property_settings_head(m)  property_settings*.cpp the export settings
//   3. define_style_settings(m)          style_settings*.cpp    colour, line and mark themes
//                                                               and styles, labels, category orders
//   4. define_property_settings_tail(m)  property_settings*.cpp x-axis order and type, shapes, axis
//                                                               settings, layout, candlestick
//   5. define_hint_settings(m)           hints.cpp              hints and demand tests
//   6. define_keyword_settings(m)        keyword_settings*.cpp  range, number, text, choice and
//                                                               column settings
//
// How a section declares a setting (all in C++; nothing of this runs Python source):
//
//   py::object cls = setting_class("FigureAutoSize", {m.attr("Configuration")})
//       .attr("name", py::str("Figure: auto-size"))
//       .attr("description", py::str("Toggle plotly autoscaling ..."))
//       .def("init_configuration", &auto_size_init)
//       .def("render", &auto_size_render)
//       .def("get_code", &auto_size_get_code)
//       .def("is_valid", &auto_size_is_valid)
//       .build(m);
//   offer(m, cls, all_figure_types_except({"Candlestick"}));
//
// - Bases: the framework's classes are attributes of the module while it is being created:
//   m.attr("Configuration"), m.attr("DataframeConfig") (listed before Configuration in the
//   bases of a frame-dependent setting), m.attr("ConfigFamilyInterface"),
//   m.attr("ConfigFamily"), m.attr("YAxisConfigFamily") (named first in a member's bases),
//   m.attr("HTMLHint") and so on, and every class a section made before.
// - Names and descriptions: Configuration's class hook (__init_subclass__) gives a class
//   without `name` its class name and one without `description` the empty text, when the
//   class is created. A class hook of a section's own base is a class method
//   `__init_subclass__(subclass)` (PyClass::def_classmethod) that first calls
//   run_base_class_hooks(subclass, "<its class name>").
// - Families: a class with `apply_family_state` whose `config_family` is a text belongs to
//   that family (`config_class_belongs_to_any_family`).
// - Operations are C++ functions whose first parameter is self. They look overridable
//   operations up on self (self.attr("get_options")()), call their base's operation through
//   base_of(self, "<class that defines the caller>"), and reach the module's globals through
//   global(...) when they run, so that assigning a module attribute (string_to_code, Code,
//   exec_code, execute_asynchronously, get_option, notification, SHOW_CODE, env, the widget
//   classes ...) takes effect.
// - Widget callbacks never capture a py::object in a C++ lambda: pass update_callback(self)
//   (ignores its arguments and asks the figure builder for a new figure), a bound method
//   (tbm::bound) or call_ignoring_arguments(...).
// - Figure types: every setting class that the property search may offer is offered to the
//   figure types whose plotly express call accepts it (offer(...)); the search lists the
//   classes of a type in the order in which they were offered. A required setting is created
//   when its figure type is chosen and has no delete button.
#pragma once

#include <string>
#include <vector>

#include "tbm/tbm.h"

namespace tbm {
namespace figure_settings {

// The module's name, which is the __module__ of every class and the prefix of family names.
constexpr const char* kModule = "tabloom.views.figure_settings";

// The figure placeholder (the module's FIGURE): every statement of a code record's
// figure_adjustments names the figure by it; the figure builder puts its figure variable in
// its place.
constexpr const char* kFigure = "figure__tabloom_template_name";

// The plotted-frame placeholder (the module's PLOTTED_FRAME): a figure statement that reads the
// frame the figure is drawn from (sampled, sorted, cast by the df_adjustments) names it by this;
// the figure builder puts that frame in its place (the frame variable itself when nothing adjusts
// it, else a variable bound to the adjusted frame before the figure is made, named after the
// frame's variable with "_plotted").
constexpr const char* kPlottedFrame = "plotted_df__tabloom_template_name";

// ---- the sections, called by module.cpp in this order -------------------------------------
void define_framework(py::module_ m);               // framework*.cpp
void define_property_settings_head(py::module_ m);  // property_settings*.cpp
void define_style_settings(py::module_ m);          // style_settings*.cpp
void define_property_settings_tail(py::module_ m);  // property_settings*.cpp
void define_hint_settings(py::module_ m);           // hints.cpp
void define_keyword_settings(py::module_ m);        // keyword_settings*.cpp

// ---- declaring setting classes ---------------------------------------------------------------

// A class builder with the module's conventions: build(m) creates the class with __module__
// "tabloom.views.figure_settings" and its own name as __qualname__ (calling the metaclass of
// its bases, so the class hooks run) and binds it in the module.
PyClass setting_class(const char* name, std::vector<py::object> bases);

// For a class hook: runs the hooks further up than `defining_class` for the class being
// created, i.e. super(<defining_class>, subclass).__init_subclass__(). `defining_class` is
// found by name in subclass.__mro__ among the classes of this module.
void run_base_class_hooks(py::handle subclass, const char* defining_class);

// ---- offering setting classes to the figure types ---------------------------------------

enum class Offer { supported, required };

// The figure types, in the order of the figure type chooser.
const std::vector<std::string>& figure_types();

// Every figure type but the excluded ones (names are checked: a wrong name raises).
std::vector<std::string> all_figure_types_except(const std::vector<std::string>& excluded = {});

// Offers the class to each named figure type: supported (listed by the property search) or
// required (created when the type is chosen). A class is offered at most once per type; a
// name that is no figure type raises ValueError when the module is imported.
void offer(py::module_ m, py::handle setting_class, const std::vector<std::string>& types,
           Offer how = Offer::supported);

// ---- inside operations ----------------------------------------------------------------------

// The module's current binding of `name` (a test's replacement counts). For operations, which
// run after the module was created.
py::object global(const char* name);

// super() for an operation of `defining_class` (a class of this module): the next class after
// it in type(self).__mro__.
py::object base_of(py::handle self, const char* defining_class);

// The code literal of a value, made by the module's string_to_code.
std::string code_literal(py::handle value);

// Code records, made through the module's Code: an empty one, or one whose `field`
// ("kwargs", "df_adjustments", "figure_adjustments" or "imports") holds the one text.
py::object make_code();
py::object make_code(const char* field, const std::string& text);

// A callback for any widget (on_change, on_submit, on_click, observe): ignores its arguments
// and calls self.figure_builder.request_figure_update().
py::object update_callback(py::handle self);

// A callable that ignores the arguments it is called with and calls fn(*args).
py::object call_ignoring_arguments(py::handle fn, py::tuple args = py::tuple());

// The current data frame of the setting's figure builder, and its column labels as a new list.
py::object current_df(py::handle self);
py::list current_columns(py::handle self);

// builtins.<type_name>(value) ("int", "float"), or None when the conversion raises an
// Exception: the interpreter's own conversions of typed numbers.
py::object converted_or_none(const char* type_name, py::handle value);

// An HTML widget showing the text escaped (names, descriptions, typed text).
py::object escaped_html(py::handle text);

// The text as a number of the generated code: the interpreter's `conversion` ("int" or
// "float") of the text, when the text is also a numeric literal that the generated code reads
// as that finite number (blanks around it allowed); None otherwise ("nan", "inf", "007",
// digits of other scripts, "1e999").
py::object typed_number(py::handle text, const char* conversion);

// The column of the figure's setting of class `setting_class` (a module attribute such as
// "Color"), when that setting is present and valid; else None.
py::object column_of_setting(py::handle self, const char* setting_class);

// ---- typed texts that cannot work ------------------------------------------------------------
//
// A setting whose typed text would make the figure code fail, or draw something else than the
// user asked for, says so in its row: its get_problem() returns the sentence (HTML, empty when
// there is nothing to say) and its is_valid() is false while there is one, so the figure is
// drawn without it. The figure builder has every row show its sentence on each figure update.
// An empty field is only incomplete: it says nothing.

// The sentence about a typed text that a field does not take: "<b>field</b>: 'abc' is not
// accepted; it takes <takes>." (without a field: "... this field takes ..."). Everything is
// escaped; `takes` is plain text.
std::string not_accepted(const std::string& field, py::handle text, const std::string& takes);

// Whether plotly takes the text as a colour (its own colour validator: CSS names, #hex,
// rgb(...), rgba(...), hsl(...), hsv(...)).
bool is_plotly_color(py::handle text);

// What a colour field takes, for the sentences.
extern const char* const kColorTakes;

// The sentence for a colour field: empty when the text is empty or a colour.
std::string color_problem(const std::string& field, py::handle text);

// Whether plotly's validator of `property` under `parent` (e.g. "layout.shape", "opacity")
// takes the value.
bool plotly_accepts(const char* parent, const char* property, py::handle value);

// The sentence for a typed number: empty when the text is empty or a number of the generated
// code (typed_number with `conversion`) for which `accept` holds; else not_accepted(...).
std::string number_problem(const std::string& field, py::handle text, const char* conversion,
                           bool (*accept)(py::handle number), const std::string& takes);

// Tests of typed numbers for number_problem: greater than 0.
bool is_positive_number(py::handle number);

// pandas.api.types.<name>(obj) ("is_numeric_dtype", "is_datetime64_any_dtype", ...).
bool pandas_test(const char* name, py::handle obj);

// The figure types whose plotly express call colours a column of numbers on a continuous scale
// (other types colour each distinct value, numbers too).
bool colours_numbers_continuously(py::handle figure_type_name);

// What the x or y axis of the figure shows, which decides how a typed value of the axis (a
// shape's coordinate, an end of its range) enters the code: a number, a date or time, or a
// category. The kind follows the column the axis shows (the x-axis type setting overrides it
// for x); a histogram's counting axis and an axis without a column show numbers.
enum class AxisKind { numbers, dates, categories };

struct FigureAxis {
  AxisKind kind = AxisKind::numbers;
  py::object column = py::none();  // the column the axis shows, when the figure names one
  py::object time_zone = py::none();  // the time zone of its dates, when they have one
};

FigureAxis figure_axis(py::handle self, char axis);

// The column of the frame with that label, or None (no such column, or a label several share).
py::object frame_column(py::handle self, py::handle column);

// The text as plotly reads a date: as typed when it has plotly's form (2024-01-31, 2024-1-5,
// 2024-01-31 12:30:00), else the day or moment pandas reads in it, in that form; empty when the
// text is no date or time. plotly draws dates with a time zone at their wall time in that zone:
// a moment typed with an offset (2024-01-31 08:00Z) becomes the wall time of the axis's
// `time_zone` when it has one, else its wall time as typed.
std::string date_text(py::handle text, py::handle time_zone = py::none());

// The grid of subplots that plotly express makes of the figure's facet and marginal settings:
// the facet panels (one per value of the facet row or column, missing values too; a column
// wrap folds the columns into rows) and a row of marginal plots above them or a column beside
// them. A facet wins over the marginal plot along its own direction: plotly draws no marginal
// plot of the x values beside a facet row, nor one of the y values beside a facet column.
struct FacetGrid {
  bool faceted = false;          // a valid facet row or facet column setting
  long facet_rows = 1;           // the rows of facet panels
  long facet_columns = 1;        // the columns of facet panels
  bool marginal_row = false;     // a row of marginal plots above the panels
  bool marginal_column = false;  // a column of marginal plots beside the panels
  bool wrapped = false;          // a column wrap folds the panels: the last grid row may end in empty cells
};

FacetGrid facet_grid(py::handle self);

}  // namespace figure_settings
}  // namespace tbm
