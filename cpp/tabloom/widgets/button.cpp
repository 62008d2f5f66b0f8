// The package's buttons, on the widget library's Button (its model, view and click message
// {"event": "click"} are the library's own).
//
//   BaseButton  the description as the one positional argument or a keyword; keywords: every Button trait (description, icon, tooltip, disabled, ...),
//               plus `on_click` (a callback registered at construction) and `css_classes`
//               (classes added in list order).
//   Button      BaseButton with the `style` keyword: "primary", "secondary" or None; the
//               style also becomes the CSS class "tabloom-button-<style>".
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.widgets.button";

void base_button_init(py::object self, py::args args, py::kwargs kwargs) {
  py::dict kw = tbm::dict_copy(kwargs);
  if (args.size() > 1) tbm::raise_type_error("A button takes at most one positional argument, its description.");
  if (args.size() == 1) {
    if (kw.contains("description")) tbm::raise_type_error("The description is given twice.");
    kw["description"] = args[0];
  }
  py::object on_click = kw.attr("pop")("on_click", py::none());
  py::object css_classes = kw.attr("pop")("css_classes", py::none());
  tbm::super_of(kMod, "BaseButton", self).attr("__init__")(**kw);
  if (!css_classes.is_none()) {
    for (auto name : css_classes) self.attr("add_class")(name);
  }
  if (!on_click.is_none()) self.attr("on_click")(on_click);
}

void button_init(py::object self, py::args args, py::kwargs kwargs) {
  py::dict kw = tbm::dict_copy(kwargs);
  py::object style = kw.attr("pop")("style", py::none());
  std::string style_name;
  if (!style.is_none()) {
    if (py::isinstance(style, tbm::import_attr("ipywidgets", "ButtonStyle")) || PyDict_Check(style.ptr())) {
      kw["style"] = style;  // the widget library's own style object
    } else if (PyUnicode_Check(style.ptr()) &&
               (tbm::to_str(style) == "primary" || tbm::to_str(style) == "secondary")) {
      style_name = tbm::to_str(style);
    } else {
      tbm::raise_value_error("The button style " + tbm::to_repr(style) +
                             " is not valid. Use 'primary', 'secondary' or None.");
    }
  }
  if (style_name == "primary" && !kw.contains("button_style")) kw["button_style"] = "primary";
  tbm::super_of(kMod, "Button", self).attr("__init__")(*args, **kw);
  if (!style_name.empty()) self.attr("add_class")("tabloom-button-" + style_name);
}

}  // namespace

PYBIND11_MODULE(button, m) {
  py::module_ widgets = py::module_::import("ipywidgets");
  tbm::PyClass("BaseButton", {widgets.attr("Button")})
      .doc("A button of the package. Keywords: the widget library's Button traits, `on_click` (a callback\n"
           "called with the button on every click) and `css_classes` (a list of CSS classes).")
      .def("__init__", &base_button_init)
      .build(m);
  tbm::PyClass("Button", {m.attr("BaseButton")})
      .doc("Button widget.\n\nParameters\n----------\ndescription : str\n    Description text displayed inside "
           "the button\nicon : str, optional\n    A valid Font Awesome icon name.\nstyle : str or None\n    One "
           "of 'primary', 'secondary' or None.\n\nRaises\n------\nValueError\n    if style is not a valid style")
      .def("__init__", &button_init)
      .build(m);
}
