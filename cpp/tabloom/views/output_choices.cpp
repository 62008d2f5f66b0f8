// The export menu: code, a notebook variable or a CSV file. Each button pushes a new export
// view on top of the side window; a menu shown elsewhere hides its own outlet a second later.
#include "tbm/tbm.h"

namespace {

// Defines a Python view class whose buttons each carry an export view class and the outlet to open
// it in. Rendering builds the buttons through _make_button, and a click hands both values to
// render_new_view_and_maybe_close_current_view, which creates the export view with this menu's
// frame keeper. The widget and view classes are read from the module's attributes at call time, so
// module initialisation has to set them before a menu is rendered.
constexpr const char* kMod = "tabloom.views.output_choices";

py::object mod_attr(const char* name) { return tbm::import_module(kMod).attr(name); }

// The two outlets by position or keyword; everything else goes to the Viewable base, which
// takes keywords only (a third positional argument meets its refusal there).
void init(py::object self, py::args args, py::kwargs kwargs) {
  py::dict kw = tbm::dict_copy(kwargs);
  const char* names[] = {"full_parent_modal_outlet", "side_window_outlet"};
  py::object outlets[2] = {py::none(), py::none()};
  size_t n = py::len(args);
  for (size_t i = 0; i < 2; ++i) {
    if (i < n) {
      // An outlet given both ways raises TypeError, as in a plain Python call. With (a,
      // side_window_outlet=b), n is 1: a fills slot 0 and b slot 1. With (a,
      // full_parent_modal_outlet=b), slot 0 is taken twice and the call fails.
      if (kw.contains(names[i])) {
        tbm::raise_type_error(std::string("OutputChoicesView() got multiple values for argument '") + names[i] + "'");
      }
      outlets[i] = args[i];
    } else if (kw.contains(names[i])) {
      // Popped, not just read, so that the base constructor does not receive the outlet keyword.
      // An outlet not given at all stays None.
      outlets[i] = kw.attr("pop")(names[i]);
    }
  }
  py::tuple rest = n > 2 ? py::tuple(args[py::slice(2, n, 1)]) : py::tuple();
  tbm::super_of(kMod, "OutputChoicesView", self).attr("__init__")(*rest, **kw);
  self.attr("full_parent_modal_outlet") = outlets[0];
  self.attr("side_window_outlet") = outlets[1];
  // The first render loops over this list before it has made any buttons.
  self.attr("buttons") = py::list();
}

void render(py::object self) {
  for (auto b : py::list(self.attr("buttons"))) tbm::close_widget_tree(b);
  py::list buttons;
  const std::pair<const char*, const char*> kMenu[] = {
      {"Export code", "CodeOutputView"}, {"Export to variable", "VariableSaverView"}, {"Export to CSV", "CsvSaverView"}};
  for (const auto& row : kMenu) buttons.append(self.attr("_make_button")(row.first, mod_attr(row.second)));
  self.attr("buttons") = buttons;
  self.attr("set_title")("Export options");
  self.attr("set_content")(mod_attr("widgets").attr("VBox")(buttons));
}

py::object make_button(py::object self, py::object description, py::object view) {
  py::object target = self.attr("side_window_outlet");
  // The partial fixes view and target, and the click adds the button as last argument, which the
  // handler ignores. The target is the outlet at render time; a later change of side_window_outlet
  // needs a new render.
  py::object handler = tbm::partial(tbm::bound(self, "render_new_view_and_maybe_close_current_view"), view, target);
  return mod_attr("Button")(py::arg("description") = description, py::arg("on_click") = handler);
}

void render_new_view(py::object self, py::object view, py::object target, py::object) {
  view(py::arg("frame_keeper") = self.attr("frame_keeper")).attr("add_to")(target);
  py::object own = self.attr("outlet");
  // Compared by identity: if the menu sits in the target outlet itself, hiding that outlet would
  // hide the new view too.
  if (own.is(target)) return;
  mod_attr("time").attr("sleep")(1);
  own.attr("hide")();
}

}  // namespace

PYBIND11_MODULE(output_choices, m) {
  m.doc() = "The export menu.";
  m.attr("widgets") = tbm::import_module("ipywidgets");
  m.attr("time") = tbm::import_module("time");
  m.attr("Viewable") = tbm::import_attr("tabloom.helper", "Viewable");
  m.attr("Button") = tbm::import_attr("tabloom.widgets", "Button");
  m.attr("CodeOutputView") = tbm::import_attr("tabloom.views.code_output", "CodeOutputView");
  m.attr("VariableSaverView") = tbm::import_attr("tabloom.views.variable_saver", "VariableSaverView");
  m.attr("CsvSaverView") = tbm::import_attr("tabloom.views.csv_saver", "CsvSaverView");

  tbm::PyClass("OutputChoicesView", {m.attr("Viewable")})
      .doc("The export menu: \"Export code\", \"Export to variable\" and \"Export to CSV\".\n\n"
           "Built with the full-parent modal outlet and the side-window outlet (by position or keyword) "
           "and the keyword frame_keeper; every export view opens in the side window.")
      .def("__init__", &init)
      .def("render", &render)
      .def("_make_button", &make_button, py::arg("description"), py::arg("view"))
      .def("render_new_view_and_maybe_close_current_view", &render_new_view, py::arg("view"), py::arg("target"),
           py::arg("button"))
      .build(m);
}
