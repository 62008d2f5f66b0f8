// The row block of the plot creator (FigureBuilderBlock), the outdated-frame note and the
// property search. A row is: name label, content, delete button, "!" badge, "not supported
// by ..." label, each shown when asked for.
#include "framework.h"

namespace tbm {
namespace figure_settings {

namespace {

constexpr const char* kOutdatedText =
    "The DataFrame did change which influences the figure and configurations. Therefore, the user interface needs "
    "to be refreshed.";

py::object layout_of_width(py::handle width) { return tbm::ipywidget("Layout")("width"_a = width); }

// A setting's name as the row shows it: escaped, with a word between asterisks in italics
// ("Color: style for *discrete* value"); an asterisk without its pair stays as it is. With
// `plain`, the name (or description) as plain text (the property search shows its options as
// text): the words without their asterisks, not escaped.
std::string name_markup(py::handle name, bool plain = false) {
  std::string text = plain ? tbm::to_str(name) : tbm::to_str(tbm::escaped(name));
  const std::string open_tag = plain ? "" : "<i>", close_tag = plain ? "" : "</i>";
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t open = text.find('*', at);
    size_t close = open == std::string::npos ? std::string::npos : text.find('*', open + 1);
    if (close == std::string::npos || close == open + 1) {
      out += text.substr(at);
      break;
    }
    out += text.substr(at, open - at) + open_tag + text.substr(open + 1, close - open - 1) + close_tag;
    at = close + 1;
  }
  return out;
}

// ---- FigureBuilderBlock ----------------------------------------------------------------

void block_init(py::object self, py::args args, py::object figure_builder, py::object focus_after_init,
                py::kwargs kwargs) {
  base_of(self, "FigureBuilderBlock").attr("__init__")(*args, **kwargs);
  self.attr("figure_builder") = figure_builder;
  self.attr("focus_after_init") = focus_after_init;
  self.attr("_row_widgets") = py::list();
  self.attr("add_class")("tabloom-overflow-visible");
  self.attr("add_tag")(py::type::of(self).attr("__name__"));
  // the name is shown as text: names and typed texts never reach the page as HTML
  self.attr("name_label") = tbm::ipywidget("HTML")(name_markup(self.attr("name")),
                                                   "layout"_a = layout_of_width(global("LABEL_WIDTH")));
  self.attr("delete_button") = global("CloseButton")("on_click"_a = tbm::bound(self, "_on_delete_click"),
                                                     "tooltip"_a = "Remove this property");
  self.attr("needs_to_be_refreshed_label") = global("notification")("!", "type"_a = "warning");
}

// Whether two rows are of the same widgets (the same objects) and the same parts.
bool same_row(py::handle a, py::handle b) {
  py::tuple x = py::reinterpret_borrow<py::tuple>(a), y = py::reinterpret_borrow<py::tuple>(b);
  py::tuple wx = x[0], wy = y[0];
  if (wx.size() != wy.size()) return false;
  for (size_t i = 0; i < wx.size(); ++i)
    if (!wx[i].is(wy[i])) return false;
  for (size_t i = 1; i < x.size(); ++i)
    if (!py::reinterpret_borrow<py::object>(x[i]).equal(y[i])) return false;
  return true;
}

void block_set_content(py::object self, py::args embeddables, bool show_name_label, bool show_delete_button,
                       bool show_not_supported_label, py::object width) {
  // A row of the very widgets shown already stays: a new row would be drawn anew in the page,
  // and what the user is typing into one of them (the property search while the list of
  // properties changes) would go with the row replaced.
  bool refresh_label = tbm::truthy(self.attr("show_needs_to_be_refreshed_label"));
  py::object type_name = show_not_supported_label ? py::object(self.attr("figure_builder").attr("get_figure_type_name")())
                                                  : py::object(py::none());
  py::tuple shape = py::make_tuple(embeddables, show_name_label, show_delete_button, refresh_label, type_name, width);
  py::object shown = py::getattr(self, "_row_shape", py::none());
  if (!shown.is_none() && py::len(self.attr("_row_widgets")) > 0 && same_row(shown, shape)) return;
  self.attr("_row_shape") = shape;
  py::object content = tbm::ipywidget("VBox")(tbm::builtin("list")(embeddables));
  content.attr("add_class")("tabloom-overflow-visible");
  if (!width.is_none()) content.attr("layout") = layout_of_width(width);
  py::list row;
  py::list made;
  made.append(content);
  if (show_name_label) row.append(self.attr("name_label"));
  row.append(content);
  if (show_delete_button) row.append(self.attr("delete_button"));
  if (refresh_label) row.append(self.attr("needs_to_be_refreshed_label"));
  if (show_not_supported_label) {
    py::object label = tbm::ipywidget("HTML")(py::str("not supported by ") + tbm::escaped(type_name));
    row.append(label);
    made.append(label);
  }
  py::object row_box = tbm::ipywidget("HBox")(row);
  row_box.attr("add_class")("tabloom-overflow-visible");
  made.append(row_box);
  base_of(self, "FigureBuilderBlock").attr("set_content")(row_box);
  // the boxes and label of the previous drawing go; the widgets they held are the block's own
  for (auto widget : py::list(self.attr("_row_widgets"))) tbm::close_widget(widget);
  self.attr("_row_widgets") = made;
}

void request_figure_update(py::object self, py::args, py::kwargs) {
  py::object builder = self.attr("figure_builder");
  if (!builder.is_none()) builder.attr("request_figure_update")();
}

void on_delete_click(py::object self, py::args) { self.attr("figure_builder").attr("remove_config")(self); }

// A closed block closes the widgets it holds, shown or not (the delete button of a required
// setting, the inputs of a mode that is not shown): ipywidgets keeps every open widget, and
// with it the callbacks that reach the block and its figure builder.
void block_close(py::object self) {
  tbm::import_attr("tabloom.helper", "Viewable").attr("close_widgets")(self);
  base_of(self, "FigureBuilderBlock").attr("close")();
}

// ---- DfOutdatedNote ----------------------------------------------------------------------

void note_render(py::object self) {
  py::list shown;
  if (tbm::truthy(self.attr("figure_builder").attr("df_is_outdated"))) {
    shown.append(global("notification")(kOutdatedText, "type"_a = "warning"));
    shown.append(global("Button")("Refresh UI", "style"_a = "primary",
                                  "on_click"_a = tbm::bound(self, "_on_refresh_click")));
  }
  py::object previous = py::getattr(self, "_shown", py::list());
  self.attr("_shown") = shown;
  self.attr("set_content")(*shown);
  for (auto widget : previous) tbm::close_widget_tree(widget);
}

// ---- ConfigurationSelector ---------------------------------------------------------------

void selector_init(py::object self, py::args args, py::kwargs kwargs) {
  base_of(self, "ConfigurationSelector").attr("__init__")(*args, **kwargs);
  self.attr("config_type") = global("Multiselect")("placeholder"_a = "Search properties", "width"_a = "xl",
                                                   "on_change"_a = tbm::bound(self, "_selected_config"));
}

void selector_selected_config(py::object self, py::object) {
  py::list value = tbm::builtin("list")(self.attr("config_type").attr("value"));
  if (py::len(value) == 0) return;
  py::object config_class = value[0];
  self.attr("config_type").attr("value") = py::list();
  self.attr("figure_builder").attr("config_got_selected")(config_class);
}

void selector_set_options(py::object self) {
  py::object builder = self.attr("figure_builder");
  py::list options;
  for (auto config_class : builder.attr("get_figure_type")().attr("get_all_supported_configs")()) {
    if (!tbm::truthy(builder.attr("config_can_be_selected_by_user")(config_class))) continue;
    py::dict option;
    option["label"] = name_markup(config_class.attr("name"), true);
    option["value"] = config_class;
    option["description"] = name_markup(config_class.attr("description"), true);
    options.append(option);
  }
  self.attr("config_type").attr("options") = options;
}

void selector_render(py::object self) {
  self.attr("_set_options")();
  self.attr("set_content")(self.attr("config_type"), "show_name_label"_a = true);
}

}  // namespace

void define_block(py::module_ m) {
  setting_class("FigureBuilderBlock", {m.attr("Block")})
      .doc("The base block of the figure builder. It allows set_content and provides a name label, a delete "
           "button, a label that the block needs to be refreshed, and a sign that the block is not supported by "
           "the current figure.")
      .attr("name", py::str("TO BE OVERRIDEN"))
      .attr("show_needs_to_be_refreshed_label", py::bool_(false))
      .def("__init__", &block_init, py::arg("figure_builder") = py::none(), py::arg("focus_after_init") = false)
      .def("set_content", &block_set_content, py::kw_only(), py::arg("show_name_label") = false,
           py::arg("show_delete_button") = false, py::arg("show_not_supported_label") = false,
           py::arg("width") = py::none(),
           "Sets the content of the block.\n\n"
           "embeddables: the widgets to show\n"
           "show_name_label: whether the block shows its name\n"
           "show_delete_button: whether the block can be deleted\n"
           "show_not_supported_label: whether the block shows that it is not supported")
      .def("_request_figure_update", &request_figure_update,
           "Asks the figure builder for a new figure, whatever the arguments (a widget callback).")
      .def("_on_delete_click", &on_delete_click)
      .def("close", &block_close, "Closes the block and every widget it holds.")
      .build(m);
}

void define_note_and_selector(py::module_ m) {
  setting_class("DfOutdatedNote", {m.attr("FigureBuilderBlock")})
      .doc("A notification block saying that the interface needs to be refreshed because the DataFrame it "
           "depends on changed.")
      .def("render", &note_render)
      .def("_on_refresh_click", [](py::object self, py::args) { self.attr("figure_builder").attr("refresh_ui")(); })
      .build(m);

  setting_class("ConfigurationSelector", {m.attr("FigureBuilderBlock")})
      .doc("The block that provides the input and search element for adding new settings to the figure builder.")
      .attr("name", py::str("Add property"))
      .def("__init__", &selector_init)
      .def("_selected_config", &selector_selected_config, py::arg("_"))
      .def("_set_options", &selector_set_options)
      .def("render", &selector_render)
      .build(m);
}

}  // namespace figure_settings
}  // namespace tbm
