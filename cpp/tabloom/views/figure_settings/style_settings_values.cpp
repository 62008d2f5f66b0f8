// What the style settings share: validity tests, field keywords, literals of their maps and
// lists, and the matching of typed texts to the values of a column.
#include "style_settings_parts.h"

namespace tbm {
namespace figure_settings {
namespace style {

namespace {

bool not_empty(py::object text) { return tbm::truthy(text); }
bool anything(py::object) { return true; }

// The position of the first true entry of a boolean array, or -1.
long first_true(py::handle mask) {
  py::object hits = tbm::import_attr("numpy", "flatnonzero")(mask);
  if (py::len(hits) == 0) return -1;
  return hits[py::int_(0)].cast<long>();
}

}  // namespace

py::object text_is_not_empty() { return py::cpp_function(&not_empty, py::arg("text")); }
py::object always_valid() { return py::cpp_function(&anything, py::arg("value")); }

bool is_always_valid(py::object) { return true; }

// A new dict is built on every call, so a caller can override or add keywords for one field
// without touching another.
py::dict text_field_kwargs(py::handle self, const char* placeholder) {
  py::dict kw;
  kw["value"] = "";
  kw["placeholder"] = placeholder;
  kw["width"] = "lg";
  kw["on_submit"] = update_callback(self);
  return kw;
}

// The flags are set and not cleared here, so one object can gather the needs of many literals. A
// literal such as pd.Timestamp(...) sets pandas.
void LiteralImports::note(const std::string& literal) {
  if (literal.find("pd.") != std::string::npos) pandas = true;
  if (literal.find("np.") != std::string::npos) numpy = true;
}

namespace {
// A null imports pointer means that the caller doesn't need to know the modules; the literal comes
// out the same.
std::string noted_literal(py::handle value, LiteralImports* imports) {
  std::string text = code_literal(value);
  // a text's literal is quoted, so only a literal of another kind can name a module
  if (imports != nullptr && !PyUnicode_Check(value.ptr())) imports->note(text);
  return text;
}
}  // namespace

// Keys are noted as well as values, since either may need an import. An empty mapping gives {}.
// The argument must really be a dict, because the borrow below doesn't check it.
std::string dict_code(py::handle mapping, LiteralImports* imports) {
  std::string out = "{";
  bool first = true;
  for (auto item : py::reinterpret_borrow<py::dict>(mapping)) {
    if (!first) out += ", ";
    first = false;
    out += noted_literal(item.first, imports) + ": " + noted_literal(item.second, imports);
  }
  return out + "}";
}

std::string list_code(py::handle values, LiteralImports* imports) {
  std::string out = "[";
  bool first = true;
  for (auto value : values) {
    if (!first) out += ", ";
    first = false;
    out += noted_literal(value, imports);
  }
  return out + "]";
}

// An import line is added for a flagged module alone, so imports must have been through the
// literals of keyword_text before this call.
py::object keyword_code(const std::string& keyword_text, const LiteralImports& imports) {
  py::list kwargs, lines;
  kwargs.append(py::str(keyword_text));
  if (imports.pandas) lines.append(py::str("import pandas as pd"));
  if (imports.numpy) lines.append(py::str("import numpy as np"));
  return global("Code")("kwargs"_a = kwargs, "imports"_a = lines);
}

namespace {

// The type that the colour scale type setting casts the column to before plotting ("string"
// for a discrete scale, "float" for a continuous one), or None.
py::object plotted_type(py::handle self, py::handle column) {
  py::object builder = self.attr("figure_builder");
  py::module_ module = tbm::import_module(kModule);
  if (!py::hasattr(module, "ColorScaleType")) return py::none();
  py::object cls = module.attr("ColorScaleType");
  if (!tbm::truthy(builder.attr("has_similar_and_valid_config")(cls))) return py::none();
  py::object color = column_of_setting(self, "Color");
  // The cast concerns just the column chosen for Color; a column used elsewhere keeps its own
  // type.
  if (color.is_none() || !color.equal(column)) return py::none();
  py::object scale = builder.attr("maybe_get_similar_config")(cls).attr("get_color_scale_type")();
  return py::str(scale.equal(global("DISCRETE_COLOR_SCALE")) ? "string" : "float");
}

}  // namespace

// On each early return series_ stays None. match() then hands typed texts back unchanged and
// records none as unmatched, so a missing column gives no false warning.
ColumnValues::ColumnValues(py::handle self, py::handle column)
    : column_(py::reinterpret_borrow<py::object>(column)), series_(py::none()) {
  if (column.is_none() || self.attr("figure_builder").is_none()) return;
  py::object df = current_df(self);
  if (!df.attr("columns").contains(column)) return;
  py::object series = df[column];
  // a label that several columns share gives a frame: no single column to match against
  if (!tbm::isinstance_of(series, "pandas", "Series")) return;
  // Matching has to see the values as plotted: with the discrete type a column of 1 and 2 is
  // compared as "1" and "2", and match() returns text instead of numbers.
  py::object cast = plotted_type(self, column);
  if (!cast.is_none()) {
    try {
      series = series.attr("astype")(cast);
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_Exception)) throw;  // the figure code fails on it too and says why
    }
  }
  series_ = series;
}

// pandas counts booleans as numeric, hence the second test.
bool ColumnValues::holds_numbers() const {
  if (series_.is_none()) return false;
  return pandas_test("is_numeric_dtype", series_) && !pandas_test("is_bool_dtype", series_);
}

// Runs once, on the first match, and needs a series_ that isn't None. index_ and texts_ share
// their positions, so a hit in the texts gives the value itself. Missing values are dropped and
// can't be matched.
void ColumnValues::load() {
  if (loaded_) return;
  loaded_ = true;
  index_ = tbm::import_attr("pandas", "Index")(series_.attr("dropna")().attr("unique")());
  texts_ = index_.attr("astype")(tbm::builtin("str"));
}

// Tries the exact text first, then a number, then a time, and returns the column's own value. In a
// float column "1" misses the text "1.0", but the integer 1 equals 1.0, so 1.0 is returned. A text
// without a match comes back as typed.
py::object ColumnValues::match(py::handle text) {
  py::object typed = py::reinterpret_borrow<py::object>(text);
  if (series_.is_none()) return typed;
  load();
  long at = first_true(texts_.attr("__eq__")(typed));
  // Without the boolean test a typed 1 would match True.
  if (at < 0 && pandas_test("is_numeric_dtype", index_) && !pandas_test("is_bool_dtype", index_)) {
    // The integer comes first because a float would round large values: 9007199254740993 would
    // turn into 9007199254740992.
    py::object number = converted_or_none("int", typed);
    if (number.is_none()) number = converted_or_none("float", typed);
    if (!number.is_none()) at = first_true(index_.attr("__eq__")(number));
  }
  if (at < 0 && pandas_test("is_datetime64_any_dtype", index_)) {
    try {
      py::object stamp = tbm::import_attr("pandas", "Timestamp")(typed);
      if (!stamp.is_none()) at = first_true(index_.attr("__eq__")(stamp));
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_Exception)) throw;  // not a time, or not comparable with the column's
    }
  }
  if (at < 0) {
    // A text that is typed twice is listed once in the notice.
    if (!unmatched_.contains(typed)) unmatched_.append(typed);
    return typed;
  }
  return index_[py::int_(at)];
}

py::dict keys_matched_to_column(py::handle self, py::handle typed, py::handle column,
                                const char* column_setting_name, bool numbers_note) {
  ColumnValues values(self, column);
  py::dict matched;
  // Two typed keys can meet in one value: in a float column "1" and "1.0" both become 1.0, and the
  // later entry wins.
  for (auto item : py::reinterpret_borrow<py::dict>(typed)) matched[values.match(item.first)] = item.second;
  std::string notice;
  if (column.is_none()) {
    if (py::len(typed) > 0) {
      notice = std::string("These keys are values of the column of <b>") + column_setting_name +
               "</b>: add that property and choose a column";
    }
  } else {
    if (py::len(values.unmatched()) > 0) notice = unmatched_html("keys", values);
    if (numbers_note && values.holds_numbers()) {
      if (!notice.empty()) notice += "<br>";
      notice += "The column <b>" + tbm::to_str(tbm::escaped(column)) +
                "</b> holds numbers, which plotly colours on a continuous scale: add the property <b>Color: "
                "scale type</b> with the type discrete to use this map";
    }
  }
  // Called with an empty notice too, which removes the warning of an earlier input.
  show_notice(self.attr("notice_outlet"), notice);
  return matched;
}

void show_notice(py::handle box, const std::string& html) {
  py::list children;
  if (!html.empty()) children.append(global("notification")(html, "type"_a = "warning"));
  tbm::replace_children(box, children);
}

// repr puts quotes around each text, so blanks at its ends show; escaping follows because the
// result is inserted as HTML. Callers check first that something is unmatched.
std::string unmatched_html(const char* what, const ColumnValues& values) {
  std::string texts;
  for (auto text : values.unmatched()) {
    if (!texts.empty()) texts += ", ";
    texts += tbm::to_str(tbm::escaped(py::repr(text)));
  }
  return std::string("These ") + what + " fit no value of the column <b>" +
         tbm::to_str(tbm::escaped(values.column())) + "</b>: " + texts;
}

}  // namespace style
}  // namespace figure_settings
}  // namespace tbm
