// The text recipes: transformation plugins that change the text columns of a data frame.
//
// StringTransformation gates every recipe on the data (no text column: an error notice and
// nothing else). Six simple recipes apply one method of the `str` accessor to chosen columns;
// SplitString splits a column at a separator into numbered pieces; ExtractText slices texts
// by position; FindAndReplaceText replaces a search text or regular expression.
//
// Typed texts (separators, search and replacement texts) and labels enter the code only as
// string_to_code literals, so that quotes and backslashes reach pandas exactly as typed;
// descriptions show them HTML-escaped.
#include "tbm/tbm.h"
#include "tbm/column_names.h"

#include <vector>

namespace {

// Builds the text plugins around one gate: the base constructor collects the text columns and
// calls a recipe's widget hook if it found some, and rendering repeats the test. The widgets then
// hold the state that description, validation, code and written columns read. The simple recipes
// share their functions and differ by a table row, found through a class attribute; split, extract
// and replace have functions of their own. Validation comes before the code is used, since it
// reports input that the code builders would pass on or quietly replace by a default.
constexpr const char* kMod = "tabloom.step_addons.text_recipes";

const std::string D = tbm::DF_OLD;

py::object plugins(const char* name) { return tbm::import_attr("tabloom.plugins", name); }
py::object helper(const char* name) { return tbm::import_attr("tabloom.helper", name); }
// Reads from this module's own Python namespace, so the names asked for must have been set in the
// module setup at the end.
py::object module_attr(const char* name) { return tbm::import_attr(kMod, name); }

std::string lit(py::handle value) { return tbm::string_to_code(value); }
std::string esc(py::handle value) { return tbm::html_escape(tbm::to_str(value)); }
py::object html(const std::string& text) { return tbm::ipywidget("HTML")(text); }
bool is_text(py::handle obj) { return PyUnicode_Check(obj.ptr()); }

std::string description_of(const std::string& middle) {
  // The middle part brings its own punctuation and spaces. ": convert text to lowercase " gives
  // "Change text: convert text to lowercase (string transformation; String manipulations)".
  return "Change text" + middle + "(string transformation; String manipulations)";
}

const char* const kHookDoc = "TO BE OVERIDDEN by any child";

// --- the recipe base ----------------------------------------------------------------------

void st_init(py::object self, py::args args, py::kwargs kwargs) {
  // super follows the class order of the instance, so the arguments reach the next base unchanged.
  // A recipe with its own constructor gets here through its super call, and its widget hook runs
  // before that call returns.
  tbm::super_of(kMod, "StringTransformation", self).attr("__init__")(*args, **kwargs);
  py::list types;
  // The choice goes by data type and not by content, so an object column is offered even if it
  // holds values other than text.
  types.append("object");
  types.append("string");
  py::object columns = self.attr("get_df")().attr("select_dtypes")("include"_a = types).attr("columns");
  self.attr("string_columns") = tbm::builtin("list")(columns);
  // string_columns must be set before this line, because the test measures it and the widget hooks
  // offer it as options. If it is empty, attributes such as column_input do not exist, which is
  // why the functions for written columns look for them first.
  if (tbm::truthy(self.attr("has_string_columns")())) self.attr("init_string_transformation")();
}

void st_render(py::object self) {
  // The same test as in the constructor keeps the render hook away from widgets that were not
  // built.
  if (tbm::truthy(self.attr("has_string_columns")())) {
    self.attr("render_string_transformation")();
    return;
  }
  self.attr("outlet").attr("set_content")(
      helper("notification")("<b>Error:</b> Currently, the dataframe contains no columns with data type string.",
                             "type"_a = "error"));
}

bool st_has_string_columns(py::object self) { return py::len(self.attr("string_columns")) > 0; }

// A column choice over the text columns, offered by label so that any label stays a value.
py::object text_column_input(py::object self, py::object value, py::object focus, py::object on_change) {
  py::dict kw;
  kw["options"] = tbm::label_options(self.attr("string_columns"));
  kw["value"] = value;
  kw["placeholder"] = "Choose column";
  kw["focus_after_init"] = focus;
  // The argument is left out when there is no handler, so the widget's own default applies instead
  // of an explicit None.
  if (!on_change.is_none()) kw["on_change"] = on_change;
  kw["width"] = "lg";
  return plugins("Singleselect")(**kw);
}

py::object regex_checkbox(const char* description) {
  // The box starts clear, so a typed text is taken literally until the user asks for a regular
  // expression.
  py::object box = tbm::ipywidget("Checkbox")("description"_a = description, "value"_a = false);
  box.attr("add_class")("tabloom-checkbox");
  return box;
}

// Puts the chosen column into the "New column name" input: a text label as it is, another
// label as its text (the step then still writes back into the column itself).
void use_column(py::object self, py::object column) {
  // No choice is treated as an empty text, which clears the name.
  if (column.is_none()) column = py::str("");
  if (is_text(column)) {
    self.attr("set_column")(column);
  } else {
    // The label itself is kept in column while the input can show just its text. For the integer
    // label 2020 the input shows "2020", and target_column later leads back from that text to the
    // integer.
    self.attr("column") = column;
    self.attr("new_column_name_input").attr("value") = tbm::to_str(column);
  }
}

// The column that receives the result: the chosen column while the input still shows its
// label, else the typed name.
py::object target_column(py::handle self, py::handle chosen) {
  py::object name = self.attr("new_column_name_input").attr("value");
  // The comparison is made on text. With the integer label 2020 chosen and "2020" in the input,
  // the integer is returned and the step overwrites that column; returning the text would create a
  // second column named "2020". A typed "year" is returned as it is.
  if (!chosen.is_none() && tbm::to_str(name) == tbm::to_str(chosen)) return py::reinterpret_borrow<py::object>(chosen);
  return name;
}

void require_column(py::handle self, const std::string& what) {
  // The caller's text completes the sentence of the message, so it has to bring its own full stop.
  if (self.attr("column_input").attr("value").is_none()) {
    tbm::raise_tabloom_error("\n                You haven't specified the column " + what +
                             "\n                Please select a column.\n            ");
  }
}

// A typed pattern as Python's re module reads it; refused with its error otherwise.
void check_pattern(py::handle pattern, const std::string& what, const std::string& box) {
  try {
    // The compiled pattern is discarded; what counts is whether compiling raises.
    tbm::import_attr("re", "compile")(pattern);
  } catch (py::error_already_set& e) {
    // Errors other than re.error are not about the pattern's syntax and are passed on unchanged.
    if (!e.matches(tbm::import_attr("re", "error"))) throw;
    // The reason may quote characters of the pattern, so it is escaped like the pattern before it
    // enters the HTML message.
    std::string reason = tbm::to_str(e.value());
    tbm::raise_tabloom_error(what + " <b>" + esc(pattern) + "</b> is not a valid regular expression: " +
                             tbm::html_escape(reason) + ".<br>Please correct it, or clear the box <b>" + box +
                             "</b> to use the text as it is");
  }
}

void check_list_or_none(py::handle value, const char* argument) {
  // Lists and their subclasses pass, as does None; a tuple or a single text is refused, so that a
  // lone label is not taken for a sequence of characters.
  if (!value.is_none() && !PyList_Check(value.ptr())) {
    tbm::raise_type_error(std::string(argument) + " must be a list, not " +
                          tbm::to_str(py::type::of(value).attr("__name__")));
  }
}

void check_text_or_none(py::handle value, const char* argument) {
  if (!value.is_none() && !is_text(value)) {
    tbm::raise_type_error(std::string(argument) + " must be a str, not " +
                          tbm::to_str(py::type::of(value).attr("__name__")));
  }
}

// --- simple recipes -----------------------------------------------------------------------------

std::string simple_code(py::object recipe, py::object string_function_name) {
  // The method name goes into the code unquoted, so it has to be the plain name of a str accessor
  // method. For columns a and b, method lower and suffix _lower, two lines result: the first
  // writes a_lower from a, the second b_lower from b. With no column chosen the code is empty.
  std::string fn = tbm::to_str(string_function_name);
  std::string suffix = tbm::to_str(recipe.attr("new_column_name_suffix_input").attr("value"));
  std::string out;
  for (auto label : recipe.attr("columns_input").attr("value")) {
    // an empty suffix overwrites the column, whatever its label
    py::object target = suffix.empty() ? py::reinterpret_borrow<py::object>(label)
                                       : py::str(tbm::to_str(label) + suffix);
    // The line break goes between statements, so the code neither starts nor ends with one.
    if (!out.empty()) out += "\n";
    out += D + "[" + lit(target) + "] = " + D + "[" + lit(label) + "].str." + fn + "()";
  }
  return out;
}

// Each chosen column goes to its suffixed name, or back onto itself without a suffix.
py::list simple_written_columns(py::object self) {
  py::list out;
  if (!py::hasattr(self, "columns_input")) return out;  // a frame without text columns
  // Target names follow the same suffix rule as simple_code; a change to one has to be made in the
  // other, or the reported columns would differ from those the code writes.
  std::string suffix = tbm::to_str(self.attr("new_column_name_suffix_input").attr("value"));
  for (auto label : self.attr("columns_input").attr("value")) {
    py::object source = py::reinterpret_borrow<py::object>(label);
    out.append(py::make_tuple(suffix.empty() ? source : py::str(tbm::to_str(label) + suffix), source));
  }
  return out;
}

// The column the dialog writes: the target of its chosen column.
py::list target_written_columns(py::object self) {
  py::list out;
  if (!py::hasattr(self, "column_input")) return out;  // a frame without text columns
  py::object column = self.attr("column_input").attr("value");
  // Uses target_column just as the code builders of extract and replace do, so the reported target
  // is the column their code assigns to.
  if (!column.is_none()) out.append(py::make_tuple(target_column(self, column), column));
  return out;
}

// One row describes a simple recipe completely. cls is the Python class name and the key for
// simple_of, function is the method called behind .str, and suffix is the initial text of the
// suffix field. A null doc leaves the class without a docstring.
struct Simple {
  const char* cls;
  const char* name;
  const char* middle;
  const char* function;
  const char* suffix;
  const char* title;
  std::vector<const char*> content;  // "L:" label, "N:" notice, "C" columns, "S" suffix
  const char* description;           // %s: the column list
  const char* test_op;               // nullptr: none
  const char* doc;
};

// Adding a row is enough to register a further recipe, provided that its method can be called
// without arguments. The last row differs in its result: len yields numbers, so with an empty
// suffix the texts of the column are replaced by their lengths.
const Simple kSimple[] = {
    {"ToLowercase", "Convert to lowercase", ": convert text to lowercase ", "lower", "_lower", "To lower case",
     {"L:Convert", "C", "L:to lowercase", "S"}, "Convert %s to <b>lowercase</b>", "test_set_to_lowercase_input",
     nullptr},
    {"ToUppercase", "Convert to uppercase", ": convert text to uppercase ", "upper", "_upper", "To uppercase",
     {"L:Convert", "C", "L:to uppercase", "S"}, "Convert %s to <b>uppercase</b>", "test_set_to_uppercase_input",
     nullptr},
    {"ToTitle", "Capitalize every word", ": put a capital letter at the beginning of each new word ", "title",
     "_title", "Capitalize every word", {"L:Capitalize every word in", "C", "S"},
     "<b>Capitalize every word</b> in %s", "test_set_to_title_input", nullptr},
    {"Capitalize", "Capitalize", ": put a capital letter at the beginning of each cell ", "capitalize",
     "_capitalize", "Capitalize text", {"L:Capitalize text in", "C", "S"}, "<b>Capitalize</b> text in %s",
     "test_set_capitalize_input", "Put a capital letter at the beginning of each string in a cell."},
    {"RemoveLeadingAndTrailingWhitespaces", "Remove leading and trailing whitespaces",
     ": remove leading and trailing whitespaces in text column ", "strip", "_stripped",
     "Remove leading and trailing whitespaces", {"L:Remove leading and trailing whitespaces in", "C", "S"},
     "<b>Remove leading and trailing whitespaces</b> in %s", "test_set_remove_whitespaces_input", nullptr},
    {"LengthOfString", "Count the characters in text",
     ": count the characters in text (including spaces and punctuation) ", "len", "_length", "Count characters",
     {"N:Spaces and punctuation will also be counted", "L:Count the characters in", "C", "S"},
     "<b>Count characters</b> in %s", nullptr, nullptr},
};

const Simple& simple_of(py::handle self) {
  // The key is read from the type, so a Python subclass keeps the row of its parent. A key without
  // a row raises an error instead of falling back to some recipe.
  std::string name = tbm::to_str(py::type::of(self).attr("_recipe"));
  for (const auto& s : kSimple) {
    if (name == s.cls) return s;
  }
  tbm::raise_value_error("unknown text recipe " + name);
}

void simple_init_widgets(py::object self) {
  const Simple& s = simple_of(self);
  self.attr("columns_input") =
      plugins("Multiselect")("options"_a = tbm::label_options(self.attr("string_columns")),
                             "placeholder"_a = "Choose column(s)", "focus_after_init"_a = true, "width"_a = "lg");
  // The field starts with the recipe's own suffix, so by default the result goes to a new column;
  // clearing it makes the step overwrite the chosen columns.
  self.attr("new_column_name_suffix_input") = plugins("Text")(
      "description"_a = module_attr("NEW_COLUMN_NAME_SUFFIX_INPUT_DESCRIPTION"), "value"_a = s.suffix,
      "placeholder"_a = module_attr("NEW_COLUMN_NAME_SUFFIX_INPUT_PLACEHOLDER"), "execute"_a = self,
      "width"_a = "lg");
}

void simple_render(py::object self) {
  const Simple& s = simple_of(self);
  self.attr("set_title")(s.title);
  py::list content;
  // The order of the pieces is the order on screen. The two-character tag is cut off, so
  // "L:Convert" becomes the label "Convert". A piece that matches none of the four forms adds
  // nothing and raises no error.
  for (const char* piece : s.content) {
    std::string p = piece;
    if (p.rfind("L:", 0) == 0) content.append(html(p.substr(2)));
    if (p.rfind("N:", 0) == 0) content.append(helper("notification")(p.substr(2)));
    if (p == "C") content.append(self.attr("columns_input"));
    if (p == "S") content.append(self.attr("new_column_name_suffix_input"));
  }
  self.attr("set_content")(*content);
}

std::string simple_description(py::object self) {
  const Simple& s = simple_of(self);
  // The column list is escaped on its own before it is inserted, because the surrounding
  // description contains bold tags that must survive.
  std::string columns =
      tbm::html_escape(tbm::to_str(helper("list_to_string")(self.attr("columns_input").attr("value"))));
  std::string text = s.description;
  return tbm::replace_all(text, "%s", columns);
}

py::object simple_code_of(py::object self) {
  // Takes the function published on the Python module instead of calling simple_code directly; the
  // row supplies the method name.
  return module_attr("get_simple_string_transformation_code")(self, simple_of(self).function);
}

void simple_test_set(py::object self, py::object column_names) {
  check_list_or_none(column_names, "column_names");
  // None stands for no selection and becomes an empty list, since the code builder loops over the
  // value.
  self.attr("columns_input").attr("value") = column_names.is_none() ? py::list() : column_names;
}

void lowercase_test_set(py::object self, py::object column_names, py::object suffix) {
  check_list_or_none(column_names, "column_names");
  check_text_or_none(suffix, "suffix");
  self.attr("columns_input").attr("value") = column_names.is_none() ? py::list() : column_names;
  // None and an empty text both mean overwriting. Leaving the argument out is different: the
  // registered default is then _lower.
  self.attr("new_column_name_suffix_input").attr("value") = suffix.is_none() ? py::str("") : suffix;
}

// --- pre-filled recipes -------------------------------------------------------------------

py::object option_of(py::handle options, const char* key, py::object fallback) {
  // The fallback covers missing options and a missing key. A key that is present with the value
  // None returns None, not the fallback. The options need just a get method, so a dict and the
  // read-only default both work.
  if (options.is_none()) return fallback;
  return options.attr("get")(key, fallback);
}

// --- split ----------------------------------------------------------------------------------

void split_init(py::object self, py::args args, py::object options, py::kwargs kwargs) {
  // These three attributes must be set before the base constructor is called: it runs
  // split_init_widgets, which reads them. Set afterwards, they would be missing at that moment.
  self.attr("selected_column_name") = option_of(options, "selected_column_name", py::none());
  self.attr("selected_pattern") = option_of(options, "selected_pattern", py::str(""));
  self.attr("focus_after_init") = option_of(options, "focus_column_input_after_init", py::bool_(true));
  tbm::super_of(kMod, "SplitString", self).attr("__init__")(*args, **kwargs);
}

void split_init_widgets(py::object self) {
  // No change handler is passed, because the pieces take their names from the split column and
  // there is no name field to fill.
  self.attr("column_input") = text_column_input(self, self.attr("selected_column_name"),
                                                py::bool_(tbm::truthy(self.attr("focus_after_init"))), py::none());
  self.attr("pattern_input") = plugins("Text")("description"_a = "Separator", "value"_a = self.attr("selected_pattern"),
                                               "placeholder"_a = "", "execute"_a = self, "width"_a = "lg");
  self.attr("use_regular_expression") = regex_checkbox("Use regular expression in Separator");
  // A text field, so anything can be typed; check_split_count judges the entry and split_count
  // turns it into a number.
  self.attr("max_number_of_splits") =
      plugins("Text")("description"_a = "Max number of splits, empty for no limit",
                      "placeholder"_a = "Max number of splits, optional", "execute"_a = self, "width"_a = "lg");
}

void split_render(py::object self) {
  self.attr("set_title")("Split string");
  self.attr("set_content")(self.attr("column_input"), self.attr("pattern_input"), self.attr("use_regular_expression"),
                           self.attr("max_number_of_splits"));
}

std::string split_description(py::object self) {
  return "<b>Manipulate strings</b> of '" + esc(self.attr("column_input").attr("value")) +
         "' and perform a split on '" + esc(self.attr("pattern_input").attr("value")) + "'";
}

const char* const kEscapeDoc =
    "Escape special characters in a string, so that it is matched literally by a regular expression.\n\n"
    "The rule is taken over from the escape function of Python's re module, so that no further dependency is\n"
    "needed. Besides the usual special characters it escapes the closing ')', '}' and ']', '-' (a range in a\n"
    "character set), '&' and '~' (extended character set operations), '#' (comment) and whitespace.";

py::str split_escape(py::object, py::str string) {
  // translate goes over the text once and replaces by character code, so an inserted backslash is
  // not escaped again. "a.b" becomes "a\.b".
  py::dict table;
  const std::string special = "()[]{}?*+-|^$\\.&~# \t\n\r\v\f";
  for (char c : special) table[py::int_(static_cast<unsigned char>(c))] = py::str(std::string("\\") + c);
  return string.attr("translate")(table);
}

// Split and replace both store their box under this attribute name, so the test serves the two.
bool regex_ticked(py::handle self) { return tbm::truthy(self.attr("use_regular_expression").attr("value")); }

// The separator as typed: a regular expression while the box is ticked, else split at
// literally (regex=False), so the code shows the separator itself.
py::object split_pattern(py::handle self) { return py::str(self.attr("pattern_input").attr("value")); }

// The typed maximum number of splits is empty or a whole number (0 or less: no limit).
void check_split_count(py::handle self) {
  py::str typed(self.attr("max_number_of_splits").attr("value"));
  // Spaces around the number are ignored and a blank field counts as empty. Python's int decides
  // the rest: " 3 " passes, "2.5" raises a ValueError and leads to the message below.
  py::str stripped = typed.attr("strip")();
  if (py::len(stripped) == 0) return;
  try {
    tbm::builtin("int")(stripped);
    return;
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ValueError)) throw;
  }
  tbm::raise_tabloom_error("The maximum number of splits <b>" + esc(typed) +
                           "</b> is no whole number.<br>Please type a number such as 1 or 2, or leave the field "
                           "empty for no limit");
}

long split_count(py::handle self) {
  // The fallback of 0 means no limit. An entry that is no number would therefore pass here in
  // silence, which is why validation calls check_split_count first.
  py::object count =
      helper("safe_cast")(self.attr("max_number_of_splits").attr("value"), tbm::builtin("int"), py::int_(0));
  try {
    return count.cast<long>();
  } catch (py::cast_error&) {
    return 0;  // beyond the range of a C long: no sensible limit either
  }
}

std::string split_code(py::object self) {
  py::object column = self.attr("column_input").attr("value");
  // The pieces are collected in a variable of their own before they join the frame, because their
  // columns have to be renamed first.
  std::string w = tbm::working_variable(self, "split_df");
  long count = split_count(self);
  // Without the argument pandas splits without a limit. A count of 2 gives at most three pieces.
  std::string count_part = count > 0 ? ", n=" + std::to_string(count) : "";
  std::string regex_part = regex_ticked(self) ? ", regex=True" : ", regex=False";
  // the pieces are named after the label's text, whatever kind of label it is
  std::string prefix = lit(py::str(tbm::to_str(column)));
  // For column name the generated code splits into a separate frame, renames its columns to
  // name_0, name_1 and so on, and appends them to D. The numbering is left to the generated code,
  // since the number of pieces is known once the data is split. The label is joined to the
  // f-string with a plus sign and not written inside it, so braces in a label are not read as
  // placeholders.
  return w + " = " + D + "[" + lit(column) + "].str.split(" + lit(split_pattern(self)) + count_part + regex_part +
         ", expand=True)\n" + w + ".columns = [" + prefix + " + f\"_{id_}\" for id_ in range(len(" + w +
         ".columns))]\n" + D + " = pd.concat([" + D + ", " + w + "], axis=1)";
}

// Refuses a split whose pieces would take the name of an existing column.
void check_piece_names(py::object self, py::object column) {
  py::object df = self.attr("get_df")();
  std::string stem = tbm::to_str(column) + "_";
  // Holds the existing labels that look like a piece, with their number. Collecting them first is
  // cheap and decides whether the real split below is needed.
  std::vector<std::pair<long, py::object>> taken;
  for (auto label : df.attr("columns")) {
    // Piece names are texts, so a label of another type cannot clash.
    if (!is_text(label)) continue;
    std::string text = label.cast<std::string>();
    // The label must start with the stem and have something after it: for column name, name_2 goes
    // on to the number test, while name_ and surname_2 are skipped.
    if (text.size() <= stem.size() || text.compare(0, stem.size(), stem) != 0) continue;
    std::string digits = text.substr(stem.size());
    if (!tbm::truthy(py::str(digits).attr("isdigit")()) || digits.size() > 9) continue;
    // Pieces are numbered without leading zeros, so name_01 cannot clash; name_0 can and is kept.
    if (digits.size() > 1 && digits[0] == '0') continue;
    taken.emplace_back(std::stol(digits), py::reinterpret_borrow<py::object>(label));
  }
  // Ends here when no label resembles a piece, which spares the split of the whole column.
  if (taken.empty()) return;
  long count = split_count(self);
  py::dict kw;
  // pandas reads -1 as no limit. These arguments have to match what split_code writes, or the
  // width found here would not be the width of the real result.
  kw["n"] = count > 0 ? count : -1;
  kw["expand"] = true;
  kw["regex"] = regex_ticked(self);
  py::object pieces = df[column].attr("str").attr("split")(split_pattern(self), **kw);
  long width = py::len(pieces.attr("columns"));
  for (const auto& t : taken) {
    // Numbering starts at 0, so a width of 3 makes the pieces 0, 1 and 2: an existing name_2 is
    // refused, while name_3 does not stand in the way.
    if (t.first < width) {
      tbm::raise_tabloom_error("The column <b>" + esc(t.second) + "</b> already exists, and splitting <b>" +
                               esc(column) + "</b> would make a piece of that name.<br>Please rename or drop "
                               "that column first");
    }
  }
}

bool split_is_valid(py::object self) {
  // The order matters. The last check runs a real split, so the column, the separator, the pattern
  // and the count have to be accepted before it; otherwise a mistake in the input would surface as
  // a pandas error instead of a message for the user.
  require_column(self, "that you want to split.");
  py::object pattern = self.attr("pattern_input").attr("value");
  if (tbm::to_str(pattern).empty()) {
    tbm::raise_tabloom_error("Please enter the separator at which the texts are split");
  }
  if (regex_ticked(self)) check_pattern(pattern, "The separator", "Use regular expression in Separator");
  check_split_count(self);
  check_piece_names(self, self.attr("column_input").attr("value"));
  return true;
}

void split_test_set(py::object self, py::object column_name, py::object separator, py::object regex,
                    py::object count) {
  self.attr("column_input").attr("value") = column_name;
  self.attr("pattern_input").attr("value") = separator;
  self.attr("use_regular_expression").attr("value") = regex;
  // The field holds text, hence the registered default is the text "0", which split_count reads as
  // no limit.
  self.attr("max_number_of_splits").attr("value") = count;
}

// --- extract --------------------------------------------------------------------------------

void extract_init_widgets(py::object self) {
  // The column starts unselected and its handler fills the name field on a later pick.
  self.attr("column_input") =
      text_column_input(self, py::none(), py::bool_(true), tbm::bound(self, "_on_column_input_change"));
  self.attr("start_position") = plugins("Text")("description"_a = "Start position", "placeholder"_a = "from the beginning",
                                                "execute"_a = self, "width"_a = "lg");
  self.attr("stop_position") = plugins("Text")("description"_a = "Stop position", "placeholder"_a = "until the end",
                                               "execute"_a = self, "width"_a = "lg");
  // Brings the name field in line with the empty selection, so it has to come after the column
  // widget is made.
  use_column(self, self.attr("column_input").attr("value"));
}

void on_column_input_change(py::object self, py::object dropdown) {
  // Shared by extract and replace. The call goes through the Python method that both classes
  // register, so an override in a subclass takes effect.
  self.attr("user_changed_column_input")(dropdown.attr("value"));
}

void extract_render(py::object self) {
  self.attr("set_title")("Extract text based on position");
  self.attr("set_content")(self.attr("column_input"), self.attr("start_position"), self.attr("stop_position"),
                           self.attr("column_retitle_group"));
}

py::object position_value(py::object self, py::object field) {
  py::object value = field.attr("value");
  // An empty field is a valid answer and means an open end; None carries that through to the
  // slice.
  if (tbm::to_str(value).empty()) return py::none();
  try {
    // Python's int accepts a sign and surrounding spaces, so "-2" and " 3 " are both fine.
    return tbm::builtin("int")(value);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ValueError)) throw;
  }
  // The field is recognized by identity and not by content, since both fields may hold the same
  // text. It affects the wording of the message alone.
  bool stop = field.is(self.attr("stop_position"));
  tbm::raise_tabloom_error(std::string("The ") + (stop ? "stop" : "start") + " position <b>" + esc(value) +
                           "</b> is no whole number.<br>Please type a whole number such as 3 (a negative number "
                           "counts from the end), or leave the field empty to " +
                           (stop ? "extract until the end" : "start at the beginning"));
}

std::string position_text(py::object position, const char* open) {
  // The word passed in stands for an open end, "beginning" or "end" in the description.
  return position.is_none() ? std::string(open) : tbm::to_str(position);
}

std::string extract_description(py::object self) {
  // The positions are parsed here too, so an entry that is no whole number raises an error from
  // the description as well.
  return "<b>Extract text</b> from '" + esc(self.attr("column_input").attr("value")) + "' from the position '" +
         position_text(self.attr("_get_start_position")(), "beginning") + "' until the position '" +
         position_text(self.attr("_get_stop_position")(), "end") + "'";
}

std::string extract_code(py::object self) {
  py::object column = self.attr("column_input").attr("value");
  // An open end is written as None, which str.slice takes as no bound. Positions count from 0 and
  // the stop is excluded: from "abcdef", start 1 and stop 3 give "bc", and an empty start with
  // stop 3 gives "abc".
  return D + "[" + lit(target_column(self, column)) + "] = " + D + "[" + lit(column) + "].str.slice(start=" +
         tbm::to_str(self.attr("_get_start_position")()) + ", stop=" +
         tbm::to_str(self.attr("_get_stop_position")()) + ")";
}

bool extract_is_valid(py::object self) {
  require_column(self, "from which you want to extract text.");
  // Parsing the two positions is itself a check, because an entry that is no whole number raises
  // here.
  py::object start = self.attr("_get_start_position")();
  py::object stop = self.attr("_get_stop_position")();
  // positions counted from the same side: a stop at or before the start extracts nothing
  if (!start.is_none() && !stop.is_none()) {
    long long a = start.cast<long long>(), b = stop.cast<long long>();
    // Start 5 with stop 2 is refused, as is -1 with -3. Start 2 with stop -1 passes, because
    // positions counted from different ends can be compared only once the length of a text is
    // known.
    if ((a >= 0) == (b >= 0) && b <= a) {
      tbm::raise_tabloom_error("The stop position <b>" + std::to_string(b) + "</b> is not after the start position <b>" +
                               std::to_string(a) + "</b>, so every extracted text would be empty.<br>Please type a "
                               "stop position above the start position, or leave it empty to extract until the end");
    }
  }
  return true;
}

// --- find and replace ----------------------------------------------------------------------

void replace_init(py::object self, py::args args, py::object options, py::kwargs kwargs) {
  // As with the split, these must be set before the base constructor, which runs
  // replace_init_widgets and reads them.
  self.attr("selected_column_name") = option_of(options, "selected_column_name", py::none());
  self.attr("find") = option_of(options, "find", py::str(""));
  self.attr("focus_after_init") = option_of(options, "focus_column_input_after_init", py::bool_(true));
  tbm::super_of(kMod, "FindAndReplaceText", self).attr("__init__")(*args, **kwargs);
}

void replace_init_widgets(py::object self) {
  self.attr("column_input") =
      text_column_input(self, self.attr("selected_column_name"), py::bool_(tbm::truthy(self.attr("focus_after_init"))),
                        tbm::bound(self, "_on_column_input_change"));
  self.attr("find_input") =
      plugins("Text")("description"_a = "Find", "value"_a = self.attr("find"), "placeholder"_a = "", "execute"_a = self);
  self.attr("replace_input") =
      plugins("Text")("description"_a = "and replace with", "value"_a = "", "placeholder"_a = "", "execute"_a = self);
  self.attr("use_regular_expression") = regex_checkbox("Use regular expression in find");
  // A column may be preselected through the options, so the name field is filled from the current
  // value at once. This reads column_input and therefore has to follow its creation.
  self.attr("user_changed_column_input")(self.attr("column_input").attr("value"));
}

void replace_render(py::object self) {
  self.attr("set_title")("Find and replace text");
  self.attr("set_content")(self.attr("column_input"), self.attr("find_input"), self.attr("replace_input"),
                           self.attr("use_regular_expression"), self.attr("column_retitle_group"));
}

std::string replace_description(py::object self) {
  return "<b>Manipulate strings</b> of '" + esc(self.attr("column_input").attr("value")) + "' via Find '" +
         esc(self.attr("find_input").attr("value")) + "' and Replace with '" +
         esc(self.attr("replace_input").attr("value")) + "'";
}

// With the box clear both texts are taken literally; ticked, the search is a regular
// expression and the replacement may name its groups (\1, \g<name>).
std::string replace_code(py::object self) {
  // For the text "a.b", finding "." and replacing it with "-" gives "a-b" while the box is clear.
  // With the box ticked the dot matches every character and the result is "---". The regex
  // argument is written out in both cases, so the code does not depend on the default of pandas.
  py::object column = self.attr("column_input").attr("value");
  return D + "[" + lit(target_column(self, column)) + "] = " + D + "[" + lit(column) + "].str.replace(" +
         lit(self.attr("find_input").attr("value")) + ", " + lit(self.attr("replace_input").attr("value")) +
         ", regex=" + (regex_ticked(self) ? "True" : "False") + ")";
}

bool replace_is_valid(py::object self) {
  require_column(self, "in which you want to replace text.");
  // an empty search text matches between every two characters
  tbm::check_text_given(self.attr("find_input").attr("value"), "Find", "the text to find");
  // A literal search text needs no such test: "(" is a fine text to find but not a valid pattern.
  if (regex_ticked(self)) {
    check_pattern(self.attr("find_input").attr("value"), "The search text", "Use regular expression in find");
  }
  return true;
}

void replace_test_set(py::object self, py::object column_name, py::object find, py::object replace, py::object regex) {
  self.attr("column_input").attr("value") = column_name;
  self.attr("find_input").attr("value") = find;
  self.attr("replace_input").attr("value") = replace;
  self.attr("use_regular_expression").attr("value") = regex;
}

}  // namespace

PYBIND11_MODULE(text_recipes, m) {
  m.doc() = "The text recipes: transformation plugins for the text columns of a data frame.";
  py::object TransformationPlugin = plugins("TransformationPlugin");
  py::object Transformation = helper("Transformation");
  m.attr("widgets") = py::module_::import("ipywidgets");

  // The module attributes set from here on must exist before an instance is made, because the
  // widget and code functions look some of them up by name.
  m.attr("STRING_TRANSFORMATION_DESCRIPTION_PREFIX") = "Change text";
  m.attr("STRING_TRANSFORMATION_DESCRIPTION_SUFFIX") = "(string transformation)";
  m.attr("NEW_COLUMN_NAME_SUFFIX_INPUT_DESCRIPTION") = "Suffix of new column name - empty for overwriting column(s)";
  m.attr("NEW_COLUMN_NAME_SUFFIX_INPUT_PLACEHOLDER") = "Suffix of new column name(s)";
  // the shared default of `default_manipulation_options`: read only, so nothing can leak into it
  m.attr("_NO_OPTIONS") = tbm::import_attr("types", "MappingProxyType")(py::dict());

  // The get_code method of the simple recipes fetches this function from the module by name, so
  // renaming it here breaks them.
  m.def("get_simple_string_transformation_code", &simple_code, py::arg("string_transformation_object"),
        py::arg("string_function_name"),
        "The code that applies the str method to every chosen column of the recipe.");

  // The two hooks are empty on the base, so a recipe overrides them to supply its widgets and
  // layout; the gate sits in the constructor and render.
  tbm::PyClass("StringTransformation", {Transformation})
      .doc("Acts like a decorator for transformation plugins: it makes sure that the plugin is only rendered if the "
           "data has columns of data type string.\n\nWhen a class inherits from StringTransformation and "
           "TransformationPlugin, StringTransformation must come first.")
      .def("init_string_transformation", [](py::object) {}, kHookDoc)
      .def("render_string_transformation", [](py::object) {}, kHookDoc)
      .def("__init__", &st_init)
      .def("render", &st_render)
      .def("has_string_columns", &st_has_string_columns)
      .build(m);
  // The class is on the module once build has run, so this cannot move above it. It is listed
  // first among the bases of the recipes so that its constructor and render take precedence.
  py::object base = m.attr("StringTransformation");
  py::object no_options = m.attr("_NO_OPTIONS");

  // The options can be given by keyword alone; positional and other keyword arguments are passed
  // on to the base constructor.
  tbm::PyClass("SplitString", {base, TransformationPlugin})
      .attr("name", py::str("Split text column"))
      .attr("_column_inputs", py::make_tuple("column_input"))
      .attr("description", py::str(description_of(": split a column based on a delimiter ")))
      .def("__init__", &split_init, py::kw_only(), py::arg("default_manipulation_options") = no_options)
      .def("init_string_transformation", &split_init_widgets)
      .def("render_string_transformation", &split_render)
      .def("get_description", &split_description)
      .def("get_code", &split_code)
      .def("is_valid_transformation", &split_is_valid)
      .def("_escape", &split_escape, py::arg("string"), kEscapeDoc)
      .def("test_set_split_string_input", &split_test_set, py::arg("column_name"), py::arg("separator"),
           py::arg("use_regular_expression") = false, py::arg("max_number_of_splits") = "0")
      .build(m);

  // The simple recipes share the same functions; _recipe is what leads an instance back to its
  // row.
  for (const auto& s : kSimple) {
    tbm::PyClass cls(s.cls, {base, TransformationPlugin});
    if (s.doc) cls.doc(s.doc);
    cls.attr("name", py::str(s.name))
        .attr("description", py::str(description_of(s.middle)))
        .attr("_recipe", py::str(s.cls))
        .def("init_string_transformation", &simple_init_widgets)
        .def("render_string_transformation", &simple_render)
        .def("get_description", &simple_description)
        .def("get_code", &simple_code_of)
        .def("get_written_columns", &simple_written_columns);
    // The lowercase recipe has a setter that also takes a suffix, so it is registered with a
    // function of its own. The other rows with a test_op share simple_test_set, and a row without
    // one gets no setter.
    if (s.test_op && std::string(s.cls) == "ToLowercase") {
      cls.def(s.test_op, &lowercase_test_set, py::arg("column_names") = py::none(), py::arg("suffix") = "_lower");
    } else if (s.test_op) {
      cls.def(s.test_op, &simple_test_set, py::arg("column_names") = py::none());
    }
    cls.build(m);
  }

  // The handler registered here proposes the chosen column's own name, so the step overwrites that
  // column unless the user types another name.
  tbm::PyClass("FindAndReplaceText", {base, TransformationPlugin})
      .doc("Find and replace a substring in a column")
      .attr("name", py::str("Find and replace text in column"))
      .attr("description", py::str(description_of(": substitute (partial) text in a single column ")))
      .def("__init__", &replace_init, py::kw_only(), py::arg("default_manipulation_options") = no_options)
      .def("user_changed_column_input", [](py::object self, py::object column) { use_column(self, column); },
           py::arg("column"))
      .def("_on_column_input_change", &on_column_input_change, py::arg("dropdown"))
      .def("init_string_transformation", &replace_init_widgets)
      .def("render_string_transformation", &replace_render)
      .def("get_description", &replace_description)
      .def("get_code", &replace_code)
      .def("get_written_columns", &target_written_columns)
      .def("is_valid_transformation", &replace_is_valid)
      .def("test_set_find_replace_input", &replace_test_set, py::arg("column_name"), py::arg("find_string"),
           py::arg("replace_string"), py::arg("use_regular_expression"))
      .build(m);

  // The position readers are registered as Python methods and called by name from the description,
  // code and validation functions, so their names have to stay in step with those calls.
  tbm::PyClass("ExtractText", {base, TransformationPlugin})
      .doc("Extract text based on position")
      .attr("name", py::str("Extract text based on position"))
      .attr("description", py::str(description_of(": extract a text from a column based on position of text ")))
      .def("init_string_transformation", &extract_init_widgets)
      .def("render_string_transformation", &extract_render)
      .def("user_changed_column_input", [](py::object self, py::object column) { use_column(self, column); },
           py::arg("column"))
      .def("_on_column_input_change", &on_column_input_change, py::arg("dropdown"))
      .def("_get_position_value", &position_value, py::arg("position_text_field"))
      .def("_get_start_position",
           [](py::object self) { return self.attr("_get_position_value")(self.attr("start_position")); })
      .def("_get_stop_position",
           [](py::object self) { return self.attr("_get_position_value")(self.attr("stop_position")); })
      .def("get_description", &extract_description)
      .def("get_code", &extract_code)
      .def("get_written_columns", &target_written_columns)
      .def("is_valid_transformation", &extract_is_valid)
      .build(m);
}
