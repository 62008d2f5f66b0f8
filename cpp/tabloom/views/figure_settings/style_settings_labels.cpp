// Column labels (labels: column name to label) and category orders (category_orders: column
// name to the exact order of its values), both typed into a key/value input.
#include "style_settings_parts.h"

namespace tbm {
namespace figure_settings {
namespace style {

namespace {

py::object header(const char* text) { return tbm::ipywidget("HTML")(text); }

void labels_init(py::object self) {
  self.attr("labels") = global("KeyedEntries")(
      "header"_a = header("Add new column names - press ENTER when done"),
      "item_class"_a = global("SideBySideDictItem"), "focus_after_init"_a = self.attr("focus_after_init"),
      "key_class"_a = global("Text"), "key_kwargs"_a = text_field_kwargs(self, "Old column value"),
      "key_is_valid"_a = text_is_not_empty(), "value_class"_a = global("Text"),
      "value_kwargs"_a = text_field_kwargs(self, "New column name"), "value_is_valid"_a = text_is_not_empty());
}

void labels_render(py::object self) { self.attr("set_content")(self.attr("labels")); }

py::object labels_get_code(py::object self) {
  py::dict labels = self.attr("labels").attr("value");
  if (py::len(labels) == 0) return make_code();  // no label typed adds nothing
  return make_code("kwargs", "labels=" + dict_code(labels));
}

void orders_init(py::object self) {
  py::dict values;
  values["add_button_text"] = "add column value";
  values["item_class"] = global("Text");
  values["item_kwargs"] = text_field_kwargs(self, "Column value");
  values["item_is_valid"] = text_is_not_empty();
  self.attr("category_orders") = global("KeyedEntries")(
      "header"_a = header("Order for each column - press ENTER when done"),
      "item_class"_a = global("IndentationDictItem"), "add_button_text"_a = "add column",
      "focus_after_init"_a = self.attr("focus_after_init"), "key_class"_a = global("Text"),
      "key_kwargs"_a = text_field_kwargs(self, "Column name"), "key_is_valid"_a = text_is_not_empty(),
      "value_class"_a = global("ListInput"), "value_kwargs"_a = values, "value_is_valid"_a = always_valid());
  self.attr("notice_outlet") = tbm::ipywidget("VBox")();
}

void orders_render(py::object self) {
  self.attr("set_content")(self.attr("category_orders"), self.attr("notice_outlet"));
}

// Whether the figure has several y columns, which plotly melts into the columns "variable"
// (the name of each y column) and "value".
bool melts_y_columns(py::handle self) {
  py::object builder = self.attr("figure_builder");
  py::object cls = global("YAxisWithMultipleColumns");
  if (!tbm::truthy(builder.attr("has_similar_and_valid_config")(cls))) return false;
  py::object setting = builder.attr("maybe_get_similar_config")(cls);
  return !setting.is_none() && py::len(setting.attr("get_columns")()) > 1;
}

// Whether the typed name is a column of the figure: one of the frame or one plotly makes.
bool names_a_column(py::handle self, py::handle name) {
  if (current_df(self).attr("columns").contains(name)) return true;
  return py::str("variable").equal(name) && melts_y_columns(self);
}

// The typed column names stay texts (a name the frame lacks may be one that plotly makes, such
// as "variable" of a wide frame); the values are matched to the values of the named column. The
// notice names the columns the figure lacks and the values their column lacks.
py::object orders_get_code(py::object self) {
  py::dict typed = self.attr("category_orders").attr("value");
  if (py::len(typed) == 0) {  // no order typed adds nothing
    show_notice(self.attr("notice_outlet"), "");
    return make_code();
  }
  std::string code = "category_orders={";
  std::string notice;
  std::string unknown;
  for (auto item : typed) {
    if (names_a_column(self, item.first)) continue;
    if (!unknown.empty()) unknown += ", ";
    unknown += tbm::to_str(tbm::escaped(py::repr(item.first)));
  }
  if (!unknown.empty()) {
    std::string frame = tbm::to_str(self.attr("figure_builder").attr("frame_keeper").attr("get_current_df_name")());
    notice = "These columns fit no column of the DataFrame <b>" + tbm::html_escape(frame) + "</b>: " + unknown;
  }
  LiteralImports imports;
  bool first = true;
  for (auto item : typed) {
    ColumnValues column(self, item.first);
    py::list values;
    for (auto value : item.second) values.append(column.match(value));
    if (py::len(column.unmatched()) > 0) {
      if (!notice.empty()) notice += "<br>";
      notice += unmatched_html("values", column);
    }
    if (!first) code += ", ";
    first = false;
    code += code_literal(item.first) + ": " + list_code(values, &imports);
  }
  show_notice(self.attr("notice_outlet"), notice);
  return keyword_code(code + "}", imports);
}

}  // namespace

void define_labels_and_orders(py::module_ m) {
  setting_class("FigureColumnLabels", {m.attr("Configuration")})
      .attr("name", py::str("Figure: column labels"))
      .attr("description", py::str("Rename column labels"))
      .def("init_configuration", &labels_init)
      .def("render", &labels_render)
      .def("get_code", &labels_get_code)
      .def("is_valid", &is_always_valid)
      .build(m);
  setting_class("FigureCategoryOrders", {m.attr("Configuration")})
      .attr("name", py::str("Figure: category orders"))
      .attr("description", py::str("Set *exact* order for column values e.g. in axis or legend"))
      .def("init_configuration", &orders_init)
      .def("render", &orders_render)
      .def("get_code", &orders_get_code)
      .def("is_valid", &is_always_valid)
      .build(m);
}

}  // namespace style
}  // namespace figure_settings
}  // namespace tbm
