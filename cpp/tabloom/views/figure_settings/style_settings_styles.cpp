// Marker symbols and line dashes: the themes (symbol_sequence, line_dash_sequence), a list of
// styles that plotly hands out in turn, and the maps (symbol_map, line_dash_map) from values
// of the figure's symbol or line-dash column to a style.
#include "style_settings_parts.h"

namespace tbm {
namespace figure_settings {
namespace style {

namespace {

struct StyleKind {
  const char* keyword;         // the keyword argument, also the widget attribute
  bool symbols;                // the marker symbol table, else the line styles
  const char* column_setting;  // the setting whose column the map keys name ...
  const char* column_name;     // ... and its name as the user reads it
};

// Index 0 and 1: the themes; 2 and 3: the maps.
const StyleKind kKinds[] = {
    {"line_dash_sequence", false, "LineType", "Line type"},
    {"symbol_sequence", true, "MarkShape", "Mark: shape"},
    {"line_dash_map", false, "LineType", "Line type"},
    {"symbol_map", true, "MarkShape", "Mark: shape"},
};

// The keywords of every style dropdown; the table is read when the setting is built.
py::dict style_dropdown_kwargs(py::handle self, const StyleKind& kind) {
  py::dict kw;
  kw["options"] = kind.symbols ? global("marker_symbol_table").attr("MARKERS") : global("PLOTLY_LINESTYLE_OPTIONS");
  kw["placeholder"] = "Select style";
  kw["set_soft_value"] = true;
  kw["width"] = "lg";
  kw["on_change"] = update_callback(self);
  return kw;
}

template <int K>
void theme_init(py::object self) {
  const StyleKind& kind = kKinds[K];
  self.attr(kind.keyword) = global("ListInput")(
      "focus_after_init"_a = self.attr("focus_after_init"), "item_class"_a = global("Singleselect"),
      "item_is_valid"_a = always_valid(), "item_kwargs"_a = style_dropdown_kwargs(self, kind));
}

template <int K>
void theme_render(py::object self) {
  self.attr("set_content")(self.attr(kKinds[K].keyword));
}

template <int K>
py::object theme_get_code(py::object self) {
  const StyleKind& kind = kKinds[K];
  return make_code("kwargs", std::string(kind.keyword) + "=" + list_code(self.attr(kind.keyword).attr("value")));
}

template <int K>
void map_init(py::object self) {
  const StyleKind& kind = kKinds[K];
  self.attr(kind.keyword) = global("KeyedEntries")(
      "item_class"_a = global("SideBySideDictItem"), "focus_after_init"_a = self.attr("focus_after_init"),
      "key_class"_a = global("Text"), "key_is_valid"_a = text_is_not_empty(),
      "key_kwargs"_a = text_field_kwargs(self, "Column value"), "value_class"_a = global("Singleselect"),
      "value_is_valid"_a = always_valid(), "value_kwargs"_a = style_dropdown_kwargs(self, kind));
  self.attr("notice_outlet") = tbm::ipywidget("VBox")();
}

template <int K>
void map_render(py::object self) {
  self.attr("set_content")(self.attr(kKinds[K].keyword), self.attr("notice_outlet"));
}

template <int K>
py::object map_get_code(py::object self) {
  const StyleKind& kind = kKinds[K];
  py::dict typed = self.attr(kind.keyword).attr("value");
  py::object column = column_of_setting(self, kind.column_setting);
  py::dict styles = keys_matched_to_column(self, typed, column, kind.column_name);
  if (py::len(styles) == 0) return make_code();  // an empty map adds nothing
  LiteralImports imports;
  std::string text = std::string(kind.keyword) + "=" + dict_code(styles, &imports);
  return keyword_code(text, imports);
}

template <int K>
py::object style_class(py::module_ m, const char* name, const char* title, const char* description) {
  const bool is_map = K >= 2;
  return setting_class(name, {m.attr("Configuration")})
      .attr("name", py::str(title))
      .attr("description", py::str(description))
      .def("init_configuration", is_map ? &map_init<K> : &theme_init<K>)
      .def("render", is_map ? &map_render<K> : &theme_render<K>)
      .def("get_code", is_map ? &map_get_code<K> : &theme_get_code<K>)
      .def("is_valid", &is_always_valid)
      .build(m);
}

}  // namespace

void define_style_themes(py::module_ m) {
  style_class<0>(m, "LineTypeTheme", "Line type: theme", "Set theme of styles (line dash sequence)");
  style_class<1>(m, "MarkTheme", "Mark: theme", "Set theme of styles (symbol sequence)");
}

void define_style_maps(py::module_ m) {
  style_class<2>(m, "LineTypeStyleForValue", "Line type: style for value",
                 "Set style for individual values (line_dash_map)");
  style_class<3>(m, "MarkStyleForValue", "Mark: style for value", "Set style for individual values (symbol_map)");
}

}  // namespace style
}  // namespace figure_settings
}  // namespace tbm
