// Change the data type of one column.
//
// For every target type a handler class writes the pandas expression that converts the
// column and names the option widget that the user fills in for that type. The catalogue
// DTYPE_TRANSFORMATION lists the target types in dropdown order; DtypeSelector offers them
// for one column and asks the chosen handler for code; TypeCaster is the transformation
// that assigns the converted column, and its subclasses fix one target type each.
//
// Conversions never corrupt values behind the user's back: before a step runs, the chosen
// handler checks the column (check_values) and refuses, with a TabloomError that names the
// column, casts that would wrap integers, cut off decimals, overflow floats or misread
// texts as truth values. Values that a conversion cannot parse and turns into missing
// values are counted in the step's insight.
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.transformations.type_caster";

const std::string D = tbm::DF_OLD;

py::module_ self_module() { return tbm::import_module(kMod); }
py::object module_attr(const char* name) { return self_module().attr(name); }
py::object api(const char* name) { return tbm::import_attr("pandas.api.types", name); }

bool is_text(py::handle obj) { return PyUnicode_Check(obj.ptr()); }

// The label as the user reads it, ready for HTML.
std::string label_html(py::handle label) { return tbm::html_escape(tbm::to_str(label)); }

py::object type_attr(py::handle self, const char* name) { return py::type::of(self).attr(name); }

// --- option widgets -------------------------------------------------------------------

// Seven lines, each ending with a line break; the first is empty.
const char* const kHelpText =
    "\n"
    "<u>Format string examples:</u> <a href='"
    "https://docs.python.org/3/library/datetime.html#strftime-and-strptime-format-codes"
    "' target='_blank' class='tabloom-link'>(see full documentation)</a><br>\n"
    "<ul>\n"
    "    <li>2020-12-30 23:59:59 &minus; %Y-%m-%d %H:%M:%S</li>\n"
    "    <li>Sunday 27 December 2020, UTC &minus; %A %d %B %Y, %z</li>\n"
    "    <li>Sun 27 Dec 20, 11 AM, -0400 &minus; %a %d %b %y, %I %p, %z</li>\n"
    "</ul>\n";

const char* const kKwargsDoc = "Return the kwargs that shall be displayed in the final code export";

void no_options_init(py::object self, py::kwargs) {
  tbm::super_of(kMod, "NoOptionsEmbeddable", self).attr("__init__")();
}

void html_embeddable_init(py::object self, py::object html, py::kwargs) {
  tbm::super_of(kMod, "HTMLEmbeddable", self).attr("__init__")();
  self.attr("html") = html;
  self.attr("children") = py::make_tuple(tbm::ipywidget("HTML")(html));
}

py::dict html_embeddable_kwargs(py::object self) {
  py::dict out;
  out["html"] = self.attr("html");
  return out;
}

void datetime_options_init(py::object self, py::object focus_after_init, py::object transformation,
                           py::kwargs) {
  tbm::super_of(kMod, "DatetimeOptionsEmbeddable", self).attr("__init__")();
  self.attr("string_format_text") = tbm::import_attr("tabloom.widgets", "Text")(
      "value"_a = "", "placeholder"_a = "Format string (optional)", "focus_after_init"_a = focus_after_init,
      "width"_a = "lg", "execute"_a = transformation);
  self.attr("children") = py::make_tuple(self.attr("string_format_text"),
                                         tbm::ipywidget("HTML")(module_attr("DATETIME_FORMAT_HELP_TEXT")));
  self.attr("_transformation") = transformation;
}

using Unit = std::pair<const char*, const char*>;

// "The numbers count" and a dropdown of units (seconds preset).
py::object unit_dropdown(std::initializer_list<Unit> choices, py::object focus_after_init) {
  py::list units;
  for (const auto& unit : choices) units.append(py::make_tuple(unit.first, unit.second));
  return tbm::import_attr("tabloom.widgets", "Singleselect")("options"_a = units, "value"_a = "s",
                                                             "set_soft_value"_a = true, "width"_a = "md",
                                                             "focus_after_init"_a = focus_after_init);
}

// Numbers become durations in the unit chosen here; pandas' own default, nanoseconds, would
// turn 11.2 into 11 nanoseconds.
void timedelta_options_init(py::object self, py::object focus_after_init, py::object transformation, py::kwargs) {
  tbm::super_of(kMod, "TimedeltaOptionsEmbeddable", self).attr("__init__")();
  self.attr("unit_dropdown") = unit_dropdown({{"days", "D"}, {"hours", "h"}, {"minutes", "min"}, {"seconds", "s"},
                                              {"milliseconds", "ms"}, {"microseconds", "us"}, {"nanoseconds", "ns"}},
                                             focus_after_init);
  self.attr("children") = py::make_tuple(tbm::ipywidget("HTML")("The numbers count"), self.attr("unit_dropdown"));
}

// Numbers become moments as that many units after 1970-01-01 (Unix time); pandas' own default,
// nanoseconds, would turn 31.95 into 31 nanoseconds after midnight. (A format would be no
// help: pandas deprecates parsing numbers with one.)
void datetime_unit_options_init(py::object self, py::object focus_after_init, py::object transformation,
                                py::kwargs) {
  tbm::super_of(kMod, "DatetimeUnitOptionsEmbeddable", self).attr("__init__")();
  self.attr("unit_dropdown") = unit_dropdown(
      {{"days", "D"}, {"seconds", "s"}, {"milliseconds", "ms"}, {"microseconds", "us"}, {"nanoseconds", "ns"}},
      focus_after_init);
  self.attr("children") = py::make_tuple(tbm::ipywidget("HTML")("The numbers count"), self.attr("unit_dropdown"),
                                         tbm::ipywidget("HTML")("since 1970-01-01 00:00:00 (Unix time)"));
}

py::dict timedelta_kwargs(py::object self) {
  py::dict out;
  out["unit"] = self.attr("unit_dropdown").attr("value");
  return out;
}

// The format typed into the field, exactly as typed; an empty field gives no keyword, so
// that pandas infers the format (to_datetime) or the plain text conversion is used.
py::dict format_kwargs(py::object self, const char* key) {
  py::dict out;
  py::object value = self.attr("string_format_text").attr("value");
  if (!py::str(value).cast<std::string>().empty()) out[key] = value;
  return out;
}

// Without a typed format pandas reads text dates in the format of the first present text;
// when it cannot tell that text's format it reads each value on its own and warns that it
// does. format='mixed' reads them the same way, without the warning, in pandas 2.2 and 3.
py::dict datetime_kwargs(py::object self) {
  py::dict out = format_kwargs(self, "format");
  py::object step = py::getattr(self, "_transformation", py::none());
  if (py::len(out) > 0 || step.is_none()) return out;
  try {
    py::object column = py::getattr(step, "column", py::none());
    py::object df = step.attr("get_df")();
    if (column.is_none() || !tbm::truthy(df.attr("columns").attr("__contains__")(column))) return out;
    py::object series = df[column];
    if (!tbm::isinstance_of(series, "pandas", "Series")) return out;
    // texts with missing values among them are of the object data type, which pandas 2 does not
    // count as a string data type: the loop below reads only texts
    if (!tbm::truthy(tbm::import_attr("pandas.api.types", "is_string_dtype")(series)) &&
        !tbm::truthy(tbm::import_attr("pandas.api.types", "is_object_dtype")(series))) {
      return out;
    }
    py::object guess = tbm::import_attr("pandas.tseries.api", "guess_datetime_format");
    py::set not_dates;
    for (const char* text : {"", "NaT", "nat", "NAT", "nan", "NaN", "NAN"}) not_dates.add(py::str(text));
    for (auto value : series.attr("dropna")()) {
      if (!PyUnicode_Check(value.ptr())) return out;
      if (not_dates.contains(value)) continue;
      if (guess(value).is_none()) out["format"] = "mixed";
      return out;
    }
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
  }
  return out;
}

// --- handlers -------------------------------------------------------------------------

void handler_init(py::object self, py::object column, py::object source_dtype, py::object has_na) {
  self.attr("column") = column;
  self.attr("source_dtype") = source_dtype;
  self.attr("has_na") = has_na;
  self.attr("embeddable_kwargs") = py::dict();
}

// Keyword text of a conversion call: truth values unquoted, texts as code literals,
// other values left out; items joined with ", ".
std::string kwargs_to_string(py::object, py::dict kwargs) {
  std::string out;
  for (auto item : kwargs) {
    std::string value;
    if (PyBool_Check(item.second.ptr())) {
      value = item.second.ptr() == Py_True ? "True" : "False";
    } else if (is_text(item.second)) {
      value = tbm::string_to_code(item.second);
    } else {
      continue;
    }
    if (!out.empty()) out += ", ";
    out += tbm::to_str(item.first) + "=" + value;
  }
  return out;
}

// The handler's column as a literal of the code.
std::string column_code(py::handle self) { return tbm::string_to_code(self.attr("column")); }

// The column as the code of a shared code method names it: what the handler's `_column_code`
// makes of the arguments that get_code received after the option section. This module's
// handlers name their column by its literal; the bulk conversion, whose handlers take the
// code methods below, names the column of its loop.
std::string column_code(py::handle self, const py::args& args, const py::kwargs& kwargs) {
  return self.attr("_column_code")(*args, **kwargs).cast<std::string>();
}

// The keywords of the option widget, as text that follows the last fixed argument of a call:
// empty, or ", " and the keyword text.
std::string keyword_suffix(py::handle self, py::handle option_section) {
  std::string k = self.attr("kwargs_to_string")(option_section.attr("get_kwargs")()).cast<std::string>();
  return k.empty() ? k : ", " + k;
}

std::string fill_template(py::handle tmpl, const std::string& c, const std::string& k) {
  return py::str(tmpl).attr("__mod__")(py::make_tuple(c, k)).cast<std::string>();
}

std::string default_get_code(py::object self, py::object option_section, py::args args, py::kwargs kwargs) {
  std::string k = keyword_suffix(self, option_section);
  return fill_template(type_attr(self, "default_code_template"), column_code(self, args, kwargs), k);
}

py::object no_options_class(py::object) { return module_attr("NoOptionsEmbeddable"); }

// What infer_dtype calls columns that hold no number (a missing value is skipped).
const char* const kNumberFreeKinds[] = {"string", "empty", "boolean", "bytes", "datetime", "datetime64", "date",
                                        "time", "timedelta", "timedelta64", "period", "interval"};

// Whether a typed format meets numbers among the texts of the handler's columns (its own
// column, or the chosen columns of the bulk conversion): pandas now reads such a number as
// its text and warns that it will read it as a count of time units instead. Only columns of
// texts and mixed objects count; a column of another type leaves the call as it is.
bool formats_numbers(py::handle self, py::handle option_section) {
  py::object kwargs = option_section.attr("get_kwargs")();
  if (!tbm::truthy(kwargs.attr("__contains__")("format")) || py::object(kwargs["format"]).equal(py::str("mixed"))) return false;
  try {
    py::object step = py::getattr(option_section, "_transformation", py::none());
    if (step.is_none()) return false;
    py::object df = step.attr("get_df")();
    py::list columns;
    if (py::hasattr(self, "columns")) {
      columns = tbm::builtin("list")(self.attr("columns"));
    } else {
      columns.append(self.attr("column"));
    }
    py::object infer = api("infer_dtype");
    bool numbers = false;
    for (auto column : columns) {
      if (!tbm::truthy(df.attr("columns").attr("__contains__")(column))) return false;
      py::object series = df[column];
      if (!tbm::isinstance_of(series, "pandas", "Series")) return false;
      if (tbm::truthy(api("is_object_dtype")(series))) {
        std::string kind = infer(series, "skipna"_a = true).cast<std::string>();
        bool free = false;
        for (const char* k : kNumberFreeKinds) free = free || kind == k;
        numbers = numbers || !free;
      } else if (!tbm::truthy(api("is_string_dtype")(series))) {
        return false;
      }
    }
    return numbers;
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
  }
  return false;
}

// A typed format reads the numbers among texts as their texts, as pandas reads them now,
// and says so in the code, so that the code gives the same moments without pandas' warning.
std::string datetime_code(py::object self, py::object option_section, py::args args, py::kwargs kwargs) {
  std::string k = keyword_suffix(self, option_section);
  std::string column = D + "[" + column_code(self, args, kwargs) + "]";
  if (formats_numbers(self, option_section)) {
    column += ".where(~" + column + ".map(pd.api.types.is_number), " + column + ".astype(str))";
  }
  return "pd.to_datetime(" + column + ", errors='coerce'" + k + ")";
}

bool is_datetime(py::handle dtype) { return tbm::truthy(api("is_datetime64_any_dtype")(dtype)); }
bool is_timedelta(py::handle dtype) { return tbm::truthy(api("is_timedelta64_dtype")(dtype)); }
bool is_bool(py::handle dtype) { return tbm::truthy(api("is_bool_dtype")(dtype)); }
bool is_categorical(py::handle dtype) {
  return py::isinstance(dtype, tbm::import_attr("pandas", "CategoricalDtype"));
}

// A conversion of numbers (not truth values) to moments or durations: they count a unit.
bool counts_numbers(py::handle self) {
  py::object src = self.attr("source_dtype");
  return tbm::truthy(api("is_numeric_dtype")(src)) && !is_bool(src);
}

// Columns of texts, or of mixed Python objects, or categories of texts; also the type name
// "string" (the source type of a bulk choice of several types).
bool is_text_like(py::handle dtype) {
  if (is_categorical(dtype)) return is_text_like(dtype.attr("categories").attr("dtype"));
  return tbm::truthy(api("is_object_dtype")(dtype)) || tbm::truthy(api("is_string_dtype")(dtype));
}

std::string to_string_datetime_code(py::object self, py::object date_format) {
  return D + "[" + column_code(self) + "].dt.strftime(" + tbm::string_to_code(date_format) + ")";
}

std::string to_string_code(py::object self, py::object option_section) {
  py::object date_format = option_section.attr("get_kwargs")().attr("get")("date_format", "");
  if (is_datetime(self.attr("source_dtype")) && !py::str(date_format).cast<std::string>().empty()) {
    return self.attr("_get_datetime_code")("date_format"_a = date_format).cast<std::string>();
  }
  return D + "[" + column_code(self) + "].astype('string')";
}

py::object to_string_options(py::object self) {
  if (is_datetime(self.attr("source_dtype"))) return module_attr("DatetimeToStringOptionsEmbeddable");
  return module_attr("NoOptionsEmbeddable");
}

std::string nullable_int_code(py::object self, py::object option_section, py::args args, py::kwargs kwargs) {
  std::string k = keyword_suffix(self, option_section);
  std::string bits = tbm::to_str(type_attr(self, "bit_size"));
  // pandas' own names: 'int64' for 64 bits (never the platform-dependent 'int')
  std::string type = (tbm::truthy(self.attr("has_na")) ? "Int" : "int") + bits;
  return D + "[" + column_code(self, args, kwargs) + "].astype('" + type + "'" + k + ")";
}

// Booleans without missing values cast directly; numbers, which the checks have found
// whole and in range, and datetimes and durations cast to int64, or to the nullable Int64 when values are missing;
// texts and other values are parsed into Int64, and what cannot be parsed becomes missing
// (counted in the step's insight).
std::string int64_code(py::object self, py::object option_section, py::args, py::kwargs) {
  std::string k = keyword_suffix(self, option_section);
  std::string c = column_code(self);
  py::object src = self.attr("source_dtype");
  bool has_na = tbm::truthy(self.attr("has_na"));
  if (is_bool(src) && !has_na) return D + "[" + c + "].astype(int" + k + ")";
  if (tbm::truthy(api("is_numeric_dtype")(src)) || is_datetime(src) || is_timedelta(src)) {
    return D + "[" + c + "].astype('" + (has_na ? "Int64" : "int64") + "'" + k + ")";
  }
  return "pd.to_numeric(" + D + "[" + c + "], errors='coerce'" + k + ").astype('Int64')";
}

// The texts that read as truth values, compared after trimming and lower-casing.
const std::pair<const char*, bool> kTruthTexts[] = {
    {"true", true}, {"false", false}, {"yes", true}, {"no", false},
    {"1", true},    {"0", false},     {"1.0", true}, {"0.0", false},
};

std::string truth_map_code() {
  std::string out = "{";
  for (const auto& t : kTruthTexts) {
    if (out.size() > 1) out += ", ";
    out += std::string("'") + t.first + "': " + (t.second ? "True" : "False");
  }
  return out + "}";
}

// Texts go through the table of truth texts ("False" must not become True); other
// columns with missing values cast to the nullable boolean type, so that a missing value
// stays missing instead of turning into True.
std::string bool_code(py::object self, py::object option_section, py::args args, py::kwargs kwargs) {
  std::string k = keyword_suffix(self, option_section);
  std::string c = column_code(self, args, kwargs);
  bool has_na = tbm::truthy(self.attr("has_na"));
  if (is_text_like(self.attr("source_dtype"))) {
    return D + "[" + c + "].astype('string').str.strip().str.lower().map(" + truth_map_code() + ").astype(" +
           (has_na ? "'boolean'" : "bool") + k + ")";
  }
  if (has_na) return D + "[" + c + "].astype('boolean'" + k + ")";
  return fill_template(type_attr(self, "default_code_template"), c, k);
}

// The separator passes its arguments on to its handler base (this module's, or that of the
// bulk conversion, whose separator takes this constructor).
void advanced_section_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of_namesake(kMod, "AdvancedSection", self).attr("__init__")(*args, **kwargs);
  py::dict kw;
  kw["html"] = "<b>This is a separator. Please select another data type</b>";
  self.attr("embeddable_kwargs") = kw;
}

// --- checks of the column's values ----------------------------------------------------------

[[noreturn]] void refuse(py::handle self, const std::string& statement, const std::string& request) {
  tbm::raise_tabloom_error("Column <b>" + label_html(self.attr("column")) + "</b> " + statement + "<br>" +
                           request);
}

std::string value_html(py::handle value) { return tbm::html_escape(tbm::to_str(value)); }

py::object as_python(py::object scalar) {
  if (py::hasattr(scalar, "item")) return scalar.attr("item")();
  return scalar;
}

// The column's present values as numbers: numeric columns as they are, others parsed the
// way pd.to_numeric parses them, leaving out what cannot be parsed.
py::object numeric_values(py::object series, py::object source_dtype) {
  py::object values = series;
  if (is_categorical(source_dtype) || !tbm::truthy(api("is_numeric_dtype")(source_dtype))) {
    values = tbm::import_attr("pandas", "to_numeric")(series.attr("astype")("object"), "errors"_a = "coerce");
  }
  return values.attr("dropna")();
}

bool skips_number_checks(py::handle dtype) { return is_bool(dtype) || is_datetime(dtype) || is_timedelta(dtype); }

// Numbers made of datetimes or durations would turn a missing value into the smallest
// 64-bit integer.
void check_missing_times(py::handle self) {
  py::object src = self.attr("source_dtype");
  if ((is_datetime(src) || is_timedelta(src)) && tbm::truthy(self.attr("has_na"))) {
    refuse(self, "holds missing dates or durations, which cannot be converted to numbers.",
           "Please fill or drop them first");
  }
}

void check_integer_values(py::handle self, py::object series, const std::string& dtype_name, bool missing_ok) {
  check_missing_times(self);
  py::object src = self.attr("source_dtype");
  if (skips_number_checks(src)) return;
  if (!missing_ok && tbm::truthy(self.attr("has_na"))) {
    refuse(self, "holds missing values, which the type " + dtype_name + " cannot hold.",
           "Please fill them first, or choose a signed integer type, which keeps them missing");
  }
  py::object values = numeric_values(series, src);
  if (py::len(values) == 0) return;
  py::object info = tbm::import_attr("numpy", "iinfo")(dtype_name);
  py::object lo = tbm::builtin("int")(info.attr("min"));
  py::object hi = tbm::builtin("int")(info.attr("max"));
  py::object smallest = as_python(values.attr("min")());
  py::object largest = as_python(values.attr("max")());
  py::object outside = py::none();
  if (smallest < lo) outside = smallest;
  else if (largest > hi) outside = largest;
  if (!outside.is_none()) {
    refuse(self,
           "holds values outside the range of " + dtype_name + " (" + tbm::to_str(lo) + " to " + tbm::to_str(hi) +
               "), such as " + value_html(outside) + ".",
           "Please choose a larger integer type");
  }
  if (tbm::truthy(api("is_float_dtype")(values.attr("dtype")))) {
    py::object fractions = values[values.attr("__mod__")(1).attr("__ne__")(0)];
    if (py::len(fractions) > 0) {
      refuse(self,
             "holds numbers with decimals, such as " + value_html(fractions.attr("iloc")[py::int_(0)]) +
                 ", which the type " + dtype_name + " would cut off.",
             "Please round them first (the search's 'New column formula' rounds a column with the formula "
             "<code>round(" + label_html(self.attr("column")) + ")</code>), or choose a float type");
    }
  }
}

void check_float_values(py::handle self, py::object series, const std::string& dtype_name) {
  py::object src = self.attr("source_dtype");
  if (skips_number_checks(src)) return;
  py::object values = numeric_values(series, src);
  if (py::len(values) == 0) return;
  py::object largest = tbm::builtin("float")(tbm::import_attr("numpy", "finfo")(dtype_name).attr("max"));
  py::object size = values.attr("abs")();
  py::object inf = tbm::builtin("float")("inf");
  py::object too_large = values[size.attr("__gt__")(largest).attr("__and__")(size.attr("__ne__")(inf))];
  if (py::len(too_large) > 0) {
    refuse(self,
           "holds values beyond the range of " + dtype_name + " (largest " + tbm::to_str(largest) + "), such as " +
               value_html(too_large.attr("iloc")[py::int_(0)]) + ", which would become infinite.",
           "Please choose a larger float type");
  }
}

// Truth values are what the table of truth texts reads, and of numbers 1 and 0: a cast would
// make every other number True (31.95 as much as 1), and pandas' nullable boolean type refuses
// them. The single and the bulk conversion both check here.
const char* const kTruthValuesRule = "Only true/false, yes/no and 1/0 (in any case) convert to Boolean";

void check_bool_numbers(py::handle self, py::object series) {
  py::object src = self.attr("source_dtype");
  if (is_bool(src) || !tbm::truthy(api("is_numeric_dtype")(src))) return;
  py::object values = series.attr("dropna")();
  py::list truth;
  truth.append(0);
  truth.append(1);
  py::object others = values[values.attr("isin")(truth).attr("__invert__")()];
  if (py::len(others) == 0) return;
  std::string shown;
  size_t n = 0;
  for (auto v : tbm::import_attr("pandas", "unique")(others.attr("to_numpy")())) {
    if (n++ == 3) break;
    if (!shown.empty()) shown += ", ";
    shown += value_html(v);
  }
  refuse(self, "holds numbers other than 1 and 0, such as " + shown + ".",
         std::string(kTruthValuesRule) + ". To tell the numbers that are not 0, please use 'New column formula' "
         "with the formula <code>" + label_html(self.attr("column")) + " != 0</code>");
}

void check_bool_values(py::handle self, py::object series) {
  check_bool_numbers(self, series);
  if (!is_text_like(self.attr("source_dtype"))) return;
  py::list known;
  for (const auto& t : kTruthTexts) known.append(t.first);
  py::object texts = series.attr("astype")("string").attr("str").attr("strip")().attr("str").attr("lower")();
  py::object unknown = texts.attr("notna")().attr("__and__")(texts.attr("isin")(known).attr("__invert__")());
  py::object mask = unknown.attr("to_numpy")("dtype"_a = tbm::builtin("bool"), "na_value"_a = false);
  py::object examples = series.attr("to_numpy")()[mask];
  if (py::len(examples) == 0) return;
  py::object distinct = tbm::import_attr("pandas", "unique")(examples);
  std::string shown;
  size_t n = 0;
  for (auto v : distinct) {
    if (n++ == 3) break;
    if (!shown.empty()) shown += ", ";
    shown += tbm::html_escape(tbm::string_to_code(v));
  }
  refuse(self, "holds values that are no truth values, such as " + shown + ".",
         std::string(kTruthValuesRule) + "; please replace the other values first");
}

// --- the catalogue ------------------------------------------------------------------------

struct Entry {
  const char* key;
  const char* name;
  const char* handler;
};

const Entry kCatalogue[] = {
    {"string", "String/Text", "ToString"},
    {"int64", "Integer", "ToInt64"},
    {"float64", "Float", "ToFloat64"},
    {"bool", "Boolean", "ToBool"},
    {"category", "Categorical/Factor", "ToCategory"},
    {"datetime64[ns]", "Datetime", "ToDatetime"},
    {"timedelta64[ns]", "Timedelta", "ToTimedelta"},
    {nullptr, "---- advanced options ----", "AdvancedSection"},
    {"object", "Object", "ToObject"},
    {"int32", "Integer (32-bit)", "ToInt32"},
    {"int16", "Integer (16-bit)", "ToInt16"},
    {"int8", "Integer (8-bit)", "ToInt8"},
    {"float32", "Float (32-bit)", "ToFloat32"},
    {"float16", "Float (16-bit)", "ToFloat16"},
    {"uint64", "Unsigned integer (64-bit)", "ToUnsignedInt64"},
    {"uint32", "Unsigned integer (32-bit)", "ToUnsignedInt32"},
    {"uint16", "Unsigned integer (16-bit)", "ToUnsignedInt16"},
    {"uint8", "Unsigned integer (8-bit)", "ToUnsignedInt8"},
};

const char* const kSeparator = "advanced section separator";

struct Preset {
  const char* cls;
  const char* target;
  const char* title;
};

const Preset kPresets[] = {
    {"ToIntegerTransformer", "int64", "To Integer"},
    {"ToInteger32Transformer", "int32", "To Integer (32-bit)"},
    {"ToInteger16Transformer", "int16", "To Integer (16-bit)"},
    {"ToInteger8Transformer", "int8", "To Integer (8-bit)"},
    {"ToUnsignedIntegerTransformer", "uint64", "To Unsigned Integer"},
    {"ToUnsignedInteger32Transformer", "uint32", "To Unsigned Integer (32-bit)"},
    {"ToUnsignedInteger16Transformer", "uint16", "To Unsigned Integer (16-bit)"},
    {"ToUnsignedInteger8Transformer", "uint8", "To Unsigned Integer (8-bit)"},
    {"ToFloatTransformer", "float64", "To Float"},
    {"ToFloat32Transformer", "float32", "To Float (32-bit)"},
    {"ToFloat16Transformer", "float16", "To Float (16-bit)"},
    {"ToBoolTransformer", "bool", "To Boolean"},
    {"ToCategoryTransformer", "category", "To Category"},
    {"ToStringTransformer", "string", "To Text/String"},
    {"ToObjectTransformer", "object", "To Object"},
    {"ToDatetimeTransformer", "datetime64[ns]", "To Datetime"},
    {"ToTimedeltaTransformer", "timedelta64[ns]", "To Timedelta"},
};

py::object catalogue_entry(py::handle key) { return module_attr("DTYPE_TRANSFORMATION")[key]; }
std::string type_name(py::handle key) { return catalogue_entry(key)["name"].cast<std::string>(); }

// --- the selector -----------------------------------------------------------------------------

bool series_has_na(py::object series) {
  return tbm::truthy(series.attr("isnull")().attr("to_numpy")().attr("any")());
}

// The target type a new selector starts with: its preset, else the choice of the selector it
// replaces (the catalogue is the same for every column), else the first type.
py::object first_target(py::handle target_dtype, py::handle previous) {
  if (tbm::truthy(target_dtype)) return py::reinterpret_borrow<py::object>(target_dtype);
  py::object dropdown = previous.is_none() ? py::none() : py::getattr(previous, "dropdown", py::none());
  return dropdown.is_none() ? py::none() : py::object(dropdown.attr("value"));
}

void selector_init(py::object self, py::object transformation, py::object df, py::object column,
                   py::object target_dtype, py::object focus_after_init, py::object previous) {
  tbm::super_of(kMod, "DtypeSelector", self).attr("__init__")();
  self.attr("transformation") = transformation;
  self.attr("df") = df;
  self.attr("column") = column;
  self.attr("target_dtype") = target_dtype;
  self.attr("choice_notice") = py::none();
  py::object series = df[column];
  self.attr("has_na") = module_attr("has_na")(series);
  self.attr("old_column_dtype") = series.attr("dtype");
  std::string old = tbm::to_str(self.attr("old_column_dtype"));
  if (!module_attr("DTYPE_TRANSFORMATION").contains(py::str(old))) {
    tbm::import_attr("tabloom.helper", "log_error")("missing feature", self, "unavailable column dtype: " + old);
  }
  self.attr("dropdown") = tbm::import_attr("tabloom.widgets", "Singleselect")(
      "options"_a = module_attr("DTYPE_CHOICES"), "value"_a = first_target(target_dtype, previous),
      "set_soft_value"_a = true, "focus_after_init"_a = focus_after_init, "width"_a = "md",
      "on_change"_a = tbm::bound(self, "_on_target_change"));
  self.attr("_update_options_section")("focus_after_init"_a = false);
  self.attr("_keep_choice_of")(previous);
}

// The fields of option sections that hold a choice of the user, and what the dialog calls them.
struct OptionField {
  const char* attr;
  const char* what;
};
const OptionField kOptionFields[] = {{"string_format_text", "format"}, {"unit_dropdown", "unit"}};

// What the selector converts, in the dialog's words: one column with its type, or the
// chosen columns (the bulk conversion's selector holds `columns`).
std::string choice_subject(py::handle self) {
  py::object column = py::getattr(self, "column", py::none());
  if (py::hasattr(self, "columns")) {
    py::list columns = tbm::builtin("list")(self.attr("columns"));
    if (py::len(columns) != 1) return "the chosen columns";
    column = columns[0];
  }
  return "column <b>" + label_html(column) + "</b> (" + tbm::html_escape(tbm::to_str(self.attr("old_column_dtype"))) +
         ")";
}

// The option values of the selector that this one replaces go to the same fields here. A
// value that no field here takes (a format where the columns now take a unit, a unit where
// they take none) is left out, and a notice under the target type says so.
void selector_keep_choice(py::object self, py::object previous) {
  if (previous.is_none()) return;
  py::object old_section = py::getattr(previous, "option_section", py::none());
  py::object section = py::getattr(self, "option_section", py::none());
  if (old_section.is_none() || section.is_none()) return;
  std::string dropped;
  for (const auto& f : kOptionFields) {
    py::object old_field = py::getattr(old_section, f.attr, py::none());
    if (old_field.is_none()) continue;
    py::object value = old_field.attr("value");
    if (value.is_none() || (is_text(value) && tbm::to_str(value).empty())) continue;
    py::object field = py::getattr(section, f.attr, py::none());
    if (!field.is_none()) {
      field.attr("value") = value;
      // (a unit that the new list lacks leaves the field as it was)
      if (py::object(field.attr("value")).equal(value)) continue;
    }
    py::object shown = py::hasattr(old_field, "label") ? py::object(old_field.attr("label")) : value;
    if (!dropped.empty()) dropped += "<br>";
    dropped += std::string("The ") + f.what + " <b>" + tbm::html_escape(tbm::to_str(shown)) +
               "</b> does not apply to " + choice_subject(self) + " and is left out.";
  }
  if (dropped.empty()) return;
  py::object notice = tbm::import_attr("tabloom.helper", "notification")(dropped, "type"_a = "info");
  self.attr("choice_notice") = notice;
  py::list children = tbm::builtin("list")(self.attr("children"));
  children.insert(1, notice);
  self.attr("children") = tbm::builtin("tuple")(children);
}

void selector_on_target_change(py::object self, py::object) {
  // the dropdown may report its first value while it is still being built
  if (!py::hasattr(self, "dropdown")) return;
  // a notice on the options of the previous columns answers no other target; it goes with
  // the section's other old parts
  self.attr("choice_notice") = py::none();
  self.attr("_update_options_section")("focus_after_init"_a = true);
}

void selector_update_options(py::object self, py::object focus_after_init) {
  py::object handler_class = catalogue_entry(self.attr("dropdown").attr("value"))["handler"];
  py::object handler = handler_class("column"_a = self.attr("column"), "source_dtype"_a = self.attr("old_column_dtype"),
                                     "has_na"_a = self.attr("has_na"));
  py::object section_class = handler.attr("get_options_embeddable")();
  py::dict kwargs;
  kwargs["transformation"] = self.attr("transformation");
  kwargs["focus_after_init"] = focus_after_init;
  for (auto item : py::dict(handler.attr("embeddable_kwargs"))) kwargs[item.first] = item.second;
  py::object section = section_class(**kwargs);

  py::object target = self.attr("target_dtype");
  py::object first = self.attr("dropdown");
  if (tbm::truthy(target)) first = tbm::ipywidget("HTML")("<b>" + type_name(target) + "</b>");

  py::tuple previous = self.attr("children");
  self.attr("dtype_change_handler") = handler;
  self.attr("option_section") = section;
  self.attr("children") = py::make_tuple(first, section);
  for (auto old : previous) {
    if (!old.is(self.attr("dropdown"))) tbm::close_widget_tree(old);
  }
}

std::string selector_description(py::object self) {
  return "<b>Change data type</b> of " + label_html(self.attr("column")) + " to " +
         type_name(self.attr("dropdown").attr("value"));
}

py::object selector_code(py::object self) {
  return self.attr("dtype_change_handler").attr("get_code")(self.attr("option_section"));
}

py::dict selector_metainfos(py::object self) {
  std::string old = tbm::to_str(self.attr("old_column_dtype"));
  std::string target = tbm::to_str(self.attr("dropdown").attr("value"));
  py::dict out;
  out[py::str("dtype_change_from_" + old)] = true;
  out[py::str("dtype_change_to_" + target)] = true;
  out["dtype_change_pair"] = old + " to " + target;
  return out;
}

// The dropdown of a preset selector is no child of the box; it is closed with the box. (The
// bulk conversion's selector closes the same way, by this method.)
void selector_close(py::object self) {
  for (const char* name : {"dropdown", "option_section", "choice_notice"}) {
    py::object part = py::getattr(self, name, py::none());
    if (!part.is_none()) tbm::close_widget_tree(part);
  }
  tbm::super_of_namesake(kMod, "DtypeSelector", self).attr("close")();
}

void selector_check(py::object self) {
  self.attr("dtype_change_handler").attr("check_values")(self.attr("df")[self.attr("column")]);
}

// --- the transformation ---------------------------------------------------------------------

py::object helper_attr(const char* name) { return tbm::import_attr("tabloom.helper", name); }

// Makes `label` the step's column and shows its text in the "New column name" input.
void use_column(py::object self, py::object label) {
  if (is_text(label)) {
    self.attr("set_column")(label);
  } else {
    self.attr("column") = label;
  }
  self.attr("new_column_name_input").attr("value") = tbm::to_str(label);
}

void caster_init(py::object self, py::args args, py::kwargs kwargs) {
  py::object column = kwargs.attr("pop")("column", py::none());
  tbm::super_of(kMod, "TypeCaster", self).attr("__init__")(*args, **kwargs);
  self.attr("column") = column;
  bool focus = true;
  try {
    focus = tbm::truthy(column);
  } catch (py::error_already_set&) {
    PyErr_Clear();
  }
  self.attr("old_dtype_output") = tbm::ipywidget("HTML")();
  self.attr("dtype_selector_wrapper") = tbm::ipywidget("VBox")();
  self.attr("_setup_column_header")();
  self.attr("_update_old_dtype_output")();
  self.attr("_update_dtype_selector")("focus_after_init"_a = focus);
}

void caster_update_selector(py::object self, py::object focus_after_init) {
  py::object previous = py::getattr(self, "dtype_selector", py::none());
  py::object selector = module_attr("DtypeSelector")(self, self.attr("get_df")(), self.attr("column"),
                                                     "target_dtype"_a = type_attr(self, "target_dtype"),
                                                     "focus_after_init"_a = focus_after_init,
                                                     "previous"_a = previous);
  self.attr("dtype_selector") = selector;
  self.attr("dtype_selector_wrapper").attr("children") = py::make_tuple(selector);
  if (!previous.is_none() && !previous.is(selector)) tbm::close_widget_tree(previous);
}

py::object target_column(py::handle self);  // below, with the code

// Before the step: the column's type. After it ran (and while the dialog shows the column it
// converted), the type the column has now, and the one it had.
void caster_update_old_dtype(py::object self) {
  py::object dtype = self.attr("get_df")()[self.attr("column")].attr("dtype");
  std::string old_text = tbm::html_escape(tbm::to_str(dtype));
  py::object result = py::getattr(self, "result", py::none());
  py::object converted = py::getattr(self, "_converted_column", py::none());
  if (!result.is_none() && !converted.is_none() && converted.equal(target_column(self))) {
    py::object result_df = result["result_df"];
    if (tbm::truthy(result_df.attr("columns").attr("__contains__")(converted))) {
      py::object now = result_df[converted].attr("dtype");
      self.attr("old_dtype_output").attr("value") = "New data type: <b>" + tbm::html_escape(tbm::to_str(now)) +
                                                    "</b> (was " + old_text + ")";
      return;
    }
  }
  self.attr("old_dtype_output").attr("value") = "Old data type: <b>" + old_text + "</b>";
}

void caster_update_column(py::object self, py::object column_selector) {
  py::object value = column_selector.attr("value");
  if (value.is_none()) return;
  // a name the user typed stays; the name that only showed the previous column follows the choice
  py::object typed = self.attr("new_column_name_input").attr("value");
  bool kept = tbm::to_str(typed) != tbm::to_str(self.attr("column"));
  use_column(self, value);
  if (kept) self.attr("new_column_name_input").attr("value") = typed;
  self.attr("_update_old_dtype_output")();
  self.attr("_update_dtype_selector")();
}

void caster_setup_header(py::object self) {
  py::object html = tbm::ipywidget("HTML");
  py::object vbox = tbm::ipywidget("VBox");
  py::object column = self.attr("column");
  if (column.is_none()) {
    py::list labels = tbm::builtin("list")(self.attr("get_df")().attr("columns"));
    if (labels.empty()) {
      tbm::raise_tabloom_error("This dataframe has no columns.<br>Please add a column before changing data types");
    }
    use_column(self, labels[0]);
    // (text, label) pairs: a label that is itself a tuple stays one option
    py::list options;
    for (auto label : labels) options.append(py::make_tuple(tbm::to_str(label), label));
    self.attr("column_selector") = tbm::import_attr("tabloom.widgets", "Singleselect")(
        "options"_a = options, "focus_after_init"_a = true, "set_soft_value"_a = true,
        "placeholder"_a = "Choose column", "width"_a = "lg", "on_change"_a = tbm::bound(self, "_update_column"));
    self.attr("column_header") = vbox(py::make_tuple(html("Change data type of column"),
                                                     self.attr("column_selector"), html("to")));
  } else {
    self.attr("new_column_name_input").attr("value") = tbm::to_str(column);
    self.attr("column_header") =
        vbox(py::make_tuple(self.attr("old_dtype_output"), html("Change '" + label_html(column) + "' to")));
  }
}

void caster_render(py::object self) {
  self.attr("set_title")(type_attr(self, "modal_title"));
  self.attr("set_content")(
      helper_attr("notification")("Want to change data types of multiple columns at once? Please use the "
                                  "<b>Bulk change data types</b> transformation.",
                                  "type"_a = "info"),
      helper_attr("VSpace")("md"), self.attr("column_header"), self.attr("dtype_selector_wrapper"),
      self.attr("column_retitle_group"));
}

bool separator_chosen(py::handle self) {
  py::object value = self.attr("dtype_selector").attr("dropdown").attr("value");
  return value.equal(py::str(kSeparator));
}

bool caster_is_valid(py::object self) {
  if (separator_chosen(self)) {
    tbm::raise_tabloom_error(
        "The entry <b>---- advanced options ----</b> only separates the common data types from the advanced "
        "ones.<br>Please select a data type");
  }
  self.attr("dtype_selector").attr("check_conversion")();
  return true;
}

// The column that receives the converted values: the column itself while the "New column
// name" input still shows its label (so a label that is no text, such as 5, is converted
// in place), else the typed name.
py::object target_column(py::handle self) {
  py::object name = self.attr("new_column_name_input").attr("value");
  py::object column = self.attr("column");
  if (tbm::to_str(name) == tbm::to_str(column)) return column;
  return name;
}

// The converted column goes to the target column; the column itself is its source.
py::list caster_written_columns(py::object self) {
  py::list out;
  py::object column = self.attr("column");
  if (!column.is_none()) out.append(py::make_tuple(target_column(self), column));
  return out;
}

std::string caster_code(py::object self) {
  return D + "[" + tbm::string_to_code(target_column(self)) +
         "] = " + self.attr("dtype_selector").attr("get_code")().cast<std::string>();
}

// A conversion to a narrower float loses numbers beyond its range: a present number that is
// not 0 became 0 (too small) or a finite one became infinite (too large). The words, "" when
// none was lost.
std::string narrowing_note(py::handle self, py::handle before, py::handle after) {
  std::string target = tbm::to_str(after.attr("dtype"));
  if (target != "float16" && target != "float32") return "";
  if (!tbm::truthy(tbm::import_attr("pandas.api.types", "is_numeric_dtype")(before))) return "";
  py::module_ np = tbm::import_module("numpy");
  py::object old_values = before.attr("to_numpy")("dtype"_a = "float64", "na_value"_a = np.attr("nan"));
  py::object new_values = after.attr("to_numpy")("dtype"_a = "float64", "na_value"_a = np.attr("nan"));
  py::object finite = np.attr("isfinite")(old_values);
  py::object zeroed = finite.attr("__and__")(old_values.attr("__ne__")(0)).attr("__and__")(new_values.attr("__eq__")(0));
  py::object infinite = finite.attr("__and__")(np.attr("isinf")(new_values));
  size_t small = zeroed.attr("sum")().cast<size_t>();
  size_t large = infinite.attr("sum")().cast<size_t>();
  if (small + large == 0) return "";
  std::vector<std::string> parts;
  if (small > 0) {
    parts.push_back(tbm::thousands(py::int_(small)) + " too small, such as <b>" +
                    tbm::to_str(tbm::escaped(old_values[zeroed.attr("argmax")()])) + "</b>, became 0");
  }
  if (large > 0) {
    parts.push_back(tbm::thousands(py::int_(large)) + " too large, such as <b>" +
                    tbm::to_str(tbm::escaped(old_values[infinite.attr("argmax")()])) + "</b>, became infinite");
  }
  std::string text = tbm::thousands(py::int_(small + large)) + " number" + (small + large == 1 ? "" : "s") +
                     " of column <b>" + label_html(self.attr("column")) + "</b> lost " +
                     (small + large == 1 ? "its value" : "their values") + " in " + target + ": " + parts[0];
  if (parts.size() > 1) text += " and " + parts[1];
  return text + ".<br>Please choose a wider float type (To Float) to keep them";
}

// After the step: how many present values the conversion could not read and made missing.
py::object caster_insight(py::object self) {
  py::object base = tbm::super_of(kMod, "TypeCaster", self).attr("get_transformation_insight")();
  // the dialog stays open after the step: it tells the column's type now
  self.attr("_converted_column") = target_column(self);
  self.attr("_update_old_dtype_output")();
  size_t lost = 0;
  py::object example;
  try {
    py::object result = self.attr("result");
    if (result.is_none()) return base;
    py::object result_df = result["result_df"];
    py::object before = self.attr("get_df")()[self.attr("column")];
    py::object after = result_df[target_column(self)];
    if (py::len(before) != py::len(after)) return base;
    std::string narrowed = narrowing_note(self, before, after);
    if (!narrowed.empty()) return helper_attr("notification")(narrowed, "type"_a = "warning");
    py::object present = before.attr("notna")().attr("to_numpy")();
    py::object missing = after.attr("isna")().attr("to_numpy")();
    py::object lost_mask = present.attr("__and__")(missing);
    lost = lost_mask.attr("sum")().cast<size_t>();
    if (lost > 0) example = before.attr("to_numpy")()[lost_mask.attr("argmax")()];
  } catch (py::error_already_set&) {
    PyErr_Clear();
    return base;
  }
  if (lost == 0) return base;
  std::string name = type_name(self.attr("dtype_selector").attr("dropdown").attr("value"));
  std::string count = tbm::thousands(py::int_(lost));
  std::string text = lost == 1 ? "1 value of column <b>" + label_html(self.attr("column")) +
                                     "</b> could not be converted to " + name + " and is now missing."
                               : count + " values of column <b>" + label_html(self.attr("column")) +
                                     "</b> could not be converted to " + name + " and are now missing.";
  text += std::string(lost == 1 ? " The value was <b>" : " One of them was <b>") +
          tbm::to_str(tbm::escaped(example)) + "</b>.";
  return helper_attr("notification")(text, "type"_a = "warning");
}

const char* const kCasterDoc =
    "Change the data type of a single column.\n\n"
    ":param target_dtype: class attribute that allows presetting the data type to cast the column to.";

}  // namespace

PYBIND11_MODULE(type_caster, m) {
  m.doc() = "Change the data type of one column: handlers, option widgets, catalogue, selector, transformation.";
  py::object vbox = tbm::ipywidget("VBox");

  m.attr("DATETIME_FORMAT_HELP_TEXT") = kHelpText;
  m.attr("ADVANCED_SECTION_SEPARATOR") = kSeparator;

  // option widgets
  tbm::PyClass("NoOptionsEmbeddable", {vbox})
      .doc("Options of a target type that has none.")
      .def("__init__", &no_options_init)
      .def("get_kwargs", [](py::object) { return py::dict(); }, kKwargsDoc)
      .build(m);
  tbm::PyClass("HTMLEmbeddable", {vbox})
      .doc("Shows a fixed HTML message in place of options.")
      .def("__init__", &html_embeddable_init, py::arg("html") = "")
      .def("get_kwargs", &html_embeddable_kwargs, kKwargsDoc)
      .build(m);
  tbm::PyClass("DatetimeOptionsEmbeddable", {vbox})
      .doc("An optional format string of a conversion to datetime.")
      .def("__init__", &datetime_options_init, py::arg("focus_after_init") = false,
           py::arg("transformation") = py::none())
      .def("get_kwargs", &datetime_kwargs, kKwargsDoc)
      .build(m);
  tbm::PyClass("TimedeltaOptionsEmbeddable", {vbox})
      .doc("The unit of the numbers of a conversion to durations.")
      .def("__init__", &timedelta_options_init, py::arg("focus_after_init") = false,
           py::arg("transformation") = py::none())
      .def("get_kwargs", &timedelta_kwargs, kKwargsDoc)
      .build(m);
  tbm::PyClass("DatetimeUnitOptionsEmbeddable", {vbox})
      .doc("The unit of the numbers of a conversion to datetime.")
      .def("__init__", &datetime_unit_options_init, py::arg("focus_after_init") = false,
           py::arg("transformation") = py::none())
      .def("get_kwargs", &timedelta_kwargs, kKwargsDoc)
      .build(m);
  tbm::PyClass("DatetimeToStringOptionsEmbeddable", {m.attr("DatetimeOptionsEmbeddable")})
      .doc("An optional format string of a conversion from datetime to text.")
      .def("get_kwargs", [](py::object self) { return format_kwargs(self, "date_format"); }, kKwargsDoc)
      .build(m);

  // handlers
  const char* check_doc =
      "Raises TabloomError when converting these values would change them silently. CAN BE OVERRIDEN";
  tbm::PyClass("DefaultHandler", {tbm::builtin("object")})
      .doc("Writes the conversion expression of one column from the class's code template.")
      .attr("default_code_template", py::str("TO BE OVERRIDEN"))
      .def("__init__", &handler_init, py::arg("column"), py::arg("source_dtype"), py::arg("has_na"))
      .def("kwargs_to_string", &kwargs_to_string, py::arg("kwargs"))
      .def("_column_code", [](py::object self, py::args, py::kwargs) { return column_code(self); })
      .def("get_options_embeddable", &no_options_class)
      .def("get_code", &default_get_code, py::arg("option_section"))
      .def("check_values", [](py::object, py::object) {}, py::arg("series"), check_doc)
      .build(m);
  py::object base = m.attr("DefaultHandler");

  tbm::PyClass("ToString", {base})
      .def("get_options_embeddable", &to_string_options)
      .def("get_code", &to_string_code, py::arg("option_section"))
      .def("_get_datetime_code", &to_string_datetime_code, py::arg("date_format"))
      .build(m);
  tbm::PyClass("ToNullableInt", {base})
      .attr("bit_size", py::str("TO BE OVERRIDDEN"))
      .def("get_code", &nullable_int_code, py::arg("option_section"))
      .def(
          "check_values",
          [](py::object self, py::object series) {
            check_integer_values(self, series, "int" + tbm::to_str(type_attr(self, "bit_size")), true);
          },
          py::arg("series"))
      .build(m);
  tbm::PyClass("ToInt64", {base})
      .def("get_code", &int64_code, py::arg("option_section"))
      .def(
          "check_values", [](py::object self, py::object series) { check_integer_values(self, series, "int64", true); },
          py::arg("series"))
      .build(m);
  for (int bits : {32, 16, 8}) {
    tbm::PyClass("ToInt" + std::to_string(bits), {m.attr("ToNullableInt")}).attr("bit_size", py::int_(bits)).build(m);
  }
  for (int bits : {64, 32, 16, 8}) {
    std::string type = "uint" + std::to_string(bits);
    tbm::PyClass("ToUnsignedInt" + std::to_string(bits), {base})
        .attr("default_code_template", py::str(D + "[%s].astype('" + type + "'%s)"))
        .def(
            "check_values",
            [type](py::object self, py::object series) { check_integer_values(self, series, type, false); },
            py::arg("series"))
        .build(m);
  }
  tbm::PyClass("ToFloat64", {base})
      .attr("default_code_template", py::str("pd.to_numeric(" + D + "[%s], errors='coerce'%s).astype('float64')"))
      .def(
          "check_values", [](py::object self, py::object) { check_missing_times(self); }, py::arg("series"))
      .build(m);
  for (const char* type : {"float32", "float16"}) {
    std::string t = type;
    tbm::PyClass(std::string("ToFloat") + (t == "float32" ? "32" : "16"), {base})
        .attr("default_code_template", py::str(D + "[%s].astype('" + t + "'%s)"))
        .def(
            "check_values", [t](py::object self, py::object series) { check_float_values(self, series, t); },
            py::arg("series"))
        .build(m);
  }
  tbm::PyClass("ToBool", {base})
      .attr("default_code_template", py::str(D + "[%s].astype(bool%s)"))
      .def("get_code", &bool_code, py::arg("option_section"))
      .def(
          "check_values", [](py::object self, py::object series) { check_bool_values(self, series); },
          py::arg("series"))
      .build(m);
  tbm::PyClass("ToCategory", {base}).attr("default_code_template", py::str(D + "[%s].astype('category'%s)")).build(m);
  tbm::PyClass("ToObject", {base}).attr("default_code_template", py::str(D + "[%s].astype('object'%s)")).build(m);
  tbm::PyClass("ToDatetime", {base})
      .attr("default_code_template", py::str("pd.to_datetime(" + D + "[%s], errors='coerce'%s)"))
      .def("get_code", &datetime_code, py::arg("option_section"))
      .def("get_options_embeddable",
           [](py::object self) {
             return module_attr(counts_numbers(self) ? "DatetimeUnitOptionsEmbeddable" : "DatetimeOptionsEmbeddable");
           })
      .build(m);
  tbm::PyClass("ToTimedelta", {base})
      .attr("default_code_template", py::str("pd.to_timedelta(" + D + "[%s]%s)"))
      .def("get_options_embeddable",
           [](py::object self) {
             return module_attr(counts_numbers(self) ? "TimedeltaOptionsEmbeddable" : "NoOptionsEmbeddable");
           })
      .build(m);
  tbm::PyClass("AdvancedSection", {base})
      .doc("The separator between the common and the advanced target types; it writes no code.")
      .def("__init__", &advanced_section_init)
      .def("get_options_embeddable", [](py::object) { return module_attr("HTMLEmbeddable"); })
      .build(m);

  // catalogue
  py::dict catalogue;
  py::list choices;
  for (const auto& e : kCatalogue) {
    py::str key(e.key ? e.key : kSeparator);
    py::dict entry;
    entry["name"] = e.name;
    entry["handler"] = m.attr(e.handler);
    catalogue[key] = entry;
    choices.append(py::make_tuple(e.name, key));
  }
  m.attr("DTYPE_TRANSFORMATION") = catalogue;
  m.attr("DTYPE_CHOICES") = choices;

  // selector
  m.def("has_na", [](py::object series) { return series_has_na(series); }, py::arg("series"),
        "True when the series holds at least one missing value.");
  tbm::PyClass("DtypeSelector", {vbox})
      .doc("The target type of one column with the options of that type.")
      .def("__init__", &selector_init, py::arg("transformation"), py::arg("df"), py::arg("column"),
           py::arg("target_dtype"), py::arg("focus_after_init") = true, py::arg("previous") = py::none())
      .def("_on_target_change", &selector_on_target_change, py::arg("widget"))
      .def("_keep_choice_of", &selector_keep_choice, py::arg("previous"),
           "Takes the target type's options of the selector that this one replaces, where they apply.")
      .def("_update_options_section", &selector_update_options, py::arg("focus_after_init") = py::none())
      .def("get_description", &selector_description)
      .def("get_code", &selector_code)
      .def("get_metainfos", &selector_metainfos)
      .def("close", &selector_close)
      .def("check_conversion", &selector_check,
           "Raises TabloomError when the chosen conversion would change values of the column silently.")
      .build(m);

  // transformation and presets
  tbm::PyClass("TypeCaster", {tbm::import_attr("tabloom.helper", "Transformation")})
      .doc(kCasterDoc)
      .attr("target_dtype", py::none())
      .attr("modal_title", py::str("Change data type"))
      .def("__init__", &caster_init)
      .def("_update_dtype_selector", &caster_update_selector, py::arg("focus_after_init") = true)
      .def("_update_old_dtype_output", &caster_update_old_dtype)
      .def("_setup_column_header", &caster_setup_header)
      .def("_update_column", &caster_update_column, py::arg("column_selector"))
      .def("render", &caster_render)
      .def("is_valid_transformation", &caster_is_valid)
      .def("get_description", [](py::object self) { return self.attr("dtype_selector").attr("get_description")(); })
      .def("get_code", &caster_code)
      .def("get_written_columns", &caster_written_columns)
      .def("get_metainfos", [](py::object self) { return self.attr("dtype_selector").attr("get_metainfos")(); })
      .def("get_transformation_insight", &caster_insight)
      .def(
          "test_set_column_name",
          [](py::object self, py::object name) { self.attr("column_selector").attr("value") = name; },
          py::arg("column_name"))
      .def(
          "test_set_target_dtype",
          [](py::object self, py::object target) {
            self.attr("dtype_selector").attr("dropdown").attr("value") = target;
          },
          py::arg("target_dtype"))
      .def(
          "test_set_string_format",
          [](py::object self, py::object fmt) {
            self.attr("dtype_selector").attr("option_section").attr("string_format_text").attr("value") = fmt;
          },
          py::arg("string_format"))
      .build(m);
  for (const auto& p : kPresets) {
    tbm::PyClass(p.cls, {m.attr("TypeCaster")})
        .doc(std::string("Change the data type of a single column to ") + p.target + ".")
        .attr("target_dtype", py::str(p.target))
        .attr("modal_title", py::str(p.title))
        .build(m);
  }
}
