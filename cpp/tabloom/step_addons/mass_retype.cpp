// "Bulk change data types": converts several columns to one target data type in one step.
//
// The code is one loop over the chosen columns; the handler of the chosen target writes the
// conversion of the current column, read through the loop variable. DtypeSelector offers the
// targets for the chosen columns together: one source data type ("string" when they differ)
// and one missing-value flag for all of them.
//
// Conversions never change values silently: before the step runs, every chosen column goes
// through the checks of the single-column conversion (type_caster), which refuse casts that
// would wrap integers, cut decimals, overflow floats or misread texts as truth values.
#include "tbm/tbm.h"

#include <set>

namespace {

constexpr const char* kMod = "tabloom.step_addons.mass_retype";
constexpr const char* kCaster = "tabloom.transformations.type_caster";
constexpr const char* kLoopVariable = "column_name";
constexpr const char* kSeparator = "advanced section separator";

const std::string D = tbm::DF_OLD;

py::object module_attr(const char* name) { return tbm::import_attr(kMod, name); }
py::object caster(const char* name) { return tbm::import_attr(kCaster, name); }
py::object api(const char* name) { return tbm::import_attr("pandas.api.types", name); }
py::object type_attr(py::handle self, const char* name) { return py::type::of(self).attr(name); }
bool is_text(py::handle obj) { return PyUnicode_Check(obj.ptr()); }

bool is_datetime(py::handle dtype) { return tbm::truthy(api("is_datetime64_any_dtype")(dtype)); }
bool is_categorical(py::handle dtype) {
  return py::isinstance(dtype, tbm::import_attr("pandas", "CategoricalDtype"));
}
// Texts, mixed objects, categories of texts, and the "string" of a mixed choice.
bool is_text_like(py::handle dtype) {
  if (is_text(dtype)) return true;
  if (is_categorical(dtype)) return is_text_like(dtype.attr("categories").attr("dtype"));
  return tbm::truthy(api("is_object_dtype")(dtype)) || tbm::truthy(api("is_string_dtype")(dtype));
}

// --- handlers -----------------------------------------------------------------------------

void handler_init(py::object self, py::object columns, py::object source_dtype, py::object has_na) {
  self.attr("columns") = columns;
  self.attr("source_dtype") = source_dtype;
  self.attr("has_na") = has_na;
  self.attr("embeddable_kwargs") = py::dict();
}

// The keywords of the options, as text after the last fixed argument: empty, or ", " and them.
std::string keyword_suffix(py::handle self, py::handle option_section) {
  std::string k = self.attr("kwargs_to_string")(option_section.attr("get_kwargs")()).cast<std::string>();
  return k.empty() ? k : ", " + k;
}

std::string fill_template(py::handle tmpl, const std::string& c, const std::string& k) {
  return py::str(tmpl).attr("__mod__")(py::make_tuple(c, k)).cast<std::string>();
}

std::string reference_of(py::handle column_reference) {
  return column_reference.is_none() ? std::string(kLoopVariable) : tbm::to_str(column_reference);
}

std::string default_get_code(py::object self, py::object option_section, py::object column_reference, py::args,
                             py::kwargs) {
  return fill_template(type_attr(self, "default_code_template"), reference_of(column_reference),
                       keyword_suffix(self, option_section));
}

std::string nullable_int_code(py::object self, py::object option_section, py::object column_reference, py::args,
                              py::kwargs) {
  std::string k = keyword_suffix(self, option_section);
  std::string bits = tbm::to_str(type_attr(self, "bit_size"));
  // pandas' own names: 'int64' for 64 bits (never the platform-dependent 'int')
  std::string type = (tbm::truthy(self.attr("has_na")) ? "Int" : "int") + bits;
  return D + "[" + reference_of(column_reference) + "].astype('" + type + "'" + k + ")";
}

std::string to_string_datetime_code(py::object self, py::object date_format, py::object column_reference) {
  return D + "[" + reference_of(column_reference) + "].dt.strftime(" + tbm::to_str(date_format) +
         ").astype('string')";
}

std::string to_string_code(py::object self, py::object option_section, py::object column_reference) {
  py::object date_format = option_section.attr("get_kwargs")().attr("get")("date_format", "");
  if (is_datetime(self.attr("source_dtype")) && !tbm::to_str(date_format).empty()) {
    return self.attr("_get_datetime_code")("date_format"_a = tbm::string_to_code(date_format),
                                           "column_reference"_a = column_reference)
        .cast<std::string>();
  }
  return D + "[" + reference_of(column_reference) + "].astype('string')";
}

py::object to_string_options(py::object self) {
  if (is_datetime(self.attr("source_dtype"))) return module_attr("DatetimeToStringOptionsEmbeddable");
  return module_attr("NoOptionsEmbeddable");
}

// Texts go through the truth texts of the single-column conversion ("False" must not become
// True); other columns with missing values cast to the nullable boolean type.
std::string bool_code(py::object self, py::object option_section, py::object column_reference, py::args,
                      py::kwargs) {
  std::string k = keyword_suffix(self, option_section);
  std::string c = reference_of(column_reference);
  bool has_na = tbm::truthy(self.attr("has_na"));
  if (is_text_like(self.attr("source_dtype"))) {
    std::string map = "{";
    for (auto item : py::dict(caster("TRUTH_TEXTS"))) {
      if (map.size() > 1) map += ", ";
      map += tbm::string_to_code(item.first) + ": " + tbm::string_to_code(item.second);
    }
    map += "}";
    return D + "[" + c + "].astype('string').str.strip().str.lower().map(" + map + ").astype(" +
           (has_na ? "'boolean'" : "bool") + k + ")";
  }
  if (has_na) return D + "[" + c + "].astype('boolean'" + k + ")";
  return fill_template(type_attr(self, "default_code_template"), c, k);
}

void advanced_section_init(py::object self, py::args args, py::kwargs kwargs) {
  module_attr("DefaultHandler").attr("__init__")(self, *args, **kwargs);
  py::dict kw;
  kw["html"] = "<b>This is a separator. Please select another data type</b>";
  self.attr("embeddable_kwargs") = kw;
}

// --- catalogue ------------------------------------------------------------------------------

py::object catalogue_entry(py::handle key) { return module_attr("DTYPE_TRANSFORMATION")[key]; }
std::string type_name(py::handle key) { return catalogue_entry(key)["name"].cast<std::string>(); }

// --- the selector -----------------------------------------------------------------------------

// Each chosen column once, as the frame holds it: a Series, or a frame for a repeated label.
// Reading a column copies nothing.
py::list column_parts(py::object df, py::handle columns) {
  py::list parts;
  for (auto c : columns) parts.append(df[c]);
  return parts;
}

void dtypes_of(py::handle part, py::list& out) {
  if (py::isinstance(part, tbm::import_attr("pandas", "DataFrame"))) {
    for (auto d : part.attr("dtypes")) out.append(d);
  } else {
    out.append(part.attr("dtype"));
  }
}

void selector_init(py::object self, py::object transformation, py::object df, py::object columns) {
  tbm::super_of(kMod, "DtypeSelector", self).attr("__init__")();
  self.attr("transformation") = transformation;
  self.attr("df") = df;
  py::list chosen = tbm::builtin("list")(columns);
  if (chosen.empty()) {
    if (py::len(df.attr("columns")) == 0) {
      tbm::raise_tabloom_error("This dataframe has no columns.<br>Please add a column before changing data types");
    }
    chosen.append(df.attr("columns")[py::int_(0)]);
  }
  self.attr("columns") = chosen;
  py::list parts = column_parts(df, chosen);
  bool missing = false;
  py::list dtypes;
  py::object has_na = module_attr("has_na");
  for (auto part : parts) {
    if (!missing) missing = tbm::truthy(has_na(part));
    dtypes_of(part, dtypes);
  }
  self.attr("has_na") = py::bool_(missing);
  // one data type for all, or "string" when they differ
  py::object source = dtypes[0];
  for (auto d : dtypes) {
    if (!d.equal(source)) {
      source = py::str("string");
      break;
    }
  }
  self.attr("old_column_dtype") = source;
  std::string old = tbm::to_str(source);
  if (!module_attr("DTYPE_TRANSFORMATION").contains(py::str(old))) {
    module_attr("log_error")("missing feature", self, "unavailable column dtype: " + old);
  }
  self.attr("dropdown") = module_attr("Singleselect")(
      "options"_a = module_attr("DTYPE_CHOICES"), "set_soft_value"_a = true, "focus_after_init"_a = false,
      "width"_a = "md", "on_change"_a = tbm::bound(self, "_on_target_change"));
  self.attr("_update_options_section")("focus_after_init"_a = false);
}

void selector_on_target_change(py::object self, py::object) {
  // the dropdown may report its first value while it is still being built
  if (!py::hasattr(self, "dropdown")) return;
  self.attr("_update_options_section")("focus_after_init"_a = true);
}

void selector_update_options(py::object self, py::object focus_after_init) {
  py::object handler_class = catalogue_entry(self.attr("dropdown").attr("value"))["handler"];
  py::object handler = handler_class("columns"_a = self.attr("columns"),
                                     "source_dtype"_a = self.attr("old_column_dtype"), "has_na"_a = self.attr("has_na"));
  py::dict kwargs;
  kwargs["transformation"] = self.attr("transformation");
  kwargs["focus_after_init"] = focus_after_init;
  for (auto item : py::dict(handler.attr("embeddable_kwargs"))) kwargs[item.first] = item.second;
  py::object section = handler.attr("get_options_embeddable")()(**kwargs);
  self.attr("dtype_change_handler") = handler;
  self.attr("option_section") = section;
  tbm::replace_children(self, py::make_tuple(self.attr("dropdown"), section));
}

std::string selector_description(py::object self) {
  return "<b>Change data type</b> of " +
         tbm::html_escape(tbm::list_code(self.attr("columns"))) + " to " +
         type_name(self.attr("dropdown").attr("value"));
}

py::object selector_code(py::object self, py::object column_reference) {
  return self.attr("dtype_change_handler")
      .attr("get_code")(self.attr("option_section"), "column_reference"_a = column_reference);
}

// Every chosen column passes the checks of the single-column conversion to the chosen target.
// Truth values are checked against the source type of the whole choice, since that is what
// decides whether the code reads the values as texts.
void selector_check(py::object self) {
  py::object key = self.attr("dropdown").attr("value");
  py::object checks = caster("DTYPE_TRANSFORMATION")[key]["handler"];
  bool whole_choice = key.equal(py::str("bool"));
  py::object df = self.attr("df");
  py::object has_na = module_attr("has_na");
  for (auto column : self.attr("columns")) {
    py::object series = df[column];
    if (py::isinstance(series, tbm::import_attr("pandas", "DataFrame"))) {
      tbm::raise_tabloom_error("The label <b>" + tbm::html_escape(tbm::to_str(column)) +
                               "</b> names several columns.<br>Please give them distinct names first");
    }
    py::object source = whole_choice ? self.attr("old_column_dtype") : series.attr("dtype");
    py::object handler = checks("column"_a = column, "source_dtype"_a = source, "has_na"_a = has_na(series));
    handler.attr("check_values")(series);
  }
}

void selector_close(py::object self) {
  for (const char* name : {"dropdown", "option_section"}) {
    py::object part = py::getattr(self, name, py::none());
    if (!part.is_none()) tbm::close_widget_tree(part);
  }
  tbm::super_of(kMod, "DtypeSelector", self).attr("close")();
}

// --- the step -----------------------------------------------------------------------------

bool frame_has_columns(py::handle self) { return tbm::truthy(self.attr("_frame_has_columns")); }

void retype_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "MassRetype", self).attr("__init__")(*args, **kwargs);
  self.attr("_frame_has_columns") = py::bool_(py::len(self.attr("get_df")().attr("columns")) > 0);
  if (!frame_has_columns(self)) return;
  self.attr("dtype_selector_wrapper") = tbm::ipywidget("VBox")();
  self.attr("new_column_name_suffix_input") = module_attr("Text")(
      "description"_a = "Suffix of new column name - empty for overwriting column(s)", "value"_a = "",
      "placeholder"_a = "Suffix of new column name(s)", "width"_a = "lg", "execute"_a = self);
  self.attr("columns_input") = module_attr("ColumnPicker")(
      "transformation"_a = self, "focus_after_init"_a = true, "set_all_columns_as_default"_a = false,
      "on_change"_a = tbm::bound(self, "_update_dtype_selector"));
  py::object html = tbm::ipywidget("HTML");
  self.attr("column_header") = tbm::ipywidget("VBox")(
      py::make_tuple(html("Change data type of column(s)"), self.attr("columns_input"), html("to")));
  self.attr("_update_dtype_selector")();
}

void retype_update_selector(py::object self, py::args, py::kwargs) {
  py::object selector = module_attr("DtypeSelector")("transformation"_a = self, "df"_a = self.attr("get_df")(),
                                                     "columns"_a = self.attr("columns_input").attr("value"));
  self.attr("dtype_selector") = selector;
  tbm::replace_children(self.attr("dtype_selector_wrapper"), py::make_tuple(selector));
}

void retype_render(py::object self) {
  if (!frame_has_columns(self)) {
    self.attr("outlet").attr("set_content")(tbm::import_attr("tabloom.helper", "notification")(
        "<b>Error:</b> Currently, the dataframe contains no columns.", "type"_a = "error"));
    return;
  }
  self.attr("set_title")(type_attr(self, "name"));
  self.attr("set_content")(self.attr("column_header"), self.attr("dtype_selector_wrapper"),
                           self.attr("new_column_name_suffix_input"));
}

bool retype_is_valid(py::object self) {
  if (!frame_has_columns(self)) tbm::raise_tabloom_error("This dataframe has no columns.");
  if (py::len(self.attr("columns_input").attr("value")) == 0) {
    tbm::raise_tabloom_error("You haven't specified the columns whose data type you want to change.<br>"
                             "Please select at least one column");
  }
  py::object target = self.attr("dtype_selector").attr("dropdown").attr("value");
  if (target.equal(py::str(kSeparator))) {
    tbm::raise_tabloom_error(
        "The entry <b>---- advanced options ----</b> only separates the common data types from the advanced "
        "ones.<br>Please select a data type");
  }
  self.attr("dtype_selector").attr("check_conversion")();
  return true;
}

// The loop variable, unless a frame of the step is so named.
std::string loop_variable(py::handle self) {
  std::set<std::string> taken;
  for (const char* getter : {"_get_old_df_name", "_get_new_df_name"}) {
    try {
      taken.insert(tbm::to_str(self.attr(getter)()));
    } catch (py::error_already_set&) {
      PyErr_Clear();
    }
  }
  std::string name = kLoopVariable;
  while (taken.count(name)) name += "_";
  return name;
}

std::string retype_code(py::object self) {
  std::string variable = loop_variable(self);
  py::object suffix = self.attr("new_column_name_suffix_input").attr("value");
  std::string target = variable;
  if (!tbm::to_str(suffix).empty()) {
    bool text_labels = true;
    for (auto label : self.attr("columns_input").attr("value")) text_labels = text_labels && is_text(label);
    // the suffix follows the label's text, whatever kind of label it is
    target = (text_labels ? variable : "str(" + variable + ")") + " + " + tbm::string_to_code(suffix);
  }
  std::string code = self.attr("dtype_selector").attr("get_code")(variable).cast<std::string>();
  return tbm::dedent_strip("\n            for " + variable + " in " +
                           self.attr("columns_input").attr("get_columns_code")().cast<std::string>() +
                           ":\n                " + D + "[" + target + "] = " + code + "\n        ");
}

}  // namespace

PYBIND11_MODULE(mass_retype, m) {
  m.doc() = "The bulk data type change: target selector, code templates and the step.";
  m.attr("widgets") = py::module_::import("ipywidgets");
  m.attr("is_datetime64_any_dtype") = api("is_datetime64_any_dtype");
  for (const char* name : {"TransformationPlugin", "DF_OLD", "DF_NEW", "Singleselect", "Text"}) {
    m.attr(name) = tbm::import_attr("tabloom.plugins", name);
  }
  m.attr("log_error") = tbm::import_attr("tabloom.helper", "log_error");
  m.attr("string_to_code") = tbm::import_attr("tabloom.helper", "string_to_code");
  m.attr("ColumnPicker") = tbm::import_attr("tabloom.transformations.column_picker", "ColumnPicker");
  m.attr("DATETIME_FORMAT_HELP_TEXT") = caster("DATETIME_FORMAT_HELP_TEXT");
  m.attr("COLUMN_NAME_PLACEHOLDER") = kLoopVariable;
  // the option widgets of the single-column conversion serve here unchanged
  for (const char* name :
       {"NoOptionsEmbeddable", "HTMLEmbeddable", "DatetimeOptionsEmbeddable", "DatetimeToStringOptionsEmbeddable"}) {
    m.attr(name) = caster(name);
  }
  m.attr("ADVANCED_SECTION_SEPARATOR") = kSeparator;

  tbm::PyClass("DefaultHandler", {tbm::builtin("object")})
      .doc("Writes the conversion of the loop's current column from the class's code template.")
      .attr("default_code_template", py::str("TO BE OVERRIDEN"))
      .def("__init__", &handler_init, py::arg("columns"), py::arg("source_dtype"), py::arg("has_na"))
      // the keyword text of the single-column conversion's handlers, its one home
      .attr("kwargs_to_string", caster("DefaultHandler").attr("__dict__")["kwargs_to_string"])
      .def("get_options_embeddable", [](py::object) { return module_attr("NoOptionsEmbeddable"); })
      .def("get_code", &default_get_code, py::arg("option_section"), py::arg("column_reference") = py::none())
      .build(m);
  py::object base = m.attr("DefaultHandler");

  tbm::PyClass("ToString", {base})
      .def("get_options_embeddable", &to_string_options)
      .def("get_code", &to_string_code, py::arg("option_section"), py::arg("column_reference") = py::none())
      .def("_get_datetime_code", &to_string_datetime_code, py::arg("date_format"),
           py::arg("column_reference") = py::none())
      .build(m);
  tbm::PyClass("ToNullableInt", {base})
      .attr("bit_size", py::str("TO BE OVERRIDDEN"))
      .def("get_code", &nullable_int_code, py::arg("option_section"), py::arg("column_reference") = py::none())
      .build(m);
  for (int bits : {64, 32, 16, 8}) {
    tbm::PyClass("ToInt" + std::to_string(bits), {m.attr("ToNullableInt")}).attr("bit_size", py::int_(bits)).build(m);
  }
  for (int bits : {64, 32, 16, 8}) {
    std::string type = "uint" + std::to_string(bits);
    tbm::PyClass("ToUnsignedInt" + std::to_string(bits), {base})
        .attr("default_code_template", py::str(D + "[%s].astype('" + type + "'%s)"))
        .build(m);
  }
  for (int bits : {64, 32, 16}) {
    std::string type = "float" + std::to_string(bits);
    tbm::PyClass("ToFloat" + std::to_string(bits), {base})
        .attr("default_code_template", py::str(D + "[%s].astype('" + type + "'%s)"))
        .build(m);
  }
  tbm::PyClass("ToBool", {base})
      .attr("default_code_template", py::str(D + "[%s].astype(bool%s)"))
      .def("get_code", &bool_code, py::arg("option_section"), py::arg("column_reference") = py::none())
      .build(m);
  // targets whose code is the single conversion's template (and options), written for the
  // loop's column: their one home is the single conversion's handler of the same name
  for (const char* name : {"ToCategory", "ToObject", "ToDatetime", "ToTimedelta"}) {
    py::dict own = caster(name).attr("__dict__");
    tbm::PyClass target(name, {base});
    for (const char* part : {"default_code_template", "get_options_embeddable"}) {
      if (own.contains(part)) target.attr(part, own[part]);
    }
    target.build(m);
  }
  tbm::PyClass("AdvancedSection", {base})
      .doc("The separator between the common and the advanced target types; it writes no code.")
      .def("__init__", &advanced_section_init)
      .def("get_options_embeddable", [](py::object) { return module_attr("HTMLEmbeddable"); })
      .build(m);

  py::dict catalogue;
  py::list choices;
  // the single conversion's catalogue, in its order and with its names; each entry is handled
  // by this module's class of the same name
  for (auto item : py::dict(caster("DTYPE_TRANSFORMATION"))) {
    py::object name = item.second["name"];
    py::dict entry;
    entry["name"] = name;
    entry["handler"] = m.attr(item.second["handler"].attr("__name__"));
    catalogue[item.first] = entry;
    choices.append(py::make_tuple(name, item.first));
  }
  m.attr("DTYPE_TRANSFORMATION") = catalogue;
  m.attr("DTYPE_CHOICES") = choices;
  m.attr("has_na") = caster("has_na");

  tbm::PyClass("DtypeSelector", {tbm::ipywidget("VBox")})
      .doc("The target data type of several columns with the options of that type.")
      .def("__init__", &selector_init, py::arg("transformation"), py::arg("df"), py::arg("columns"))
      .def("_on_target_change", &selector_on_target_change, py::arg("widget"))
      .def("_update_options_section", &selector_update_options, py::arg("focus_after_init") = py::none())
      .def("get_description", &selector_description)
      .def("get_code", &selector_code, py::arg("column_reference") = py::none())
      // the usage properties of a change of type are the single conversion's
      .attr("get_metainfos", caster("DtypeSelector").attr("__dict__")["get_metainfos"])
      .def("check_conversion", &selector_check,
           "Raises TabloomError when the chosen conversion would change values of a chosen column silently.")
      .def("close", &selector_close)
      .build(m);

  tbm::PyClass retype("MassRetype", {m.attr("TransformationPlugin")});
  retype.doc("The plugin for changing data types in bulk.")
      .attr("name", py::str("Bulk change data types"))
      .attr("description", py::str("Change data types of multiple columns e.g. to boolean, to integer, to float, to "
                                   "string, to category, to datetime, to timedelta"))
      .def("__init__", &retype_init)
      .def("_update_dtype_selector", &retype_update_selector)
      .def("render", &retype_render)
      .def("is_valid_transformation", &retype_is_valid)
      .def("get_code", &retype_code)
      .def(
          "test_set_column_names",
          [](py::object self, py::object names) { self.attr("columns_input").attr("value") = names; },
          py::arg("column_names"));
  // what the step asks of its data type chooser is the single conversion's, in one home
  py::dict single = caster("TypeCaster").attr("__dict__");
  for (const char* name : {"get_description", "get_metainfos", "test_set_target_dtype", "test_set_string_format"}) {
    retype.attr(name, single[name]);
  }
  retype.build(m);
}
