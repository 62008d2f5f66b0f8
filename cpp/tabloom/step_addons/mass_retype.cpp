// "Bulk change data types": converts several columns to one target data type in one step.
//
// The code is one loop over the chosen columns; the handler of the chosen target writes the
// conversion of the current column, read through the loop variable. DtypeSelector offers the
// targets for the chosen columns together: one source data type ("string" when they differ)
// and one missing-value flag for all of them.
//
// Where a handler or the selector does what its namesake of the single-column conversion
// does, the class takes that namesake's method (the code methods write the column as the
// handler's `_column_code` names it: here, the loop's column).
//
// Conversions never change values silently: before the step runs, every chosen column goes
// through the checks of the single-column conversion (type_caster), which refuse casts that
// would wrap integers, cut decimals, overflow floats or misread texts as truth values.
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.step_addons.mass_retype";
constexpr const char* kCaster = "tabloom.transformations.type_caster";
constexpr const char* kLoopVariable = "column_name";

const std::string D = tbm::DF_OLD;

py::object module_attr(const char* name) { return tbm::import_attr(kMod, name); }
py::object caster(const char* name) { return tbm::import_attr(kCaster, name); }
py::object api(const char* name) { return tbm::import_attr("pandas.api.types", name); }
py::object type_attr(py::handle self, const char* name) { return py::type::of(self).attr(name); }
bool is_text(py::handle obj) { return PyUnicode_Check(obj.ptr()); }

bool is_datetime(py::handle dtype) { return tbm::truthy(api("is_datetime64_any_dtype")(dtype)); }

// The namesake's method `name` of the single conversion's class `cls`.
py::object caster_method(const char* cls, const char* name) {
  return caster(cls).attr("__dict__")[name];
}

// The class takes those of these methods and class attributes that its namesake of the
// single conversion defines itself.
void take_from_caster(tbm::PyClass& target, const char* cls, std::initializer_list<const char*> names) {
  py::dict own = caster(cls).attr("__dict__");
  for (const char* name : names) {
    if (own.contains(name)) target.attr(name, own[name]);
  }
}

// --- handlers -----------------------------------------------------------------------------

void handler_init(py::object self, py::object columns, py::object source_dtype, py::object has_na) {
  self.attr("columns") = columns;
  self.attr("source_dtype") = source_dtype;
  self.attr("has_na") = has_na;
  self.attr("embeddable_kwargs") = py::dict();
}

// The column in the code: the reference that get_code received (the loop variable of the
// step), else the loop variable's default name.
std::string reference_of(py::handle column_reference) {
  return column_reference.is_none() ? std::string(kLoopVariable) : tbm::to_str(column_reference);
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

// A handler class with the code of its namesake of the single conversion.
void namesake_target(py::module_ m, py::object base, const std::string& name) {
  tbm::PyClass target(name, {base});
  take_from_caster(target, name.c_str(),
                   {"__doc__", "default_code_template", "get_code", "get_options_embeddable", "__init__"});
  target.build(m);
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

void selector_init(py::object self, py::object transformation, py::object df, py::object columns,
                   py::object previous) {
  tbm::super_of(kMod, "DtypeSelector", self).attr("__init__")();
  self.attr("transformation") = transformation;
  self.attr("df") = df;
  self.attr("choice_notice") = py::none();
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
  // the target chosen for the previous columns stays: every type is offered for any columns
  py::object dropdown = previous.is_none() ? py::none() : py::getattr(previous, "dropdown", py::none());
  self.attr("dropdown") = module_attr("Singleselect")(
      "options"_a = module_attr("DTYPE_CHOICES"),
      "value"_a = dropdown.is_none() ? py::none() : py::object(dropdown.attr("value")), "set_soft_value"_a = true,
      "focus_after_init"_a = false, "width"_a = "md", "on_change"_a = tbm::bound(self, "_on_target_change"));
  self.attr("_update_options_section")("focus_after_init"_a = false);
  self.attr("_keep_choice_of")(previous);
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
                                                     "columns"_a = self.attr("columns_input").attr("value"),
                                                     "previous"_a = py::getattr(self, "dtype_selector", py::none()));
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
  // the chosen target and the values, as in the single conversion: no separator, no silent change
  return caster_method("TypeCaster", "is_valid_transformation")(self).cast<bool>();
}

// Each chosen column goes back onto itself, or to its text followed by the suffix.
py::list retype_written_columns(py::object self) {
  py::list out;
  if (!frame_has_columns(self)) return out;
  std::string suffix = tbm::to_str(self.attr("new_column_name_suffix_input").attr("value"));
  for (auto label : self.attr("columns_input").attr("value")) {
    py::object source = py::reinterpret_borrow<py::object>(label);
    out.append(py::make_tuple(suffix.empty() ? source : py::str(tbm::to_str(label) + suffix), source));
  }
  return out;
}

std::string retype_code(py::object self) {
  // the loop variable, unless a frame of the step is so named
  std::string variable = tbm::working_variable(self, kLoopVariable);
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
  m.attr("ADVANCED_SECTION_SEPARATOR") = caster("ADVANCED_SECTION_SEPARATOR");

  tbm::PyClass handler("DefaultHandler", {tbm::builtin("object")});
  handler.doc("Writes the conversion of the loop's current column from the class's code template.")
      .attr("default_code_template", py::str("TO BE OVERRIDEN"))
      .def("__init__", &handler_init, py::arg("columns"), py::arg("source_dtype"), py::arg("has_na"))
      .def(
          "_column_code", [](py::object, py::object reference) { return reference_of(reference); },
          py::arg("column_reference") = py::none());
  // get_code(option_section, column_reference=None) names the column by _column_code
  take_from_caster(handler, "DefaultHandler", {"kwargs_to_string", "get_options_embeddable", "get_code"});
  handler.build(m);
  py::object base = m.attr("DefaultHandler");

  tbm::PyClass to_string("ToString", {base});
  to_string.def("get_code", &to_string_code, py::arg("option_section"), py::arg("column_reference") = py::none())
      .def("_get_datetime_code", &to_string_datetime_code, py::arg("date_format"),
           py::arg("column_reference") = py::none());
  take_from_caster(to_string, "ToString", {"get_options_embeddable"});
  to_string.build(m);
  tbm::PyClass nullable_int("ToNullableInt", {base});
  take_from_caster(nullable_int, "ToNullableInt", {"bit_size", "get_code"});
  nullable_int.build(m);
  for (int bits : {64, 32, 16, 8}) {
    tbm::PyClass("ToInt" + std::to_string(bits), {m.attr("ToNullableInt")}).attr("bit_size", py::int_(bits)).build(m);
  }
  // targets whose code is the single conversion's (template, code method and options),
  // written for the loop's column; the separator, which writes none
  for (int bits : {64, 32, 16, 8}) namesake_target(m, base, "ToUnsignedInt" + std::to_string(bits));
  // (unlike the single conversion's numeric parse, a plain cast)
  tbm::PyClass("ToFloat64", {base}).attr("default_code_template", py::str(D + "[%s].astype('float64'%s)")).build(m);
  for (const char* name : {"ToFloat32", "ToFloat16", "ToBool", "ToCategory", "ToObject", "ToDatetime", "ToTimedelta",
                           "AdvancedSection"}) {
    namesake_target(m, base, name);
  }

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

  tbm::PyClass selector("DtypeSelector", {tbm::ipywidget("VBox")});
  selector.doc("The target data type of several columns with the options of that type.")
      .def("__init__", &selector_init, py::arg("transformation"), py::arg("df"), py::arg("columns"),
           py::arg("previous") = py::none())
      .def("_update_options_section", &selector_update_options, py::arg("focus_after_init") = py::none())
      .def("get_description", &selector_description)
      .def("get_code", &selector_code, py::arg("column_reference") = py::none())
      .def("check_conversion", &selector_check,
           "Raises TabloomError when the chosen conversion would change values of a chosen column silently.");
  // the target-change callback, the usage properties of a change of type and the closing
  take_from_caster(selector, "DtypeSelector", {"_on_target_change", "_keep_choice_of", "get_metainfos", "close"});
  selector.build(m);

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
      .def("get_written_columns", &retype_written_columns)
      .def(
          "test_set_column_names",
          [](py::object self, py::object names) { self.attr("columns_input").attr("value") = names; },
          py::arg("column_names"));
  // what the step asks of its data type chooser is the single conversion's, in one home
  take_from_caster(retype, "TypeCaster",
                   {"get_description", "get_metainfos", "test_set_target_dtype", "test_set_string_format"});
  retype.build(m);
}
