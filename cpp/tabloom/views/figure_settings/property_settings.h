// Shared by the files of the figure property settings (property_settings*.cpp): the widgets every
// property setting builds and the parts of the two sections that the single files define.
#pragma once
#include "sections.h"

#include <string>
#include <vector>

namespace tbm {
namespace figure_settings {
namespace property {

// The figure placeholder (the module's FIGURE as it is bound when the code is made).
std::string figure();

// Code(figure_adjustments=statement)
py::object figure_code(const std::string& statement);

// An ipywidgets Checkbox with the class "tabloom-checkbox" whose changes ask for a new figure.
py::object checkbox(py::handle self, bool value, const char* label);

// A Text input (width "xl" unless given) whose Enter asks for a new figure.
py::object text_input(py::handle self, py::object value, const char* placeholder, bool focus_after_init = true,
                      const char* width = "xl");

// ipywidgets.HTML with the given markup (texts of this module, no user input).
py::object html(const std::string& markup);

// A setting class of the catalogue: its name, description and the four operations of the
// setting protocol.
struct Declaration {
  const char* cls;
  const char* name;
  const char* description;
  void (*init_configuration)(py::object);
  void (*render)(py::object);
  py::object (*get_code)(py::object);
  bool (*is_valid)(py::object);
};

// setting_class(cls, bases) with the declared name, description and operations; further class
// attributes may be added before build(m).
PyClass declare(const Declaration& d, std::vector<py::object> bases);

// Renders shared by several settings: the `input` widget alone, or followed by `usage_info`.
void render_input(py::object self);
void render_input_with_usage(py::object self);
bool always_valid(py::object self);

// The parts of the sections, in catalogue order.
void define_export_settings(py::module_ m);       // head: rows 1-3
void define_axis_type_settings(py::module_ m);    // tail: x-axis category order and type
void define_shape_settings(py::module_ m);        //       rectangle and line
void define_axis_settings(py::module_ m);         //       the five AnyAxis... bases and their leaves
void define_layout_settings(py::module_ m);       //       auto-size, legend title, range slider and selectors
void define_candlestick_settings(py::module_ m);  //       candlestick

}  // namespace property
}  // namespace figure_settings
}  // namespace tbm
