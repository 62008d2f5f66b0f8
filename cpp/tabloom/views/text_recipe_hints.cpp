// TextRecipeHints: what the side window offers when the user selects text in a grid cell.
// Two buttons open the split recipe and the find-and-replace recipe, pre-filled with the
// column and the selected text.
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.views.text_recipe_hints";

std::string esc(py::handle value) { return tbm::html_escape(tbm::to_str(value)); }

// The main window passes the side window, the column and the selection by position; the
// view framework's base takes keywords only.
void hints_init(py::object self, py::object side_window, py::object column, py::object selected_text,
                py::kwargs kwargs) {
  tbm::super_of(kMod, "TextRecipeHints", self).attr("__init__")(**kwargs);
  self.attr("side_window") = side_window;
  self.attr("column") = column;
  self.attr("selected_text") = selected_text;
  py::object button = tbm::import_attr("tabloom.widgets", "Button");
  self.attr("split_button") = button("description"_a = "Split text column", "style"_a = "secondary",
                                     "on_click"_a = tbm::bound(self, "_open_split"));
  self.attr("replace_button") = button("description"_a = "Find and replace text in column", "style"_a = "secondary",
                                       "on_click"_a = tbm::bound(self, "_open_find_and_replace"));
}

void hints_render(py::object self) {
  self.attr("set_title")("Text recipes");
  py::object html = tbm::ipywidget("HTML");
  self.attr("set_content")(html("You selected <b>" + esc(self.attr("selected_text")) + "</b> in the column <b>" +
                                esc(self.attr("column")) + "</b>. What do you want to do?"),
                           tbm::ipywidget("HBox")(py::make_tuple(self.attr("split_button"), self.attr("replace_button"))));
}

void open_recipe(py::object self, const char* recipe_name, const char* text_key) {
  py::dict options;
  options["selected_column_name"] = self.attr("column");
  options[text_key] = self.attr("selected_text");
  py::object recipe = tbm::import_attr("tabloom.step_addons.text_recipes", recipe_name)(
      "frame_keeper"_a = self.attr("frame_keeper"), "default_manipulation_options"_a = options);
  recipe.attr("_close_when_dropped") = true;
  recipe.attr("render_in")(self.attr("side_window"));
}

}  // namespace

PYBIND11_MODULE(text_recipe_hints, m) {
  m.doc() = "The text recipes offered for a text selected in a grid cell.";
  tbm::PyClass("TextRecipeHints", {tbm::import_attr("tabloom.helper", "Viewable")})
      .doc("Offers the text recipes for a text that the user selected in a cell of a column.")
      .def("__init__", &hints_init, py::arg("side_window"), py::arg("column"), py::arg("selected_text"))
      .def("render", &hints_render)
      .def("_open_split", [](py::object self, py::object) { open_recipe(self, "SplitString", "selected_pattern"); },
           py::arg("button"))
      .def("_open_find_and_replace",
           [](py::object self, py::object) { open_recipe(self, "FindAndReplaceText", "find"); }, py::arg("button"))
      .build(m);
}
