// The keyword settings that take several columns of the current frame: the y axis with one or
// more columns, the hover data, the dimensions of a scatter matrix and the treemap path.
#include "keyword_settings.h"

namespace tbm {
namespace figure_settings {

namespace {

// Returns the widget's own sequence, whose type is not relied on: code that needs indexing or a
// size first copies it into a list.
py::object chosen_columns(py::handle self) { return self.attr("columns").attr("value"); }

void columns_init(py::object self, py::args args, py::kwargs kwargs) {
  base_of(self, "MultipleDataframeColumnsKwarg").attr("__init__")(*args, **kwargs);
  // The attribute columns holds the widget, not the chosen labels; those are read through
  // chosen_columns. As with the dropdowns, the subclass's get_options is called during
  // construction.
  self.attr("columns") = global("Multiselect")("options"_a = self.attr("get_options")(),
                                               "placeholder"_a = "Choose columns", "width"_a = "xl",
                                               "focus_after_init"_a = self.attr("focus_after_init"),
                                               "on_change"_a = update_callback(self));
  py::object default_value = self.attr("default_value");
  if (!default_value.is_none()) self.attr("columns").attr("value") = default_value;
}

void columns_render(py::object self) { self.attr("set_content")(self.attr("columns")); }

// Writes a list even for a single column, for example path=['region']. Settings that need another
// form for one column override this.
py::object columns_get_code(py::object self) { return kwarg_code(self, list_literal(chosen_columns(self))); }

// An empty selection counts as not set, so a setting that was added but not filled in is not
// valid.
bool columns_is_valid(py::object self) { return py::len(chosen_columns(self)) > 0; }

// Calls get_options again so that overrides count too: the hover setting gets its "all columns"
// entry back along with the new labels.
void columns_update(py::object self) { self.attr("columns").attr("options") = self.attr("get_options")(); }

// One column is written as a plain label, y='sales', and two as a list, y=['sales', 'cost']. The
// distinction matters because plotly express treats any list, even of one, as wide form and then
// labels the axis "value" and adds a "variable" legend.
py::object multiple_y_get_code(py::object self) {
  py::list columns = tbm::builtin("list")(chosen_columns(self));
  if (columns.size() == 1) return kwarg_code(self, code_literal(columns[0]));
  return kwarg_code(self, list_literal(columns));
}

// A histogram with an x and a y column sums the y values in each bin (plotly's histfunc "sum")
// instead of counting rows: the y row says so unless an aggregation function is chosen.
py::object multiple_y_notice(py::object self) {
  py::object builder = self.attr("figure_builder");
  // The setting may exist without a builder, so that is tested before asking for the figure type.
  // The empty text means there is no notice.
  if (builder.is_none() || !py::str("Histogram").equal(builder.attr("get_figure_type_name")())) return py::str("");
  py::list columns = tbm::builtin("list")(chosen_columns(self));
  // The notice concerns a y column summed per x bin, so both axes need a column.
  if (py::len(columns) == 0 || column_of_setting(self, "XAxis").is_none()) return py::str("");
  // A valid aggregation function means the user has already decided how the bins are computed.
  if (tbm::truthy(builder.attr("has_similar_and_valid_config")(global("HistogramAggregationFunction")))) {
    return py::str("");
  }
  std::string names;
  for (size_t i = 0; i < columns.size(); ++i) {
    // Joins the names as in a sentence: three columns give "a, b and c", two give "a and b", and
    // one gets no separator.
    if (i > 0) names += i + 1 == columns.size() ? " and " : ", ";
    // Labels can be numbers or timestamps, so they are made into text first, and then escaped
    // because the notice contains markup.
    names += "<b>" + tbm::to_str(tbm::escaped(tbm::builtin("str")(columns[i]))) + "</b>";
  }
  return py::str("With a y column the histogram shows the sum of " + names +
                 " in each bin, not the number of rows: remove this property to count the rows, or add the property "
                 "<b>Histogram: aggregation function</b> to choose another function.");
}

// Accepts either y axis member: a single choice arrives as a list of one and fits the multiselect
// unchanged.
void multiple_y_apply_family_state(py::object self, py::object config) {
  self.attr("columns").attr("value") = config.attr("get_columns")();
}

// Puts one extra entry ahead of the real columns. Its value is a marker that hover_get_code
// replaces, so it never reaches the generated code as a column name.
py::list hover_options(py::object self) {
  py::list options;
  options.append(py::make_tuple("[All columns in dataframe]", global("ALL_COLUMNS")));
  for (auto option : tbm::label_options(current_columns(self))) options.append(option);
  return options;
}

py::object hover_get_code(py::object self) {
  py::list columns = tbm::builtin("list")(chosen_columns(self));
  // Nothing chosen gives an empty record instead of an empty hover_data list.
  if (columns.size() == 0) return make_code();
  // the frame's columns at this moment: a column added later is shown without a new choice
  if (columns.contains(global("ALL_COLUMNS"))) return kwarg_code(self, list_literal(current_columns(self)));
  // Reached only without the marker; when it is among the choices, the whole frame is listed
  // whatever else was selected.
  return kwarg_code(self, list_literal(columns));
}

struct ColumnsLeaf {
  const char* cls;
  const char* name;
  const char* description;
  const char* kwarg;
};

}  // namespace

void define_column_keyword_settings(py::module_ m) {
  // Keeps its choice in a multiselect and does not derive from SingleselectKwarg, so the helpers
  // that read singleselect cannot be used on it.
  setting_class("MultipleDataframeColumnsKwarg", {m.attr("DataframeConfig"), m.attr("Configuration")})
      .doc("A config base class for kwarg configs that specify multiple columns from a Dataframe.\n\n"
           "Children need to provide: name, description, kwarg\nOptional: placeholder, default_value (list of str)")
      .attr("kwarg", py::str("TO BE OVERRIDEN"))
      .attr("default_value", py::none())
      .def("__init__", &columns_init)
      .def("render", &columns_render)
      .def("get_code", &columns_get_code)
      .def("is_valid", &columns_is_valid)
      .def("get_options", [](py::object self) { return tbm::label_options(current_columns(self)); })
      .def("update_state_based_on_new_df", &columns_update)
      .def("get_columns", [](py::object self) { return chosen_columns(self); })
      .build(m);
  // The counterpart of YAxisWithSingleColumn: the same keyword y, with a choice that can be
  // exchanged through get_columns and apply_family_state.
  setting_class("YAxisWithMultipleColumns", {m.attr("YAxisConfigFamily"), m.attr("MultipleDataframeColumnsKwarg")})
      .attr("name", py::str("yAxis"))
      .attr("description", py::str("Set column(s) to be displayed on yAxis"))
      .attr("kwarg", py::str("y"))
      .def("get_code", &multiple_y_get_code)
      .def("apply_family_state", &multiple_y_apply_family_state, py::arg("config"))
      .def("get_notice", &multiple_y_notice)
      .build(m);
  setting_class("HoverInfoColumns", {m.attr("MultipleDataframeColumnsKwarg")})
      .attr("name", py::str("Hover: info columns"))
      .attr("description", py::str("Column values that will appear in hover info as data"))
      .attr("kwarg", py::str("hover_data"))
      .def("get_code", &hover_get_code)
      .def("get_options", &hover_options)
      .build(m);
  // These two need nothing beyond texts and a keyword, since the inherited get_code already writes
  // the list form, for example dimensions=['a', 'b'].
  const ColumnsLeaf leaves[] = {
      {"FigureSelectColumns", "Figure: select columns", "Select subset of columns that is displayed (dimensions)",
       "dimensions"},
      {"TreemapHierarchy", "Treemap: hierarchy", "Set columns for the nesting order of the clustering (path)", "path"},
  };
  for (const auto& leaf : leaves) {
    setting_class(leaf.cls, {m.attr("MultipleDataframeColumnsKwarg")})
        .attr("name", py::str(leaf.name))
        .attr("description", py::str(leaf.description))
        .attr("kwarg", py::str(leaf.kwarg))
        .build(m);
  }
}

}  // namespace figure_settings
}  // namespace tbm
