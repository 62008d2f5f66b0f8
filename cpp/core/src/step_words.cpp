// What pandas and numpy raise or warn about on ordinary input, said in words.
//
// A family is recognised by the exception's type and the operation its message names, read
// in the words that pandas 2.2 and 3 share; the column is the one of the step's columns that
// the family concerns (a mixed object column for an ordering, a category column for a new
// category, ...), found in the step's input frame.
#include "tbm/step_words.h"

#include "tbm/code_text.h"
#include "tbm/errors.h"
#include "tbm/imports.h"
#include "tbm/objects.h"

#include <functional>
#include <set>
#include <vector>

namespace tbm {
namespace {

// Case-sensitive search for a literal piece of text. The families test fixed fragments of a
// message with it and turn to a regular expression where they need a part of the message back.
bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The first group of the regular expression's first match in the text, "" without one.
std::string found(const std::string& text, const char* pattern) {
  // The pattern is in Python's regular expression syntax and may match anywhere in the text unless
  // it is anchored. A group that matches nothing also gives "", so callers cannot tell an empty
  // capture from no match.
  py::object match = import_attr("re", "search")(pattern, text);
  if (match.is_none()) return "";
  return to_str(match.attr("group")(1));
}

bool is_a(py::handle value, const char* module, const char* attr) { return isinstance_of(value, module, attr); }

// The check is the name of a function in pandas.api.types, looked up at run time, so a misspelt
// name shows up as a Python error when the line runs and not when it compiles.
bool type_check(const char* check, py::handle series) {
  return truthy(import_attr("pandas.api.types", check)(series));
}

// ---- the step's columns --------------------------------------------------------------

struct Step {
  // The step's own object. It is kept beside the frame because the frame's variable name and the
  // formula are read from it later.
  py::object viewable;
  py::object df;       // the input frame, None when the viewable has none
  py::list columns;    // the labels its code used, in the order of the code
  // Filled in by exception_words alone. A Step made for a warning or for the general message
  // leaves it empty.
  std::string cause;   // the text of the exception that the failure arose from, "" without one
};

// Gathers what the families need and tolerates a step that cannot supply it: a failing get_df
// leaves None and a failing get_used_columns leaves an empty list, so explaining one error does
// not raise another.
Step step_of(py::handle viewable) {
  Step step{py::reinterpret_borrow<py::object>(viewable), py::none(), py::list()};
  try {
    step.df = step.viewable.attr("get_df")();
    // Anything that is not a DataFrame counts as no frame, so later code has to test for None
    // alone before it indexes by column.
    if (!isinstance_of(step.df, "pandas", "DataFrame")) step.df = py::none();
  } catch (py::error_already_set& e) {
    // KeyboardInterrupt and SystemExit do not derive from Exception, so they pass through here and
    // in the similar handlers below; ordinary errors are swallowed.
    if (!e.matches(PyExc_Exception)) throw;
    step.df = py::none();
  }
  try {
    if (py::hasattr(step.viewable, "get_used_columns")) {
      step.columns = builtin("list")(step.viewable.attr("get_used_columns")());
    }
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    step.columns = py::list();
  }
  return step;
}

// The column under the label: the first of several columns of that name.
py::object column_of(const Step& step, py::handle label) {
  py::object column = step.df[label];
  if (isinstance_of(column, "pandas", "DataFrame")) {
    // This is iloc[:, 0] spelled through the C API. When two columns share a name, df[label] gives
    // a DataFrame, which has no single dtype to describe, so the first of them stands for the
    // label.
    column = column.attr("iloc").attr("__getitem__")(py::make_tuple(builtin("slice")(py::none()), 0));
  }
  return column;
}

// The kinds of values an object column holds, in words, in the order first met.
std::vector<std::string> value_kinds(py::handle column) {
  // Missing values are dropped first, then at most 2000 values are looked at, which bounds the
  // cost on a long column. A kind that first occurs after those is not reported. For example, 1,
  // None, "a", 2 gives "numbers" and "text".
  std::vector<std::string> kinds;
  py::object values = column.attr("dropna")().attr("head")(2000);
  for (auto value : values) {
    std::string kind;
    // Truth values must be tested before numbers, because Python's bool is a subclass of int and
    // would pass the Number test below.
    if (PyBool_Check(value.ptr()) || is_a(value, "numpy", "bool_")) {
      kind = "truth values";
    } else if (is_a(value, "datetime", "timedelta") || is_a(value, "numpy", "timedelta64")) {
      // Durations are tested before numbers as well: numpy's timedelta64 is a signed integer type
      // and so counts as a Number. A pandas Timedelta is caught here through its base class
      // datetime.timedelta.
      kind = "durations";
    } else if (is_a(value, "datetime", "date") || is_a(value, "numpy", "datetime64")) {
      // datetime.datetime derives from datetime.date and the pandas Timestamp derives from
      // datetime, so the one date test covers all three.
      kind = "dates";
    } else if (PyUnicode_Check(value.ptr())) {
      kind = "text";
    } else if (is_a(value, "numbers", "Number")) {
      kind = "numbers";
    } else {
      kind = "other values";
    }
    bool known = false;
    // The list can hold six kinds at most, so a linear search is enough, and it keeps the order in
    // which the kinds were met.
    for (const auto& k : kinds) known = known || k == kind;
    if (!known) kinds.push_back(kind);
  }
  return kinds;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    // The separator goes before every part but the first, and the last part gets "and": three
    // parts give "a, b and c", two give "a and b", one stands alone and none gives "".
    if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
    out += parts[i];
  }
  return out;
}

// What a column holds, in words, with its data type: "dates and numbers (data type object)".
std::string holds(py::handle column) {
  std::string what;
  py::object dtype = column.attr("dtype");
  // The order of these tests matters. Truth values come before the numeric tests because pandas
  // also counts a bool dtype as numeric, and the narrower integer and float tests come before the
  // general numeric one.
  if (type_check("is_bool_dtype", column)) {
    what = "truth values";
  } else if (isinstance_of(dtype, "pandas", "CategoricalDtype")) {
    what = truthy(dtype.attr("ordered")) ? "categories" : "categories without an order";
  } else if (type_check("is_datetime64_any_dtype", column)) {
    // A plain numpy datetime64 dtype has no tz attribute, hence the default of None. The time zone
    // dtype of pandas has one.
    what = py::getattr(dtype, "tz", py::none()).is_none() ? "dates" : "dates with a time zone";
  } else if (type_check("is_timedelta64_dtype", column)) {
    what = "durations";
  } else if (type_check("is_integer_dtype", column)) {
    what = "whole numbers";
  } else if (type_check("is_float_dtype", column)) {
    what = "decimal numbers";
  } else if (type_check("is_numeric_dtype", column)) {
    // Reached by numeric types that are neither integer nor float, such as complex numbers.
    what = "numbers";
  } else if (type_check("is_object_dtype", column)) {
    // The object test stands before the string test because an object column of texts can pass
    // both, and here the actual values decide the words.
    std::vector<std::string> kinds = value_kinds(column);
    // No kinds means that nothing was left after dropping missing values, which is also the case
    // for a column without rows.
    what = kinds.empty() ? "only missing values" : joined(kinds);
  } else if (type_check("is_string_dtype", column)) {
    what = "text";
  } else {
    what = "values";
  }
  // The dtype's text is escaped because the result goes straight into an HTML message. Callers
  // must not escape it a second time.
  return what + " (data type " + html_escape(to_str(dtype)) + ")";
}

// True from two kinds upwards among the values that value_kinds looks at. An object column of
// nothing but texts is not mixed, although its dtype is the same.
bool mixed_objects(py::handle column) {
  return type_check("is_object_dtype", column) && value_kinds(column).size() > 1;
}

bool unordered_category(py::handle column) {
  py::object dtype = column.attr("dtype");
  return isinstance_of(dtype, "pandas", "CategoricalDtype") && !truthy(dtype.attr("ordered"));
}

bool is_category(py::handle column) { return isinstance_of(column.attr("dtype"), "pandas", "CategoricalDtype"); }

using Test = std::function<bool(py::handle)>;

// The first of the step's columns that passes the test, else its first column; none without
// columns.
py::object pick(const Step& step, const Test& test = nullptr) {
  // Gives a null object, not Python's None, when there is nothing to choose from. Callers test the
  // label for null before they use it, and a label that is not null implies that the frame exists.
  if (step.df.is_none() || py::len(step.columns) == 0) return py::object();
  py::object first;
  for (auto label : step.columns) {
    try {
      // A step may name columns that are not in its input, such as one it creates. They are passed
      // over, also as the fallback.
      if (!truthy(step.df.attr("columns").attr("__contains__")(label))) continue;
      // The fallback is remembered before the test runs, so a returned label does not prove that
      // its column passed. A caller that depends on the test must repeat it, as ordering_words
      // does.
      if (!first) first = py::reinterpret_borrow<py::object>(label);
      if (!test || test(column_of(step, label))) return py::reinterpret_borrow<py::object>(label);
    } catch (py::error_already_set& e) {
      // A test that raises on one column counts as not passed, and the search goes on with the
      // next label.
      if (!e.matches(PyExc_Exception)) throw;
    }
  }
  return first;
}

// The last of the step's columns that passes the test: where the code names keys before the
// values it calculates (a group-by), the values come last.
py::object pick_last(const Step& step, const Test& test) {
  // Unlike pick, this has no fallback: when no column passes, the result is null and column_holds
  // shows the caller's general words instead of naming a column that may have nothing to do with
  // the failure.
  if (step.df.is_none()) return py::object();
  py::object last;
  for (auto label : step.columns) {
    try {
      if (!truthy(step.df.attr("columns").attr("__contains__")(label))) continue;
      if (test(column_of(step, label))) last = py::reinterpret_borrow<py::object>(label);
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_Exception)) throw;
    }
  }
  return last;
}

std::string label_html(py::handle label) { return "<b>" + to_str(escaped(label)) + "</b>"; }

// "Column <b>k</b> holds dates and numbers (data type object)", or the fallback without a
// column.
std::string column_holds(const Step& step, py::handle label, const std::string& fallback) {
  // The fallback is inserted as it is, so a caller that builds it from message text must escape
  // that text first, as calculation_words does with the data type's name.
  if (!label) return fallback;
  return "Column " + label_html(label) + " holds " + holds(column_of(step, label));
}

// The variable name of the step's frame as code, "df" when it has none.
std::string frame_name(const Step& step) {
  // Both a missing frame_keeper and one whose method raises lead to "df", so example code in a
  // message has a usable name in either case.
  try {
    py::object fk = py::getattr(step.viewable, "frame_keeper", py::none());
    if (!fk.is_none()) return to_str(fk.attr("get_current_df_name")());
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
  }
  return "df";
}

std::string column_code(const Step& step, py::handle label) {
  // The whole expression is escaped after it is put together, because callers place it inside an
  // HTML code element and both the frame's name and the label come from outside.
  return html_escape(frame_name(step) + "[" + string_to_code(label) + "]");
}

// ---- the families --------------------------------------------------------------------

// A date format typed by the user that pandas cannot read.
std::string format_words(const Step& step, const std::string& type, const std::string& msg) {
  if (type != "ValueError") return "";
  // For "'Q' is a bad directive in format '%d.%Q'" this gives "Q", and the next pattern gives
  // "%d.%Q". That one is greedy and tied to the end of the message, so a quote inside the format
  // does not cut it short.
  std::string directive = found(msg, "'(.*?)' is a bad directive in format");
  std::string format = found(msg, "in format '(.*)'\\s*$");
  bool stray = has(msg, "stray % in format");
  if (directive.empty() && !stray) return "";
  // Reached for a message in which the quoted format is not the last thing. The pattern above
  // insists on the end of the text, this one does not.
  if (format.empty()) format = found(msg, "stray % in format '(.*)'");
  // No test is given, so this is the first of the step's columns that the frame has, whatever its
  // type.
  py::object label = pick(step);
  std::string column = label ? " for column " + label_html(label) : std::string();
  std::string what = stray ? "a <b>%</b> that starts no directive"
                           : "<b>%" + html_escape(directive) + "</b>, which is no directive of a date format";
  return "The format <b>" + html_escape(format) + "</b> in the field <b>Format string</b>" + column + " holds " +
         what + ".<br>Please use directives such as <b>%Y</b> (year), <b>%m</b> (month), <b>%d</b> (day), <b>%H</b> "
         "and <b>%M</b> (hour and minute), or leave the field empty to let pandas read the dates";
}

// A calculation's name in words: "var" -> "variance".
std::string calculation_name(const std::string& op) {
  static const std::pair<const char*, const char*> names[] = {
      {"var", "variance"}, {"std", "standard deviation"}, {"sem", "standard error of the mean"},
      {"mean", "mean"}, {"median", "median"}, {"sum", "sum"}, {"prod", "product"}, {"cumsum", "cumulative sum"},
      {"cumprod", "cumulative product"}, {"skew", "skewness"}, {"kurt", "kurtosis"}, {"quantile", "quantile"},
      {"all", "<b>all</b> (whether every value is true)"}, {"any", "<b>any</b> (whether a value is true)"},
      {"pct_change", "percentage change"}, {"diff", "difference"}};
  for (const auto& n : names) {
    if (op == n.first) return n.second;
  }
  // A name outside the table is shown as the user would type it, in bold. It comes from a message
  // and is therefore escaped, while the table's entries are already HTML.
  return "<b>" + html_escape(op) + "</b>";
}

// Whether the column's data type is the one a message names ("category", "datetime64",
// "float16", "Timedelta", "object").
bool of_named_type(py::handle column, const std::string& named) {
  std::string dtype = to_str(column.attr("dtype"));
  if (named == "category") return is_category(column);
  // Messages may name the dtype, the pandas array class or the scalar class. All three stand for
  // the same kind of column, with or without a time zone.
  if (named == "datetime64" || named == "DatetimeArray" || named == "Timestamp") {
    return type_check("is_datetime64_any_dtype", column);
  }
  if (named == "timedelta64" || named == "Timedelta" || named == "TimedeltaArray") {
    return type_check("is_timedelta64_dtype", column);
  }
  // Texts may be stored as object or as a string dtype, so any column that is not numeric is
  // accepted here instead of comparing names.
  if (named == "object" || named == "str" || named == "string") return !type_check("is_numeric_dtype", column);
  // Accepts the exact name or the name followed by a parameter in brackets: "period" fits a column
  // of dtype "period[M]", but "int" does not fit "int64".
  return dtype == named || dtype.rfind(named + "[", 0) == 0;
}

// A calculation (an aggregation, a running calculation) that a data type does not offer.
std::string calculation_words(const Step& step, const std::string& type, const std::string& msg) {
  if (type != "TypeError" && type != "NotImplementedError" && type != "FutureWarning") return "";
  std::string named, op;
  struct Form { const char* pattern; bool type_first; };
  // pandas 2 and 3 word these differently; each form gives the data type and the operation
  const Form forms[] = {{"(\\S+) dtype does not support aggregation '(\\w+)'", true},
                        {"(\\S+) type does not support (\\w+) operations", true},
                        {"(\\S+) type does not support operation '(\\w+)'", true},
                        {"dtype '(\\S+?)' does not support operation '(\\w+)'", true},
                        {"does not support (?:reduction|operation) '(\\w+)' with dtype (\\S+)", false},
                        {"agg function failed \\[how->(\\w+),dtype->(\\w+)", false},
                        {"^(\\w+) not supported for (\\w+)", false},
                        {"^(\\w+) is not supported for (\\w+) dtype", false},
                        {"'(all|any)' with (datetime64) dtypes", false}};
  // The first form that matches decides. For "category dtype does not support aggregation 'mean'"
  // the type comes first, giving named "category" and op "mean". For "agg function failed
  // [how->mean,dtype->object]" the order is reversed, giving op "mean" and named "object".
  for (const auto& form : forms) {
    py::object match = import_attr("re", "search")(form.pattern, msg);
    if (match.is_none()) continue;
    std::string first = to_str(match.attr("group")(1));
    std::string second = to_str(match.attr("group")(2));
    named = form.type_first ? first : second;
    op = form.type_first ? second : first;
    break;
  }
  // No form matched, so the message belongs to another family. An exception type alone is too
  // general to claim it.
  if (op.empty()) return "";
  // Holds a reference to the local variable named, which is fine because the test is used up by
  // pick_last before this function returns.
  Test typed = [&named](py::handle column) { return of_named_type(column, named); };
  py::object label = pick_last(step, typed);
  std::string head = column_holds(step, label, "The chosen column holds values of data type " + html_escape(named));
  std::string way;
  // Tested before the operation, because for half precision the remedy is the same whichever
  // calculation was asked for.
  if (named == "float16") {
    way = "Please change the column's data type to float first (To Float), then calculate again";
  } else if (op == "all" || op == "any") {
    way = "Dates are neither true nor false: please choose another aggregation (e.g. count, min, max or first)";
  } else if (named == "category") {
    way = "Please choose another aggregation (e.g. count, nunique, first or last), or change the column's data "
          "type first (To Float for categories that are numbers)";
  } else {
    way = "Please choose another calculation, or change the column's data type first";
  }
  return head + ", whose " + calculation_name(op) + " pandas does not calculate.<br>" + way;
}

// Half-precision floats: pandas keeps no row labels or group keys of them.
std::string float16_words(const Step& step, const std::string& type, const std::string& msg) {
  // The text may sit in the exception that this one arose from, so the cause is searched too. The
  // exception's type is not considered.
  if (!has(msg, "float16 indexes are not supported") && !has(step.cause, "float16 indexes are not supported")) return "";
  Test half = [](py::handle column) { return to_str(column.attr("dtype")) == "float16"; };
  py::object label = pick_last(step, half);
  return column_holds(step, label, "The chosen column holds decimal numbers of data type float16") +
         ", which pandas cannot use as group keys or row labels.<br>Please change the column's data type to float "
         "first (To Float), then run this step again";
}

// A result of another length than the frame.
std::string length_words(const Step& step, const std::string& type, const std::string& msg) {
  if (type != "ValueError") return "";
  std::string values = found(msg, "Length of values \\((\\d+)\\) does not match length of index");
  std::string rows = found(msg, "does not match length of index \\((\\d+)\\)");
  if (values.empty() || rows.empty()) return "";
  // "Length of values (3) does not match length of index (5)" arrives here as 3 and 5. The wording
  // is shared with values_length_words, which other code can call with counts it already knows.
  return values_length_words(step.viewable, py::int_(std::stoll(values)), py::int_(std::stoll(rows)));
}

// Values that do not convert to the chosen data type.
std::string conversion_words(const Step& step, const std::string& type, const std::string& msg) {
  // Missing values are kept apart from other conversion failures because the remedy differs: fill
  // or drop them, where other values need replacing.
  bool missing = has(msg, "NA to integer") || has(msg, "non-finite values") || has(msg, "NaN to integer");
  bool dates = has(msg, "Converting from") || has(msg, "DatetimeArray") || has(msg, "TimedeltaArray") ||
               (has(msg, "dtype datetime64") && has(msg, "cannot be converted to timedelta"));
  // These fragments are broad, so the exception's type is checked as well before the family claims
  // the message.
  bool conversion = missing || dates || has(msg, "invalid literal for int()") ||
                    has(msg, "could not convert string to float") || has(msg, "to NumPy timedelta") ||
                    has(msg, "unit abbreviation") || has(msg, "cannot be converted to timedelta") ||
                    has(msg, "Need to pass bool-like values") || has(msg, "Cannot cast") ||
                    has(msg, "Unable to parse string");
  if (!conversion || (type != "ValueError" && type != "TypeError")) return "";
  // Three wordings for the offending value, tried in turn: "could not convert string to float:
  // 'abc'" is caught by the first, and 'Unable to parse string "abc" at position 3' by the third.
  // When none fits, the message later leaves the example out.
  std::string example = found(msg, "[:] '(.*)'\\s*$");
  if (example.empty()) example = found(msg, "[Cc]ould not convert '(.*?)'");
  if (example.empty()) example = found(msg, "parse string \"(.*?)\"");
  // For "Converting from datetime64[ns] to int32" this is "datetime64[ns]", which can be compared
  // directly with the text of a column's dtype.
  std::string source = found(msg, "Converting from (\\S+) to");
  // a step that converts several columns: the one that holds what failed
  Test failed = [&](py::handle column) {
    // The clues are used in a fixed order: a missing value, the exact source type, the array
    // class, and last the offending value itself.
    if (missing) return truthy(column.attr("isna")().attr("any")());
    if (!source.empty()) return to_str(column.attr("dtype")) == source;
    if (has(msg, "DatetimeArray") || has(msg, "dtype datetime64")) return type_check("is_datetime64_any_dtype", column);
    if (has(msg, "TimedeltaArray")) return type_check("is_timedelta64_dtype", column);
    // With no clue at all every column passes, so pick returns the first one it can use.
    if (example.empty()) return true;
    // The column is compared as text because the example was cut out of a message and is text
    // itself, whatever type the value has in the column.
    return truthy(column.attr("astype")("str").attr("eq")(example).attr("any")());
  };
  py::object label = pick(step, failed);
  std::string head = column_holds(step, label, "The chosen column holds values");
  // Handled before dates, so a message that shows both signs gets the advice about missing values.
  if (missing) {
    return head + ", among them missing values, which the chosen data type cannot hold.<br>Please fill or drop "
                  "the missing values first ('Find and replace missing values' or 'Drop missing values'), or "
                  "choose a data type that holds them (e.g. To Float)";
  }
  if (dates) {
    // Decides between the two date remedies below. Without a label the column's type is unknown,
    // and it is treated as dates.
    bool durations = label && type_check("is_timedelta64_dtype", column_of(step, label));
    // The target is a duration but the values are points in time. The suggested formula subtracts
    // the column's earliest date, which turns dates into durations.
    if (!durations && has(msg, "to timedelta")) {
      return head + ", which are points in time, not durations.<br>Please choose a column of durations or of "
                    "texts such as '2 days', or make durations of the dates with a 'New column formula' such as "
                    "<code>" + (label ? column_code(step, label) : std::string("df['column']")) + " - " +
                    (label ? column_code(step, label) : std::string("df['column']")) + ".min()</code>";
    }
    if (!durations) {
      return head + ", which do not convert to that data type directly.<br>Please take the numbers you need "
                    "from them first, e.g. the year or the month with 'Extract datetime property'";
    }
    // Reached only when durations is true, which requires a label, so column_code has one to work
    // with here and needs no substitute.
    return head + ", which do not convert to that data type directly.<br>Please take the numbers you need "
                  "from them first, e.g. with a 'New column formula' such as <code>" + column_code(step, label) +
                  ".dt.total_seconds()</code>";
  }
  // The commas on both sides set the example off inside the sentence. Without an example the whole
  // insertion is dropped, and the sentence still reads correctly.
  std::string shown = example.empty() ? "" : ", e.g. <b>" + html_escape(example) + "</b>,";
  return head + shown + " and not all of it converts to the chosen data type.<br>Please replace or remove the "
                        "values that do not convert first (e.g. with 'Find and replace (global)' or 'Filter "
                        "rows'), or choose a conversion that makes them missing (To Float, To Integer)";
}

// A value that the column's data type cannot hold.
std::string typed_value_words(const Step& step, const std::string& type, const std::string& msg) {
  // From "new category (x), set the categories first" this takes "x". The greedy group keeps
  // brackets that belong to the category itself.
  std::string category = found(msg, "new category \\((.*)\\), set the categories first");
  if (!category.empty() || has(msg, "Cannot setitem on a Categorical")) {
    // With is_category as the test, pick still falls back to the step's first column, so the
    // search through the whole frame below starts only when the step names no column that the
    // frame has.
    py::object label = pick(step, is_category);
    // a step on all columns names none in its code: the frame's first category column is meant
    if (!label && !step.df.is_none()) {
      for (auto other : step.df.attr("columns")) {
        // column_of needs a Step but reads just its frame, so an empty column list will do. Going
        // through it also copes with labels that occur twice.
        Step whole{step.viewable, step.df, py::list(), step.cause};
        if (is_category(column_of(whole, other))) {
          label = py::reinterpret_borrow<py::object>(other);
          break;
        }
      }
    }
    return column_holds(step, label, "A chosen column holds categories") + ", and <b>" +
           html_escape(category) + "</b> is none of its categories.<br>Please change the column's data type to "
           "text first (To Text/String), or add the new category to the column with 'Add Python Code' and "
           "<code>.cat.add_categories(...)</code>";
  }
  // "Invalid value 'abc' for dtype 'int64'" gives value "abc" here and dtype "int64" below. The
  // next line takes the value from the wording of the deprecation warning.
  std::string value = found(msg, "Invalid value '(.*)' for dtype");
  if (value.empty()) value = found(msg, "Value '(.*)' has dtype incompatible");
  if (!value.empty() || has(msg, "incompatible dtype") || has(msg, "Invalid value")) {
    std::string dtype = found(msg, "for dtype '?([A-Za-z0-9\\[\\], ]+)'?");
    // If the message has no "for dtype" part, dtype is empty and no column passes, so pick falls
    // back to the step's first column.
    Test same_type = [&dtype](py::handle column) { return !dtype.empty() && to_str(column.attr("dtype")) == dtype; };
    py::object label = pick(step, same_type);
    std::string shown = value == "inf" || value == "-inf"
                            ? "an infinite number (a typed number beyond 1.8e308, such as 1e309, reads as infinite)"
                            : "<b>" + html_escape(value) + "</b>";
    return column_holds(step, label, "The chosen column holds values of one data type") + " and cannot hold " +
           shown + ".<br>Please choose a value of its type, or change the column's data type first (e.g. To "
           "Float for decimal numbers, To Text/String for text)";
  }
  // Comes after the tests on the message text, since an overflow is recognised by the exception's
  // type alone. An integer column is preferred because its range is the narrow one.
  if (type == "OverflowError") {
    Test integer = [](py::handle column) { return type_check("is_integer_dtype", column); };
    py::object label = pick(step, integer);
    return column_holds(step, label, "The chosen column holds numbers") +
           ", and the number is beyond the range of that data type.<br>Please choose a smaller number, or "
           "change the column's data type to float first (To Float)";
  }
  // An empty result means "not mine" for every family: exception_words then asks the next one.
  return "";
}

// The kind of a Python value's type named in a message, in words.
std::string python_kind(const std::string& type) {
  if (type == "str") return "text";
  if (type == "bool") return "truth values";
  if (type == "Timestamp" || type == "datetime" || type == "date" || type == "datetime64") return "dates";
  if (type == "Timedelta" || type == "timedelta" || type == "timedelta64") return "durations";
  // The prefix tests take in the sized numpy names, such as int64, uint8 and float32, next to
  // Python's own int and float.
  if (type == "int" || type == "float" || type == "complex" || type.rfind("int", 0) == 0 ||
      type.rfind("uint", 0) == 0 || type.rfind("float", 0) == 0 || type == "Decimal") {
    return "numbers";
  }
  return "other values";
}

// The kind of the values of a data type named in a message: "numbers", "text", ...
std::string dtype_kind(const std::string& name) {
  try {
    py::object dtype = import_attr("pandas.api.types", "pandas_dtype")(name);
    // An empty Series of the named type lets the same pandas checks run on a name as on a real
    // column. A name that pandas does not know raises, and the general words at the end are used.
    py::object empty = import_attr("pandas", "Series")(py::list(), py::arg("dtype") = dtype);
    // Before the numeric test for the same reason as in holds: pandas counts bool as numeric.
    if (type_check("is_bool_dtype", empty)) return "truth values";
    if (type_check("is_datetime64_any_dtype", empty)) return "dates";
    if (type_check("is_timedelta64_dtype", empty)) return "durations";
    if (type_check("is_numeric_dtype", empty)) return "numbers";
    if (type_check("is_string_dtype", empty)) return "text";
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
  }
  return "its values";
}

// Values that grouping, sorting and aggregating must order.
std::string ordering_words(const Step& step, const std::string& type, const std::string& msg) {
  bool typed_comparison = type == "TypeError" && has(msg, "Invalid comparison between dtype=");
  if (typed_comparison || (type == "TypeError" && has(msg, "not supported between instances of"))) {
    // Looks for a column that mixes kinds of values, the usual reason why sorting or grouping
    // cannot order it.
    py::object label = pick(step, mixed_objects);
    // pick may have returned its fallback, so the test is repeated. If the column is not mixed,
    // the other kind must come from outside it, for example from a typed value, and the advice is
    // about the comparison and not about ordering.
    if (typed_comparison || !label || !mixed_objects(column_of(step, label))) {
      // one kind of value in the column, another one typed: a comparison in a condition
      std::string left = typed_comparison ? dtype_kind(found(msg, "dtype=(\\S+) and"))
                                          : python_kind(found(msg, "instances of '(\\w+)' and"));
      // "'<' not supported between instances of 'str' and 'int'" gives "text" and "numbers".
      // "Invalid comparison between dtype=int64 and str" gives "numbers" and "text": there the
      // left side is a dtype and the right side a Python type at the end of the message.
      std::string right = python_kind(found(msg, typed_comparison ? "and (\\w+)\\s*$" : "and '(\\w+)'"));
      return column_holds(step, label, "The chosen column holds values") + ", and " + left +
             " cannot be compared with " + right + ".<br>Please compare it with a value of its kind (e.g. a "
             "number without quotes, a text in quotes), or change the column's data type first";
    }
    return column_holds(step, label, "The chosen columns hold values") +
           ", which cannot be compared with each other, and this step orders them (to sort or group the "
           "rows).<br>Please change the column's data type first (e.g. To Text/String, To Float or To "
           "Datetime), or choose another column";
  }
  // "Cannot perform min with non-ordered Categorical" gives "min" and the words "have no min". The
  // sorting message names no operation, so its words become "cannot be sorted".
  std::string operation = found(msg, "Cannot perform (\\w+) with non-ordered Categorical");
  if (!operation.empty() || has(msg, "is not ordered, please explicitly specify the categories order")) {
    py::object label = pick(step, unordered_category);
    std::string what = operation.empty() ? "cannot be sorted" : "have no " + html_escape(operation);
    return column_holds(step, label, "The chosen column holds categories without an order") + ": its values " +
           what + ".<br>Please change the column's data type to text first (To Text/String), or choose "
           "another aggregation (e.g. first, count or nunique)";
  }
  std::string idx = found(msg, "(idxmax|idxmin) with skipna=True encountered all NA values");
  if (!idx.empty()) {
    // A group can be wholly missing only if its column has at least one missing value, so this
    // finds a candidate without forming the groups again.
    Test with_gaps = [](py::handle column) { return truthy(column.attr("isna")().attr("any")()); };
    py::object label = pick(step, with_gaps);
    return column_holds(step, label, "The chosen column holds values") +
           " and only missing values in at least one group, which then has no index of its " +
           (idx == "idxmax" ? std::string("largest") : std::string("smallest")) +
           " value.<br>Please drop the rows where the column is missing first ('Drop missing values'), or "
           "choose another aggregation";
  }
  return "";
}

// What a data type named in a message holds: "text", "whole numbers", ...
std::string dtype_holds(const std::string& name) {
  try {
    py::object dtype = import_attr("pandas.api.types", "pandas_dtype")(name);
    py::object empty = import_attr("pandas", "Series")(py::list(), py::arg("dtype") = dtype);
    // Settled before holds is called: the probe Series has no values, so holds would describe an
    // object type as "only missing values".
    if (type_check("is_object_dtype", empty)) return "mixed values or text (data type " + html_escape(name) + ")";
    return holds(empty);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    // A name that pandas cannot turn into a dtype is quoted as it stands, so the sentence about
    // the key columns still says something about each side.
    return "values of data type " + html_escape(name);
  }
}

// Reshaping and joining.
std::string reshape_words(const Step& step, const std::string& type, const std::string& msg) {
  if (type != "ValueError") return "";
  // data types may hold blanks ("datetime64[ns, Europe/Oslo]")
  std::string left = found(msg, "merge on (.+?) and .+? columns");
  // "merge on object and int64 columns for key 'id'" gives left "object", right "int64" and key
  // "id". The groups are non-greedy, so each stops at the first place where the rest of the
  // pattern fits.
  if (!left.empty()) {
    std::string right = found(msg, "merge on .+? and (.+?) columns");
    std::string key = found(msg, "for key '(.*?)'");
    return "The key column <b>" + html_escape(key) + "</b> holds " + dtype_holds(left) +
           " in one dataframe and " + dtype_holds(right) +
           " in the other, so their rows cannot match.<br>Please change the data type of one of the key columns "
           "first (e.g. To Integer, To Datetime or To Text/String), then join again";
  }
  // The group is greedy up to the last ", already exists", so a column name that itself contains a
  // comma is kept whole.
  std::string taken = found(msg, "cannot insert (.*), already exists");
  if (!taken.empty()) {
    return "The step makes a column named <b>" + html_escape(taken) +
           "</b>, but the dataframe has a column (or index level) of that name already.<br>Please rename that "
           "column first ('Rename columns'), or choose other columns";
  }
  if (has(msg, "id_vars cannot contain duplicate columns") || has(msg, "melt output columns cannot contain duplicate")) {
    std::string shown;
    if (!step.df.is_none()) {
      for (auto label : step.columns) {
        // Two dimensions mean that the label selected a DataFrame, so at least two columns share
        // that name. If no label does, the message says "one column" without naming it.
        if (py::len(step.df[label].attr("shape")) == 2) {
          shown = label_html(label);
          break;
        }
      }
    }
    return "The id columns name " + (shown.empty() ? std::string("one column") : shown) +
           " twice (two columns of the dataframe share that name, or it is chosen twice).<br>Please choose each id "
           "column once, or give the columns distinct names first ('Rename columns')";
  }
  // The captured name is the one that melt would give its value column, and it clashes with a
  // column that the frame already has.
  std::string value_name = found(msg, "value_name \\((.*)\\) cannot match");
  if (!value_name.empty()) {
    return "The dataframe has a column named <b>" + html_escape(value_name) +
           "</b>, the name that the unpivoted values get.<br>Please rename that column first ('Rename columns')";
  }
  return "";
}

// Binning a column.
std::string binning_words(const Step& step, const std::string& type, const std::string& msg) {
  if (type != "ValueError") return "";
  py::object label = pick(step);
  // Written in lower case because each message here uses it in the middle of a sentence.
  std::string column = label ? "column " + label_html(label) : std::string("the column");
  if (has(msg, "left side of interval must be <= right side") || has(msg, "bins must increase monotonically")) {
    return "The edges of the intervals for " + column +
           " are not in increasing order.<br>Please type the edges from the smallest to the largest, so that each "
           "interval starts below where it ends";
  }
  if (has(msg, "Overlapping IntervalIndex is not accepted")) {
    return "Two of the intervals for " + column +
           " overlap, so a value in both would belong to two bins.<br>Please change the limits so that each interval "
           "starts where the one before it ends, or later";
  }
  // Example: 1, 1, 1, 1, 2 cut into four quantiles has the edges 1, 1, 1, 1, 2. Most of them
  // coincide, so there are no four separate bins to form.
  if (has(msg, "Bin edges must be unique")) {
    return column_holds(step, label, "The column holds values") +
           " with too few distinct values for that many quantiles: some quantile edges fall on the same "
           "value.<br>Please choose fewer quantiles, or bins of a fixed number or width";
  }
  if (has(msg, "Cannot cut empty array")) {
    return "The dataframe has no rows, so " + column + " has no values to bin.<br>Please bin a dataframe with rows";
  }
  return "";
}

// The ufunc's operation in words: "add" -> "added to".
std::string operation_words(const std::string& ufunc) {
  if (ufunc == "add") return "added to";
  if (ufunc == "subtract") return "subtracted from";
  if (ufunc == "multiply") return "multiplied with";
  // Also the answer for an empty name: other_words passes "" when the message speaks of operand
  // types and names no ufunc.
  return "combined with";
}

std::string other_words(const Step& step, const std::string& type, const std::string& msg) {
  // A shared name makes df[label] a DataFrame, and an attribute that exists on a Series alone then
  // fails on it. The loop looks for the label that selects two dimensions.
  if (type == "AttributeError" && has(msg, "'DataFrame' object has no attribute")) {
    py::object label;
    if (!step.df.is_none()) {
      for (auto l : step.columns) {
        if (py::len(step.df[l].attr("shape")) == 2) {
          label = py::reinterpret_borrow<py::object>(l);
          break;
        }
      }
    }
    std::string shown = label ? label_html(label) : std::string("the chosen column");
    return "Two or more columns of the dataframe are named " + shown + ", so that name gives no single "
           "column.<br>Please give the columns distinct names first ('Rename columns' or 'Clean column names')";
  }
  // Taking the first entry of an empty result raises this, for instance the most common value of a
  // column that has no values to count.
  if (type == "IndexError" && has(msg, "single positional indexer is out-of-bounds")) {
    py::object label = pick(step);
    std::string column = label ? "Column " + label_html(label) : std::string("The column");
    return column + " has no values (the dataframe has no rows, or the column only missing ones), so there "
                    "is no value such as its most common one to fill in.<br>Please choose a fixed value instead";
  }
  if (type == "ValueError" && has(msg, "value must be an integer, received")) {
    py::object label = pick(step, mixed_objects);
    return column_holds(step, label, "The chosen column holds dates among its texts") +
           ", and this step works on text.<br>Please change the column's data type to text first (To "
           "Text/String)";
  }
  if (type == "AttributeError" && has(msg, "Can only use .str accessor with string values")) {
    py::object label = pick(step);
    return column_holds(step, label, "The chosen column holds no text") +
           ", and this step works on text.<br>Please change the column's data type to text first (To "
           "Text/String)";
  }
  std::string ufunc = found(msg, "ufunc '(\\w+)' did not contain a loop");
  // "ufunc 'add' did not contain a loop" gives "add" and so "text cannot be added to numbers". The
  // plain Python messages are accepted for a TypeError alone, because they come without a ufunc
  // name.
  if (!ufunc.empty() || (type == "TypeError" && (has(msg, "unsupported operand type") ||
                                                  has(msg, "can only concatenate str")))) {
    Test numeric = [](py::handle column) { return type_check("is_numeric_dtype", column); };
    // The numeric column is preferred because the suggested code turns it into text with
    // astype(str). Suggesting that for the text column would change nothing.
    py::object label = pick(step, numeric);
    return column_holds(step, label, "The formula's values hold text and numbers") +
           ", and text cannot be " + operation_words(ufunc) +
           " numbers.<br>Please turn one side into the other's type first: e.g. <code>" +
           (label ? column_code(step, label) : std::string("df['column']")) +
           ".astype(str)</code> to join texts, or a number without quotes to calculate";
  }
  if (type == "KeyError" && has(msg, "cannot use a single bool to index")) {
    return "The field <b>Where (condition)</b> gives a single truth value, not one for each row.<br>Please write "
           "a condition on the columns, e.g. <code>Age &gt; 18</code>";
  }
  return "";
}

using Family = std::string (*)(const Step&, const std::string&, const std::string&);
// The order decides when the fragments of two families fit the same message, because the first one
// that returns words wins. A new family belongs before any other whose broader tests would also
// accept its messages.
const Family kFamilies[] = {format_words,  conversion_words, typed_value_words, ordering_words, float16_words,
                            calculation_words, length_words, reshape_words,     binning_words,  other_words};

}  // namespace

// Says that a result has the wrong number of values. With values 3 and rows 5 it reads "The step
// gives 3 values, but the dataframe has 5 rows" and asks for 5 values or a single one.
std::string values_length_words(py::handle viewable, py::handle values, py::handle rows) {
  std::string source = "The step gives";
  py::object formula = py::getattr(viewable, "formula", py::none());
  // The formula is quoted only if the step has one with a value attribute; other steps keep the
  // neutral "The step gives". Surrounding blanks are stripped before the text is escaped.
  if (!formula.is_none() && py::hasattr(formula, "value")) {
    source = "The formula <code>" + html_escape(to_str(py::str(formula.attr("value")).attr("strip")())) + "</code> gives";
  }
  std::string column;
  try {
    py::list written = builtin("list")(viewable.attr("get_written_columns")());
    // The first item of a written entry is its label. The column is named only if exactly one is
    // written, since with several the message could not tell which one failed. A step without
    // get_written_columns raises, and the message simply goes without a name.
    if (py::len(written) == 1) column = " for column " + label_html(py::tuple(written[0])[0]);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
  }
  // Both counts are turned into display text first, and singular or plural is then chosen by
  // comparing that text with "1".
  std::string n = thousands(values);
  std::string m = thousands(rows);
  return source + " " + n + (n == "1" ? " value" : " values") + column + ", but the dataframe has " + m +
         (m == "1" ? " row" : " rows") + ": a column takes one value per row, or one value for all rows.<br>Please "
         "change it to give " + m + (m == "1" ? " value" : " values") + " or a single one (a comma separates "
         "values: a decimal number is written with a point, e.g. 1.5)";
}

// Returns "" whenever it has nothing better to say than the exception itself, so callers need
// another text for that case, such as the one framed_exception_words makes.
std::string exception_words(py::handle viewable, py::handle exc) {
  // a TypeError subclass (numpy's UFuncTypeError) counts as its base
  std::string type;
  for (const char* name : {"ValueError", "TypeError", "KeyError", "IndexError", "AttributeError", "OverflowError",
                           "NotImplementedError", "FutureWarning"}) {
    // The first name in the list that fits is taken. A class with two of these bases, such as
    // numpy's AxisError, which is both a ValueError and an IndexError, therefore counts as a
    // ValueError.
    if (PyObject_IsInstance(exc.ptr(), builtin(name).ptr()) == 1) {
      type = name;
      break;
    }
  }
  // The program's own errors are left as they are, and so is any type outside the list, because
  // the families compare against these names.
  if (type.empty() || PyObject_IsInstance(exc.ptr(), tabloom_error_class().ptr()) == 1) return "";
  // the words speak of the step's columns: a view without them keeps the exception's own text
  if (!py::hasattr(viewable, "get_used_columns")) return "";
  std::string msg = exception_message(exc);
  // Python's text of a KeyError is the repr of its key, so the families see a missing label with
  // its quotes.
  if (type == "KeyError") msg = to_str(py::str(exc));
  Step step = step_of(viewable);
  // The explicit cause is read before the implicit context, and the first text that is not empty
  // stays. An exception raised "from" another therefore reports that one.
  for (const char* link : {"__cause__", "__context__"}) {
    py::object cause = py::getattr(exc, link, py::none());
    if (!cause.is_none() && step.cause.empty()) step.cause = to_str(py::str(cause));
  }
  for (Family family : kFamilies) {
    // A family that fails while it inspects the columns counts as no match, and the remaining ones
    // still get their turn.
    try {
      std::string words = family(step, type, msg);
      if (!words.empty()) return words;
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_Exception)) throw;
    }
  }
  return "";
}

// The general message for a failure of any type. It does not come back empty: it names the step
// and column where they can be found and then repeats the exception's own text.
std::string framed_exception_words(py::handle viewable, py::handle exc) {
  std::string what = "This step";
  py::object label;
  try {
    if (py::hasattr(viewable, "get_used_columns")) {
      Step step = step_of(viewable);
      label = pick(step);
      // Called after the label is chosen, so if the description fails, the column is still named
      // and the step is called "This step".
      py::object description = viewable.attr("get_description")();
      std::string text = to_str(description);
      if (!text.empty()) what = "The step " + text;
    } else {
      // An object without get_used_columns is described as a dialog, and no column is looked for.
      what = "This dialog";
    }
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
  }
  std::string on = label ? " on column " + label_html(label) : std::string();
  std::string said;
  std::string way = "Please check the step's inputs and the data type of the column (change it first where it does "
                    "not fit the step), then run the step again";
  // IndentationError and TabError derive from SyntaxError and are covered too. For these the code
  // has to change, not the data, so the closing advice is replaced.
  if (PyObject_IsInstance(exc.ptr(), PyExc_SyntaxError) == 1) {
    py::object line = py::getattr(exc, "lineno", py::none());
    // "unterminated string literal (detected at line 1)": the line is said once, below
    py::object reason = import_attr("re", "sub")(" \\(detected at line \\d+\\)", "", py::str(py::getattr(exc, "msg", py::str(exc))));
    said = "Python cannot read its code: " + html_escape(to_str(reason)) +
           (line.is_none() ? std::string() : " (line " + to_str(line) + ")");
    way = "Please correct the code there, then run the step again";
  } else {
    // The text of a KeyError is just the quoted key, which says little by itself: 'Age' becomes
    // "no 'Age' was found".
    std::string msg = PyObject_IsInstance(exc.ptr(), PyExc_KeyError) == 1 ? "no " + to_str(py::str(exc)) + " was found"
                                                                          : exception_message(exc);
    if (msg.empty()) msg = "it stopped without a message";
    said = "pandas said: " + html_escape(msg);
  }
  return what + " could not run" + on + ", " + said + ".<br>" + way;
}

// Takes a recorded warning, whose message attribute holds the warning object; its text is what
// gets matched. Unlike exception_words it ends with a general sentence, so there is something to
// show for an unknown warning too.
std::string warning_words(py::handle viewable, py::handle warning) {
  std::string msg = to_str(warning.attr("message"));
  Step step = step_of(viewable);
  try {
    if (has(msg, "overflow encountered")) {
      Test numeric = [](py::handle column) { return type_check("is_numeric_dtype", column); };
      // Prefers a numeric column, since the overflow comes from arithmetic. With no usable column
      // the sentence speaks of the chosen columns in general.
      py::object label = pick(step, numeric);
      return column_holds(step, label, "The chosen columns hold numbers") +
             ", and some numbers that the step made of them are beyond the range of their data type: they became "
             "infinite or wrong.<br>Please check the result: a data type of a wider range (e.g. To Float of 64 "
             "bits) holds larger numbers";
    }
    // Needs no column lookup: the clash is between the keys of two dataframes, and the Step knows
    // only one of them.
    if (has(msg, "merging on int and float columns")) {
      return "The key columns hold whole numbers in one dataframe and decimal numbers in the other: rows whose "
             "decimal key is no whole number match no row";
    }
    if (has(msg, "Could not infer format")) {
      py::object label = pick(step);
      std::string column = label ? "column " + label_html(label) : std::string("the column");
      return "The dates of " + column +
             " are written in more than one way, so each was read on its own.<br>Please check the result, or "
             "type the format of the dates in the field <b>Format</b> if they share one";
    }
    if (has(msg, "integer or float values with a format")) {
      py::object label = pick(step);
      std::string column = label ? "Column " + label_html(label) : std::string("The column");
      return column + " holds numbers, which were read as dates in the typed format.<br>Please change the "
                      "column's data type to text first (To Text/String) to read them so in every pandas";
    }
  } catch (py::error_already_set& e) {
    // If describing a column fails, control falls through to the last line, and the user still
    // sees the text of the warning.
    if (!e.matches(PyExc_Exception)) throw;
  }
  return "While running this step, pandas said: " + html_escape(msg);
}

}  // namespace tbm
