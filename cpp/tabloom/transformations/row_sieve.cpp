// The transformation "Filter rows": conditions per column data type, condition rows joined
// from left to right with and/or, and the step that keeps or drops the matching rows.
#include "tbm/tbm.h"

#include <string>

namespace {

// Builds a boolean pandas mask from widgets and puts it into a .loc line. The step owns a section,
// the section holds rows, and a row holds one condition object, chosen from a table that fits the
// column's dtype. A change of column rebuilds the condition dropdown and the condition; a change
// of condition rebuilds the condition alone. Code and descriptions are read from the widgets on
// demand and folded from the first row to the last. Validity checks mostly raise a message for the
// user instead of returning false, and should run before code is asked for.
constexpr const char* kMod = "tabloom.transformations.row_sieve";

// ---------------------------------------------------------------------------------------
// small helpers

py::object mod_attr(const char* name) { return tbm::import_attr(kMod, name); }
// The name must be that of the class whose method makes the call, not the type of self: the search
// for the next method starts after that class, and a subclass name would lead back to the same
// method.
py::object super_(const char* cls, py::handle self) { return tbm::super_of(kMod, cls, self); }
py::object tbm_widget(const char* name) { return tbm::import_attr("tabloom.widgets", name); }

// Raises NotImplementedError without a message. The Python error has to be set first, because
// error_already_set picks up the pending error when it is constructed.
[[noreturn]] void raise_bare_not_implemented() {
  PyErr_SetNone(PyExc_NotImplementedError);
  throw py::error_already_set();
}

// printf-style filling of a template: template % (args...)
py::str fill(py::handle tmpl, py::tuple args) { return py::str(tmpl.attr("__mod__")(args)); }


// ---------------------------------------------------------------------------------------
// ConditionMixin and SimpleDropdownDefaultCondition

void condition_init(py::object self, py::object condition_row, py::object description_template,
                    py::object code_template, py::object first_render, py::kwargs) {
  // The mixin stands before VBox in the bases, so this call goes on to the VBox constructor,
  // without arguments. Keywords that a condition does not name, such as a preset value given to
  // "is missing", end in the unnamed kwargs and do not reach the widget.
  super_("ConditionMixin", self).attr("__init__")();
  self.attr("condition_row") = condition_row;
  self.attr("df") = condition_row.attr("df");
  self.attr("column") = condition_row.attr("column");
  self.attr("description_template") = description_template;
  self.attr("code_template") = code_template;
  // A condition built with the first display of a row must not pull the cursor to itself; one
  // built because the user picked another condition should. Hence first_render true gives focus
  // false, and the reverse.
  self.attr("focus_after_init") = py::bool_(!tbm::truthy(first_render));
}

// There is no false result: an empty text raises, so callers may ignore the return value. The
// comparison is with the exact empty text, so a single blank counts as a value, which a text
// condition may well need.
bool value_is_not_empty(py::object, py::object value, py::object value_name) {
  if (!value.equal(py::str(""))) return true;
  tbm::raise_tabloom_error("The " + tbm::to_str(value_name) + " is empty.<br>Please insert a value");
}

// The template has one %s here. The column is an argument and not part of the template, so a % in
// its name is not read as a placeholder. The name is HTML-escaped because descriptions are shown
// as markup.
py::str simple_description(py::object self) {
  return fill(self.attr("description_template"), py::make_tuple(tbm::escaped(self.attr("column"))));
}

// The column goes in as a Python literal: for a column named a, the template "[%s].isna()" after
// the frame placeholder becomes DF_OLD['a'].isna(), with DF_OLD standing for the placeholder's
// text.
py::str simple_code(py::object self) {
  return fill(self.attr("code_template"), py::make_tuple(tbm::code_literal(self.attr("column"))));
}

// ---------------------------------------------------------------------------------------
// text-input conditions

// One value field per condition row and kind (text or formula), taken over by each condition
// chosen in its place: what the user typed stays, also when it was typed into the field the
// page still showed while the kernel answered the choice. A text that a condition put there
// itself (a preset) goes with that condition. A field closed with the row's earlier column
// is made anew.
py::object taken_over_field(py::handle row, const std::string& slot, py::object value) {
  // The field is remembered on the row, so without a row there is nothing to take over and the
  // caller makes a new one.
  if (row.is_none()) return py::none();
  py::object field = py::getattr(row, slot.c_str(), py::none());
  // ipywidgets sets comm to None when a widget is closed, and a closed widget cannot be shown
  // again.
  if (field.is_none() || field.attr("comm").is_none()) return py::none();
  // The "_given" attribute holds the text the field had when it was last handed to a condition; a
  // difference means that it was edited since. With "ab" given and still "ab" in the field, the
  // text counts as a preset and is replaced by the new value. With "abc" in the field it counts as
  // typed.
  bool typed = !field.attr("value").equal(row.attr((slot + "_given").c_str()));
  // A typed text gives way only to a new condition that brings a preset of its own; an empty value
  // leaves it in place.
  if (!typed || tbm::truthy(value)) field.attr("value") = value;
  row.attr((slot + "_given").c_str()) = field.attr("value");
  return field;
}

// Registers a newly made field under the slot name, along with its starting text under the same
// name plus "_given". Both attributes must be written together, because taken_over_field reads the
// second without a default once it has found the first.
void keep_field(py::handle row, const std::string& slot, py::object field) {
  if (row.is_none()) return;
  row.attr(slot.c_str()) = field;
  row.attr((slot + "_given").c_str()) = field.attr("value");
}

py::object make_text(py::object self, py::object value, const char* placeholder) {
  py::object row = self.attr("condition_row");
  py::object field = taken_over_field(row, "_value_field", value);
  if (!field.is_none()) {
    // The one field serves conditions with different hints, such as "text" and the sample date, so
    // the hint has to be set again at a takeover.
    field.attr("_input").attr("placeholder") = placeholder;
    return field;
  }
  // The field is given the row, not the condition, as its execute target. The row outlives the
  // condition, so the target still holds after a later condition has taken the field over.
  field = tbm_widget("Text")("value"_a = value, "placeholder"_a = placeholder,
                             "focus_after_init"_a = self.attr("focus_after_init"), "execute"_a = row);
  keep_field(row, "_value_field", field);
  return field;
}

py::object field_value(py::object self) { return self.attr("textfield").attr("value"); }

bool textfield_is_valid(py::object self) {
  return self.attr("value_is_not_empty")(field_value(self)).cast<bool>();
}

// The base constructor must come first: make_text reads condition_row and focus_after_init, which
// condition_init sets. The preset is a named parameter so that it is not passed on with kwargs.
void simple_text_init(py::object self, py::args args, py::object value, py::kwargs kwargs) {
  super_("SimpleTextfieldCondition", self).attr("__init__")(*args, **kwargs);
  self.attr("textfield") = make_text(self, value, "value");
  self.attr("children") = py::make_tuple(self.attr("textfield"));
}

py::str simple_text_description(py::object self) {
  return fill(self.attr("description_template"),
              py::make_tuple(tbm::escaped(self.attr("column")), tbm::escaped(field_value(self))));
}

py::str simple_text_code(py::object self) {
  return fill(self.attr("code_template"),
              py::make_tuple(tbm::code_literal(self.attr("column")), tbm::code_literal(field_value(self))));
}

void simple_text_set(py::object self, py::object value) { self.attr("textfield").attr("value") = value; }

py::object make_checkbox(const char* description) {
  py::object box = tbm::ipywidget("Checkbox")("value"_a = false, "description"_a = description);
  box.attr("add_class")("tabloom-checkbox");
  return box;
}

// Just the text field is shared with the conditions before and after. Both checkboxes are made
// anew and start unticked, so choosing "contains" again resets the flags to a plain search that
// ignores case.
void contains_init(py::object self, py::args args, py::object value, py::kwargs kwargs) {
  super_("ContainsFilterTextfieldCondition", self).attr("__init__")(*args, **kwargs);
  self.attr("textfield") = make_text(self, value, "text");
  self.attr("case_sensitive_checkbox") = make_checkbox("case-sensitive");
  self.attr("regexp_checkbox") = make_checkbox("regular expression");
  py::list inner;
  inner.append(self.attr("textfield"));
  inner.append(self.attr("case_sensitive_checkbox"));
  inner.append(self.attr("regexp_checkbox"));
  self.attr("children") = py::make_tuple(tbm::ipywidget("VBox")(inner));
}

// The flags fill the third placeholder. For column a, text x and a ticked regular expression box
// the result is "a contains x (not case-sensitive, regular expression)".
py::str contains_description(py::object self) {
  bool case_sensitive = tbm::truthy(self.attr("case_sensitive_checkbox").attr("value"));
  bool regex = tbm::truthy(self.attr("regexp_checkbox").attr("value"));
  std::string flags = case_sensitive ? "case-sensitive" : "not case-sensitive";
  if (regex) flags += ", regular expression";
  return fill(self.attr("description_template"),
              py::make_tuple(tbm::escaped(self.attr("column")), tbm::escaped(field_value(self)), py::str("(" + flags + ")")));
}

// The flags are Python booleans, and %s prints them as True and False, which is what the generated
// call needs. With column a, text x and both boxes empty the arguments become 'x', case=False,
// regex=False, na=False.
py::str contains_code(py::object self) {
  py::bool_ case_sensitive(tbm::truthy(self.attr("case_sensitive_checkbox").attr("value")));
  py::bool_ regex(tbm::truthy(self.attr("regexp_checkbox").attr("value")));
  return fill(self.attr("code_template"), py::make_tuple(tbm::code_literal(self.attr("column")),
                                                         tbm::code_literal(field_value(self)), case_sensitive, regex));
}

void datetime_init(py::object self, py::args args, py::kwargs kwargs) {
  super_("DatetimeTextfieldCondition", self).attr("__init__")(*args, **kwargs);
  self.attr("textfield") = make_text(self, py::str(""), "2020-12-31 22:58:10");
  self.attr("children") = py::make_tuple(self.attr("textfield"));
}

// The check, the description and the code all go through this function, so the text that was
// tested is the one that is compared.
py::object trimmed(py::object self) { return py::str(field_value(self)).attr("strip")(); }

py::str datetime_description(py::object self) {
  return fill(self.attr("description_template"), py::make_tuple(tbm::escaped(self.attr("column")), tbm::escaped(trimmed(self))));
}

py::str datetime_code(py::object self) {
  return fill(self.attr("code_template"),
              py::make_tuple(tbm::code_literal(self.attr("column")), tbm::code_literal(trimmed(self))));
}

// The typed text is compared as pandas reads a date from a text: one it cannot read is told in
// words, before the comparison fails on it.
bool datetime_is_valid(py::object self) {
  // This raises on an empty field, so its result is not needed.
  textfield_is_valid(self);
  py::object text = trimmed(self);
  try {
    // The Timestamp is thrown away; the call is made for the exception it raises on a text it
    // cannot read.
    tbm::import_attr("pandas", "Timestamp")(text);
  } catch (py::error_already_set& e) {
    // pandas reports unreadable and out-of-range dates as ValueError or OverflowError; a month 13,
    // for instance, ends here. Any other exception is not about the typed text and is passed on
    // unchanged.
    if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_OverflowError)) throw;
    tbm::raise_tabloom_error("The value <b>" + tbm::to_str(tbm::escaped(text)) +
                             "</b> is no date that the column can be compared with.<br>Please type a date such "
                             "as 2020-12-31, or a date and time such as 2020-12-31 22:58:10");
  }
  return true;
}

void formula_init(py::object self, py::args args, py::object /*value*/, py::kwargs kwargs) {
  super_("FormulaCondition", self).attr("__init__")(*args, **kwargs);
  self.attr("column_names") = tbm::builtin("list")(self.attr("df").attr("columns"));
  py::object row = self.attr("condition_row");
  // Formula fields have a slot of their own, because the autocompleting widget and the plain text
  // field cannot stand in for each other.
  py::object input = taken_over_field(row, "_formula_field", py::str(""));
  if (input.is_none()) {
    input = tbm_widget("TbmAutocompleteTextV1")(
        "focus_after_init"_a = self.attr("focus_after_init"), "placeholder"_a = "Value",
        "column_names"_a = self.attr("column_names"), "margin_top"_a = 2, "nrows"_a = 1);
    keep_field(row, "_formula_field", input);
  } else {
    // Enter runs the row of the condition that holds the field now, not of the one before
    py::object before = py::getattr(row, "condition", py::none());
    // The row's condition attribute is replaced only after this constructor has returned, so at
    // this point it still names the previous condition. That one may be of a class without
    // _on_submit, hence the default None.
    py::object submit = before.is_none() ? py::object(py::none()) : py::getattr(before, "_on_submit", py::none());
    if (!submit.is_none()) input.attr("on_submit")(submit, "remove"_a = true);
  }
  self.attr("formula_input") = input;
  input.attr("on_submit")(tbm::bound(self, "_on_submit"));
  self.attr("children") = py::make_tuple(input);
}

// Enter runs the whole step and not just this condition: the call goes to the row, from there to
// the section's transformation, and on to its execute().
void formula_on_submit(py::object self, py::object) { self.attr("condition_row").attr("execute")(); }

py::object formula_value(py::object self) { return self.attr("formula_input").attr("value"); }

// A line break typed or pasted into the one-line field would split the exported code: it
// reads as a blank.
py::str one_line(py::handle text) {
  py::object s = py::reinterpret_borrow<py::object>(text);
  // The two-character break has to be replaced first. "a\r\nb" then becomes "a b"; with the single
  // characters first it would get two blanks.
  for (const char* brk : {"\r\n", "\n", "\r"}) s = s.attr("replace")(brk, " ");
  return py::str(s);
}

// Column names in the typed text are replaced by code that reads them from the frame, so a bare
// name left in the result is not a column. An empty text gives None, which would be printed into
// the code as the word None; formula_is_valid refuses it beforehand.
py::object parse_formula(py::object self, py::object formula) {
  if (!PyUnicode_Check(formula.ptr())) tbm::raise_type_error("formula must be a str");
  if (py::len(formula) == 0) return py::none();
  return tbm::import_attr("tabloom.transformations.formula_column_step", "_replace_column_names")(
      one_line(formula), self.attr("column_names"));
}

// The names that the step's code can see besides the frame: the notebook's (through the
// frame keeper), pandas, numpy and the builtins.
py::set known_names(py::object self) {
  py::set names;
  // DF_OLD is the name check_formula puts in for the frame's placeholder, so it has to be known or
  // a column reference would be refused.
  names.add(py::str("DF_OLD"));
  names.add(py::str("pd"));
  names.add(py::str("np"));
  for (auto name : tbm::builtin("dir")(tbm::import_module("builtins"))) names.add(name);
  // The notebook's names are reached through a chain of owners. If a link is missing, as for a
  // condition whose row has no section, the fixed names and the builtins still serve; other errors
  // are passed on.
  try {
    py::object symbols = self.attr("condition_row").attr("condition_section").attr("transformation")
                             .attr("frame_keeper").attr("symbols");
    for (auto name : symbols) names.add(name);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_AttributeError)) throw;
  }
  return names;
}

// The typed text is escaped here, but the reason is inserted as it comes, so a caller that puts
// user text into it must escape that part first, as check_formula does with an unknown name.
[[noreturn]] void raise_not_a_number(py::handle text, const std::string& why) {
  tbm::raise_tabloom_error("The value must be a number or an expression that gives one (such as 20, 2.5 or the "
                           "name of a number column). &quot;" + tbm::html_escape(tbm::to_str(text)) + "&quot; is not: " + why);
}

// The typed value must read as one expression whose names the step can resolve. What it
// gives is only known when the step runs; a text that cannot be a number at all is told
// here, in words, before any code runs.
void check_formula(py::object self, py::object text) {
  py::object parsed = self.attr("_parse_formula")(text);
  py::module_ ast = tbm::import_module("ast");
  py::object tree;
  try {
    // the frame's placeholder is no Python name: it reads as the one the step gives it
    std::string code = tbm::replace_code_placeholder(tbm::to_str(parsed), "DF_OLD", "");
    // Mode "eval" takes one expression and refuses statements such as an assignment. The
    // parentheses keep a leading blank from being read as an indentation error. Parsing runs
    // nothing.
    tree = ast.attr("parse")("(" + code + ")", "<value>", "eval");
  } catch (py::error_already_set& e) {
    // Syntax errors are the usual case; some Python versions report a null character in the source
    // as ValueError.
    if (!e.matches(PyExc_SyntaxError) && !e.matches(PyExc_ValueError)) throw;
    raise_not_a_number(text, "it is not a complete expression.");
  }
  // "12,5" is valid Python, a tuple of 12 and 5, so it passes the parser and has to be caught
  // here. The pattern matches that text and the user is told about the decimal point; "1,2,3" is a
  // tuple too but does not match, and gets the message about a list.
  if (py::isinstance(tree.attr("body"), ast.attr("Tuple"))) {
    bool decimal_comma = tbm::truthy(tbm::import_attr("re", "fullmatch")(R"(\s*[-+]?\d+,\d+\s*)", text));
    raise_not_a_number(text, decimal_comma ? "write decimals with a point, e.g. 12.5."
                                           : "it is a list of values, not one.");
  }
  // The set is built once, ahead of the loop, because it imports and lists the builtins and walks
  // the notebook's symbols.
  py::set known = known_names(self);
  py::object name_type = ast.attr("Name");
  // The walk visits nested nodes as well, so a name deep inside a call is tested. Attributes are
  // no Name nodes: in np.pi it is np that is looked up, while a wrong attribute shows when the
  // code runs.
  for (auto node : ast.attr("walk")(tree)) {
    if (!py::isinstance(node, name_type)) continue;
    py::object id = node.attr("id");
    if (!known.contains(id)) {
      raise_not_a_number(text, tbm::html_escape(tbm::to_str(id)) + " is neither a column nor a known name.");
    }
  }
}

// Returns true or raises; the empty text is handled first so that the user gets the plain message
// and not one about a faulty expression.
bool formula_is_valid(py::object self) {
  py::object text = formula_value(self);
  self.attr("value_is_not_empty")(text);
  check_formula(self, text);
  return true;
}

py::str formula_description(py::object self) {
  return fill(self.attr("description_template"),
              py::make_tuple(tbm::escaped(self.attr("column")), tbm::escaped(formula_value(self))));
}

// The parsed formula goes in unquoted, as an expression, unlike the texts of the other conditions.
// Column age with > and the value 20 gives DF_OLD['age'] > 20, where a quoted '20' would compare
// numbers with a text.
py::str formula_code(py::object self) {
  py::object parsed = self.attr("_parse_formula")(formula_value(self));
  return fill(self.attr("code_template"), py::make_tuple(tbm::code_literal(self.attr("column")), parsed));
}

void formula_set(py::object self, py::object value) {
  // The field holds text, so a number given by a test, such as 20, is turned into "20" first.
  self.attr("formula_input").attr("value") = py::str(value);
}

// ---------------------------------------------------------------------------------------
// value-list condition and its two value selectors

void textfield_selector_init(py::object self, py::object focus_after_init, py::kwargs kwargs) {
  // The mixin's constructor has to run first, since it supplies the delete_selector_button used
  // below.
  super_("TextfieldSelector", self).attr("__init__")(**kwargs);
  self.attr("text_input") = tbm_widget("Text")("focus_after_init"_a = focus_after_init, "width"_a = "xs");
  self.attr("children") = py::make_tuple(self.attr("text_input"), self.attr("delete_selector_button"));
}

void textfield_group_init(py::object self, py::args args, py::object focus_after_init, py::kwargs kwargs) {
  super_("TextfieldSelectorGroup", self).attr("__init__")(*args, **kwargs);
  // Must be set before init_selector_group, because textfield_group_initial reads it when the
  // first field is asked for.
  self.attr("focus_after_init") = focus_after_init;
  self.attr("init_selector_group")("add_button_text"_a = "add value");
  self.attr("children") = py::make_tuple(self.attr("selector_group"), self.attr("add_selector_button"));
}

// The first field has no delete button, so the user cannot remove the last place to type a value.
py::object textfield_group_initial(py::object self) {
  return self.attr("create_selector")("show_delete_button"_a = false,
                                      "focus_after_init"_a = self.attr("focus_after_init"));
}

// An added field takes the focus whatever the group was told, since the user has just asked for it
// and will type next.
py::object textfield_group_new(py::object self) {
  return self.attr("create_selector")("show_delete_button"_a = true, "focus_after_init"_a = true);
}

py::object textfield_group_create(py::object self, py::object show_delete_button, py::object focus_after_init,
                                  py::kwargs kwargs) {
  return mod_attr("TextfieldSelector")("selector_group"_a = self, "show_delete_button"_a = show_delete_button,
                                       "focus_after_init"_a = focus_after_init, **kwargs);
}

// Fields left empty are skipped, so an added but unused field does not search for the empty text.
// Order and repeated values stay as typed; a repeat changes nothing in isin().
py::list textfield_group_values(py::object self) {
  py::list values;
  for (auto item : self.attr("get_selectors")()) {
    py::object text = item.attr("text_input").attr("value");
    if (!text.equal(py::str(""))) values.append(text);
  }
  return values;
}

// Has the same method name as the text field group, so the condition can ask its selector for
// values without knowing which of the two it holds.
py::list selectize_values(py::object self) { return tbm::builtin("list")(self.attr("value")); }

bool is_categorical(py::handle dtype) {
  return py::isinstance(dtype, tbm::import_attr("pandas", "CategoricalDtype"));
}

// The texts among the distinct values, in order of first appearance.
py::list text_options(py::handle uniques) {
  py::list options;
  // NumPy arrays turn their elements into plain Python objects through tolist(); pandas extension
  // arrays that lack the method are read by iteration. Missing values are no str and drop out in
  // the loop.
  py::object values = py::hasattr(uniques, "tolist") ? uniques.attr("tolist")() : tbm::builtin("list")(uniques);
  for (auto v : values) {
    if (PyUnicode_Check(v.ptr())) options.append(v);
  }
  return options;
}

// Options are pairs of label and value. Category 1 becomes ("1", 1): the user sees text while
// isin() gets the number. The list comes from the dtype, so categories that no row uses are
// offered too.
py::list category_options(py::object series) {
  py::list options;
  for (auto category : series.attr("cat").attr("categories").attr("tolist")()) {
    options.append(py::make_tuple(py::str(category), category));
  }
  return options;
}

// The constructor below calls this for categorical columns and goes straight to text_options
// otherwise, because it has already computed unique() for the count. Both ways must offer the same
// options.
py::list value_options(py::object, py::object series) {
  if (is_categorical(series.attr("dtype"))) return category_options(series);
  return text_options(series.attr("unique")());
}

void values_condition_init(py::object self, py::args args, py::kwargs kwargs) {
  super_("MultiColumnValuesCondition", self).attr("__init__")(*args, **kwargs);
  py::object series = self.attr("df")[self.attr("column")];
  // The comparison is strict: with the limit at 100000, a column with 99999 distinct values gets
  // the dropdown and one with 100000 gets the text fields. The limit is read from the module at
  // each construction, so changing the module attribute takes effect.
  long long threshold = mod_attr("MAX_UNIQUE_COLUMN_VALUES_FOR_DROPDOWN").cast<long long>();
  // Starts as a null handle, not as Python's None; the test further down relies on that to see
  // that no dropdown was made.
  py::object selector;
  if (is_categorical(series.attr("dtype"))) {
    long long count = series.attr("nunique")().cast<long long>();
    if (count < threshold) {
      selector = mod_attr("SelectizeValueSelector")("options"_a = self.attr("_get_value_options")(series),
                                                    "width"_a = "md", "placeholder"_a = "Choose values",
                                                    "focus_after_init"_a = self.attr("focus_after_init"));
    }
  } else {
    // nunique() is the number of non-missing values among unique(): one scan gives both the
    // count and, below the threshold, the options.
    py::object uniques = series.attr("unique")();
    py::object missing = tbm::import_attr("pandas", "isna")(uniques);
    // For the distinct values a, b and nan the length is 3 and one is missing, so the count is 2.
    // An object column can hold None and nan side by side; both are subtracted.
    long long count = static_cast<long long>(py::len(uniques)) - missing.attr("sum")().cast<long long>();
    if (count < threshold) {
      selector = mod_attr("SelectizeValueSelector")("options"_a = text_options(uniques), "width"_a = "md",
                                                    "placeholder"_a = "Choose values",
                                                    "focus_after_init"_a = self.attr("focus_after_init"));
    }
  }
  if (!selector) {
    // Too many values for a dropdown: the user types them instead.
    selector = mod_attr("TextfieldSelectorGroup")("focus_after_init"_a = self.attr("focus_after_init"));
  }
  self.attr("selector_group") = selector;
  self.attr("children") = py::make_tuple(selector);
}

py::object values_list(py::object self) { return self.attr("selector_group").attr("get_value_list")(); }

// An empty list would be valid code that matches no row, so it is refused with a message instead
// of silently giving an empty frame.
bool values_is_valid(py::object self) {
  if (py::len(self.attr("_get_value_list")()) > 0) return true;
  tbm::raise_tabloom_error("No value is chosen in the condition on column <b>" + tbm::to_str(tbm::escaped(self.attr("column"))) +
                           "</b>.<br>Please choose (or type) at least one value of the column, or remove the condition");
}

py::str values_description(py::object self) {
  py::object values = self.attr("_get_value_list")();
  return fill(self.attr("description_template"),
              py::make_tuple(tbm::escaped(self.attr("column")), tbm::escaped(py::str(tbm::list_to_string(values, false)))));
}

// The values become one list literal: a and b chosen in column c give DF_OLD['c'].isin(['a',
// 'b']). Elements keep their types, so a numeric category is written without quotes.
py::str values_code(py::object self) {
  py::object values = tbm::builtin("list")(self.attr("_get_value_list")());
  return fill(self.attr("code_template"), py::make_tuple(tbm::code_literal(self.attr("column")), tbm::code_literal(values)));
}

// ---------------------------------------------------------------------------------------
// catalogue

py::dict entry(py::module_ m, const char* cls, const char* description_template, const char* fragment) {
  // The number of %s in both templates must match the arguments that the named class fills in: one
  // for the conditions without input, two for those with a value, and for "contains" three in the
  // description and four in the code. A mismatch raises a TypeError from the % operator.
  py::dict kwargs;
  kwargs["description_template"] = description_template;
  kwargs["code_template"] = std::string(tbm::DF_OLD) + fragment;
  py::dict e;
  e["embeddable_class"] = m.attr(cls);
  e["embeddable_kwargs"] = kwargs;
  return e;
}

void add_missing_entries(py::module_ m, py::dict table) {
  table["is missing"] = entry(m, "SimpleDropdownDefaultCondition", "%s is missing", "[%s].isna()");
  table["is not missing"] = entry(m, "SimpleDropdownDefaultCondition", "%s is not missing", "[%s].notna()");
}

void add_comparisons(py::module_ m, py::dict table, const char* cls) {
  // The operator serves as key, label and code alike. For "<=" the description is "%s <= %s" and
  // the fragment "[%s] <= %s". Python dicts keep insertion order, so this is also the order in the
  // dropdown.
  for (const char* op : {"<", "<=", "==", "!=", ">", ">="}) {
    std::string description = std::string("%s ") + op + " %s";
    std::string fragment = std::string("[%s] ") + op + " %s";
    table[op] = entry(m, cls, description.c_str(), fragment.c_str());
  }
}

// Typed texts enter the code as literals (string_to_code), so no template quotes them.
void build_catalogue(py::module_ m) {
  // Must stay equal to the key of the entry below, since row_test_filter selects the condition by
  // this label. GREATER_THAN_LABEL depends on the key ">" in the same way.
  m.attr("STARTS_WITH_LABEL") = "starts with";
  py::dict text;
  // The first entry of a table is what a row starts with when no preset is given, so the order of
  // the entries matters.
  text["has value(s)"] = entry(m, "MultiColumnValuesCondition", "%s is one of: %s", "[%s].isin(%s)");
  // na=False makes a missing value count as no match. Without it an object column's mask could
  // contain missing values, which .loc refuses and which "Drop rows" could not negate.
  text["starts with"] = entry(m, "SimpleTextfieldCondition", "%s starts with %s", "[%s].str.startswith(%s, na=False)");
  text["contains"] = entry(m, "ContainsFilterTextfieldCondition", "%s contains %s %s",
                           "[%s].str.contains(%s, case=%s, regex=%s, na=False)");
  text["ends with"] = entry(m, "SimpleTextfieldCondition", "%s ends with %s", "[%s].str.endswith(%s, na=False)");
  add_missing_entries(m, text);
  m.attr("STRING_DROPDOWN_OPTIONS") = text;

  py::dict datetime;
  add_comparisons(m, datetime, "DatetimeTextfieldCondition");
  add_missing_entries(m, datetime);
  m.attr("DATETIME_DROPDOWN_OPTIONS") = datetime;

  m.attr("GREATER_THAN_LABEL") = ">";
  py::dict numeric;
  add_comparisons(m, numeric, "FormulaCondition");
  add_missing_entries(m, numeric);
  m.attr("NUMERIC_DROPDOWN_OPTIONS") = numeric;

  py::dict boolean;
  boolean["is True"] = entry(m, "SimpleDropdownDefaultCondition", "%s is True", "[%s] == True");
  boolean["is False"] = entry(m, "SimpleDropdownDefaultCondition", "%s is False", "[%s] == False");
  add_missing_entries(m, boolean);
  m.attr("BOOLEAN_DROPDOWN_OPTIONS") = boolean;

  py::dict categorical;
  // This table is for categories that are not text. They have no .str methods, so the text
  // conditions are left out.
  categorical["has value(s)"] = entry(m, "MultiColumnValuesCondition", "%s is one of: %s", "[%s].isin(%s)");
  add_missing_entries(m, categorical);
  m.attr("CATEGORICAL_DROPDOWN_OPTIONS") = categorical;

  // These two texts take the place of a table in dropdown_options. They let a row remember that
  // its column cannot be filtered, and why; is_sentinel tells them from a real table.
  m.attr("SHOW_UNSUPPORTED_DTYPE_WARNING") = "SHOW_UNSUPPORTED_DTYPE_WARNING";
  m.attr("SHOW_MIXED_OBJECT_COLUMN_WARNING") = "SHOW_MIXED_OBJECT_COLUMN_WARNING";
}

// ---------------------------------------------------------------------------------------
// ConditionRow

void set_outlet(py::object self, py::list widgets_after_column);

bool is_sentinel(py::handle options) {
  if (!PyUnicode_Check(options.ptr())) return false;
  return options.equal(mod_attr("SHOW_UNSUPPORTED_DTYPE_WARNING")) ||
         options.equal(mod_attr("SHOW_MIXED_OBJECT_COLUMN_WARNING"));
}

void row_init(py::object self, py::object df, py::object column, py::object default_filter,
              py::object default_filter_kwargs, py::object focus_after_init, py::object selector_group,
              py::object show_delete_button, py::kwargs kwargs) {
  super_("ConditionRow", self)
      .attr("__init__")("selector_group"_a = selector_group, "show_delete_button"_a = show_delete_button, **kwargs);
  self.attr("df") = df;
  self.attr("condition_section") = selector_group;
  // The flag for the delete button also marks an added row. The first row has neither a button nor
  // a connector, as there is nothing before it to be joined to.
  self.attr("is_added_item") = show_delete_button;
  self.attr("has_connector") = show_delete_button;
  self.attr("column") = py::none();
  self.attr("column_dtype") = py::none();

  // The callback is bound in the constructor and may run before the rest of the row exists, so
  // row_on_column_change has to check for condition_outlet. Creating the outlet earlier would
  // defeat that check.
  self.attr("column_dropdown") = tbm_widget("Singleselect")(
      "options"_a = tbm::builtin("list")(df.attr("columns")), "value"_a = column,
      "focus_after_init"_a = focus_after_init, "set_soft_value"_a = column.is_none(), "placeholder"_a = "Choose",
      "width"_a = "xs", "on_change"_a = tbm::bound(self, "_on_column_change"));

  if (tbm::truthy(show_delete_button)) {
    py::list options;
    // The label is what descriptions show, the value is the operator written into the code.
    options.append(py::make_tuple("and", mod_attr("AND_CONNECTOR_STRING")));
    options.append(py::make_tuple("or", mod_attr("OR_CONNECTOR_STRING")));
    self.attr("connector") = tbm_widget("Singleselect")(
        "options"_a = options, "placeholder"_a = "Logic", "focus_after_init"_a = true, "width"_a = "xs",
        "set_soft_value"_a = true, "on_change"_a = tbm::bound(self, "_on_connector_change"));
  } else {
    // An empty label fills the connector's place, so the layout below is the same for both kinds
    // of row.
    self.attr("connector") = tbm::ipywidget("HTML")("");
  }
  self.attr("condition_outlet") = tbm::ipywidget("HBox")();
  self.attr("condition_outlet").attr("add_class")("tabloom-condition-outlet");
  py::list top;
  top.append(self.attr("connector"));
  top.append(self.attr("delete_selector_button"));
  self.attr("children") = py::make_tuple(tbm::ipywidget("HBox")(top), self.attr("condition_outlet"));

  // Copied so that the caller's dict is not shared with the row. The presets are used for this
  // first display only: the change callbacks do not pass them on.
  py::dict filter_kwargs = default_filter_kwargs.is_none() ? py::dict() : tbm::dict_copy(default_filter_kwargs);
  self.attr("_update_selected_column")("default_filter"_a = default_filter, "default_filter_kwargs"_a = filter_kwargs,
                                       "first_render"_a = true);
}

// A new column starts without the presets given at construction, since they were meant for the
// first column and may not suit another dtype.
void row_on_column_change(py::object self, py::object) {
  // the dropdown may report its first value while it is being built
  if (!py::hasattr(self, "condition_outlet")) return;
  self.attr("_update_selected_column")("first_render"_a = false);
}

// On the first display the dropdown is created before the details outlet. A change reported in
// between is skipped, because row_render_valid fills the outlet itself afterwards.
void row_on_condition_change(py::object self, py::object) {
  if (!py::hasattr(self, "condition_details_outlet")) return;
  self.attr("_update_condition_details_outlet")("first_render"_a = false);
}

// Nothing needs rebuilding, as the connector's value is read when the code is made. The cursor
// just moves on to the next input.
void row_on_connector_change(py::object self, py::object) { self.attr("column_dropdown").attr("focus")(); }

// A frame without columns, or a label held by several columns, has no single column to
// filter: the row says so and stays invalid.
bool show_column_problem(py::object self) {
  py::object column = self.attr("column");
  std::string text;
  // Has to be tested before the column is looked up: with no columns there is no label that
  // df[column] could find. For a repeated label pandas returns a DataFrame instead of a Series,
  // which the second test relies on.
  if (py::len(self.attr("df").attr("columns")) == 0) {
    text = "The dataframe has no columns.";
  } else if (py::isinstance(self.attr("df")[column], tbm::import_attr("pandas", "DataFrame"))) {
    text = "The column '" + tbm::html_escape(tbm::to_str(column)) +
           "' exists more than once and cannot be filtered.<br>Please give the columns distinct names first.";
  } else {
    return false;
  }
  // The dtype of an earlier column must not linger, and the marker in dropdown_options is what
  // makes row_is_valid refuse the row. The condition object of the earlier column may still be
  // there, but is no longer asked.
  self.attr("column_dtype") = py::none();
  self.attr("dropdown_options") = mod_attr("SHOW_UNSUPPORTED_DTYPE_WARNING");
  py::list w;
  w.append(tbm::ipywidget("HTML")(text));
  set_outlet(self, w);
  return true;
}

// The keywords (presets and first_render) are handed through unread to the methods that use them.
// The problem check must come before the dtype is read, because a DataFrame, returned for a
// repeated label, has no dtype attribute.
void row_update_selected_column(py::object self, py::kwargs kwargs) {
  self.attr("column") = self.attr("column_dropdown").attr("value");
  if (show_column_problem(self)) return;
  self.attr("column_dtype") = self.attr("df")[self.attr("column")].attr("dtype");
  self.attr("_update_condition_dropdown")(**kwargs);
}

// The order of the tests matters, since the pandas predicates overlap; an earlier test takes the
// cases that a later one would sort wrongly.
py::object row_dropdown_options(py::object self) {
  py::module_ types = tbm::import_module("pandas.api.types");
  py::object t = self.attr("column_dtype");
  py::object series = self.attr("df")[self.attr("column")];
  // A categorical column is judged by its categories: text categories allow the .str conditions,
  // others get the short table.
  if (is_categorical(t)) {
    py::object inner = series.attr("cat").attr("categories").attr("dtype");
    if (tbm::truthy(types.attr("is_object_dtype")(inner)) || tbm::truthy(types.attr("is_string_dtype")(inner))) {
      return mod_attr("STRING_DROPDOWN_OPTIONS");
    }
    return mod_attr("CATEGORICAL_DROPDOWN_OPTIONS");
  }
  // Comes before the string test because pandas may count the object dtype as string; mixed
  // columns would then be offered text conditions.
  if (tbm::truthy(types.attr("is_object_dtype")(t))) {
    // Looks at the first 10000 rows to keep the choice quick on long frames, so another type
    // further down goes unnoticed here.
    std::string inferred = tbm::to_str(types.attr("infer_dtype")(series.attr("head")(10000)));
    // "empty": no values, or only missing ones; such a column is filtered as text
    if (inferred == "string" || inferred == "empty") return mod_attr("STRING_DROPDOWN_OPTIONS");
    return mod_attr("SHOW_MIXED_OBJECT_COLUMN_WARNING");
  }
  if (tbm::truthy(types.attr("is_string_dtype")(t))) return mod_attr("STRING_DROPDOWN_OPTIONS");
  if (tbm::truthy(types.attr("is_datetime64_any_dtype")(t))) return mod_attr("DATETIME_DROPDOWN_OPTIONS");
  // Comes before the numeric test, because pandas counts bool as numeric and such a column would
  // get the comparison table.
  if (tbm::truthy(types.attr("is_bool_dtype")(t))) return mod_attr("BOOLEAN_DROPDOWN_OPTIONS");
  if (tbm::truthy(types.attr("is_numeric_dtype")(t))) return mod_attr("NUMERIC_DROPDOWN_OPTIONS");
  // Reached by dtypes such as timedelta, which none of the tests accepts.
  return mod_attr("SHOW_UNSUPPORTED_DTYPE_WARNING");
}

// Shows the given widgets after the column dropdown; what the outlet showed before is closed,
// but for what the new widgets show again (a value field the new condition took over).
void set_outlet(py::object self, py::list widgets_after_column) {
  py::list children;
  // The column dropdown is listed again each time. Left out, it would be closed with the old
  // widgets and the user could not choose another column.
  children.append(self.attr("column_dropdown"));
  for (auto w : widgets_after_column) children.append(w);
  tbm::replace_children(self.attr("condition_outlet"), children);
}

// Logs the dtype as a missing feature and then tells the user. The dtype and the contact are
// escaped because the text is shown as HTML; without a configured contact the sentence ends
// without one.
void row_show_unsupported(py::object self) {
  std::string dtype = tbm::to_str(self.attr("column_dtype"));
  tbm::import_attr("tabloom.helper", "log_error")("missing feature", self, "unsupported column dtype: " + dtype);
  std::string contact = tbm::to_str(tbm::import_attr("tabloom.config", "get_option")("deployment.contact_email"));
  std::string text = "Sorry, columns with type <b>" + tbm::html_escape(dtype) + "</b> cannot be filtered yet. ";
  text += contact.empty() ? "If you need this, please contact us."
                          : "If you need this, please contact us via " + tbm::html_escape(contact);
  py::list w;
  w.append(tbm::ipywidget("HTML")(text));
  set_outlet(self, w);
}

void row_show_mixed(py::object self) {
  std::string text = "The column '" + tbm::html_escape(tbm::to_str(self.attr("column"))) +
                     "' cannot be filtered because it has the dtype 'object' and contains values with multiple "
                     "types.<br>\n                    If you want to filter this column, <b>please convert the column "
                     "into a string</b> by using the <b>\"To String\"</b> transformation.";
  py::list items;
  items.append(tbm::ipywidget("HTML")(text));
  items.append(tbm_widget("Button")("description"_a = "Convert To String",
                                    "on_click"_a = tbm::bound(self, "_open_to_string"), "style"_a = "primary"));
  py::list w;
  w.append(tbm::ipywidget("VBox")(items));
  set_outlet(self, w);
}

// Opens the conversion step in the side window with this row's column already chosen. The row
// itself is left as it is, so it stays invalid for now.
void row_open_to_string(py::object self, py::object) {
  py::object transformer_class = tbm::import_attr("tabloom.transformations", "ToStringTransformer");
  py::object frame_keeper = self.attr("condition_section").attr("transformation").attr("frame_keeper");
  py::object main_window = frame_keeper.attr("zavirozi");
  py::object step = transformer_class("column"_a = self.attr("column"), "frame_keeper"_a = frame_keeper,
                                      "parent_tabs"_a = main_window.attr("parent_tabs"));
  step.attr("_close_when_dropped") = true;
  step.attr("add_to")(main_window.attr("side_window_outlet"));
}

// The result is stored before anything is shown, since row_is_valid and row_update_details both
// read it from the row. The keywords matter just for a real table; the two warnings have no use
// for them.
void row_update_condition_dropdown(py::object self, py::kwargs kwargs) {
  py::object options = self.attr("_get_dropdown_options")();
  self.attr("dropdown_options") = options;
  if (options.equal(mod_attr("SHOW_UNSUPPORTED_DTYPE_WARNING"))) {
    self.attr("_show_unsupported_column_type_warning")();
  } else if (options.equal(mod_attr("SHOW_MIXED_OBJECT_COLUMN_WARNING"))) {
    self.attr("_show_mixed_object_column_warning")();
  } else {
    self.attr("_render_valid_condition_dropdown")(**kwargs);
  }
}

void row_render_valid(py::object self, py::object default_filter, py::object first_render, py::kwargs kwargs) {
  py::object table = self.attr("dropdown_options");
  py::list labels = tbm::builtin("list")(table);
  // a preset label that this table does not offer falls back to the first condition
  bool known = !default_filter.is_none() && table.contains(default_filter);
  self.attr("condition_dropdown") = tbm_widget("Singleselect")(
      "options"_a = labels, "value"_a = known ? default_filter : py::none(),
      "focus_after_init"_a = !tbm::truthy(first_render), "set_soft_value"_a = !known,
      "on_change"_a = tbm::bound(self, "_on_condition_change"), "width"_a = "xs");
  // The outlet must exist before the details are updated, because that method puts the condition
  // into it. The finished widgets are shown last.
  self.attr("condition_details_outlet") = tbm::ipywidget("HBox")();
  self.attr("condition_details_outlet").attr("add_class")("tabloom-condition-details");
  // first_render is a named parameter and so is not among these kwargs; the details fall back to
  // their default true. After a change of column the condition dropdown therefore gets the focus
  // and the value field does not compete for it.
  self.attr("_update_condition_details_outlet")(**kwargs);
  py::list w;
  w.append(self.attr("condition_dropdown"));
  w.append(self.attr("condition_details_outlet"));
  set_outlet(self, w);
}

void row_update_details(py::object self, py::object default_filter_kwargs, py::object first_render, py::kwargs) {
  py::object e = self.attr("dropdown_options")[self.attr("condition_dropdown").attr("value")];
  // The catalogue entry is shared by all rows of the kernel, so it is copied before presets and
  // first_render are written into it.
  py::dict kw = tbm::dict_copy(e["embeddable_kwargs"]);
  if (!default_filter_kwargs.is_none()) {
    // Presets win over the catalogue's keywords of the same name.
    for (auto item : tbm::dict_copy(default_filter_kwargs)) kw[item.first] = item.second;
  }
  kw["first_render"] = first_render;
  // The new condition is built while the old one is still open, so that it can take over the value
  // field; taken_over_field refuses a closed one. Replacing the children first would lose what the
  // user typed.
  py::object condition = e["embeddable_class"](self, **kw);
  self.attr("condition") = condition;
  tbm::replace_children(self.attr("condition_details_outlet"), py::make_tuple(condition));
}

void row_execute(py::object self) { self.attr("condition_section").attr("transformation").attr("execute")(); }

// A column that cannot be filtered raises instead of giving false, so the user learns which row is
// at fault. Both tests come before the condition is used, as such a row may have none.
py::object row_is_valid(py::object self) {
  if (py::len(self.attr("df").attr("columns")) == 0) {
    tbm::raise_tabloom_error("The dataframe has no columns.<br>Please remove the filter.");
  }
  if (is_sentinel(self.attr("dropdown_options"))) {
    tbm::raise_tabloom_error("The column '" + tbm::html_escape(tbm::to_str(self.attr("column"))) +
                             "' cannot be filtered.<br>Please remove the column from the filter.");
  }
  return self.attr("condition").attr("is_valid_condition")();
}

// The first row gives its bare condition, a later one for example & (DF_OLD['a'] > 1). The
// parentheses are required: in Python & and | bind tighter than comparisons, so without them the
// operator would take the neighbouring operands.
py::str row_code(py::object self) {
  py::str code = self.attr("condition").attr("get_code")();
  if (!tbm::truthy(self.attr("has_connector"))) return code;
  return py::str(tbm::to_str(self.attr("_get_connector_code")()) + " (" + tbm::to_str(code) + ")");
}

// Asking the first row for a connector is a programming error and raises, while the description
// below gives an empty text, which section_build can skip over.
py::object row_connector_code(py::object self) {
  if (!tbm::truthy(self.attr("has_connector"))) tbm::raise(PyExc_Exception, "The condition has no connector");
  return self.attr("connector").attr("value");
}

py::str row_description(py::object self) {
  py::str description = self.attr("condition").attr("get_description")();
  if (!tbm::truthy(self.attr("has_connector"))) return description;
  return py::str("<b>" + tbm::to_str(self.attr("get_connector_description")()) + "</b> (" +
                 tbm::to_str(description) + ")");
}

py::str row_connector_description(py::object self) {
  if (!tbm::truthy(self.attr("has_connector"))) return py::str("");
  // The label ("and") is for readers; row_connector_code uses the value ("&").
  py::object label = self.attr("connector").attr("label");
  return label.is_none() ? py::str("") : py::str(label);
}

// Describes the row by dtype and condition, without column name or typed value: an added row on an
// int64 column gives "and int64 >".
py::str row_metadescription(py::object self) {
  std::string text = tbm::to_str(self.attr("column_dtype")) + " " +
                     tbm::to_str(self.attr("condition_dropdown").attr("value"));
  if (!tbm::truthy(self.attr("has_connector"))) return py::str(text);
  return py::str(tbm::to_str(self.attr("get_connector_description")()) + " " + text);
}

// The facts are keys with the value true, so the section can merge the rows' dicts: two rows with
// the same dtype simply leave one entry.
py::dict row_metainfos(py::object self) {
  py::dict facts;
  facts[py::str("condition_column_dtype_" + tbm::to_str(self.attr("column_dtype")))] = true;
  facts[py::str("condition_type_" + tbm::to_str(self.attr("condition_dropdown").attr("value")))] = true;
  if (tbm::truthy(self.attr("has_connector"))) {
    facts[py::str("condition_connector_" + tbm::to_str(self.attr("get_connector_description")()))] = true;
  }
  return facts;
}

// Setting the value is meant to trigger the same callback as a choice by the user, which rebuilds
// the condition dropdown and the condition.
void row_test_select_column(py::object self, py::object column) {
  self.attr("column_dropdown").attr("value") = column;
}

void row_test_filter(py::object self, py::object greater_than, py::object starts_with) {
  if (!greater_than.is_none()) {
    // The dropdown must be set first: its change callback replaces the row's condition, and the
    // value has to go to the new one. For that reason condition is read again on the next line.
    self.attr("condition_dropdown").attr("value") = mod_attr("GREATER_THAN_LABEL");
    self.attr("condition").attr("test_set_value")(greater_than);
  }
  if (!starts_with.is_none()) {
    self.attr("condition_dropdown").attr("value") = mod_attr("STARTS_WITH_LABEL");
    self.attr("condition").attr("test_set_value")(starts_with);
  }
}

// ---------------------------------------------------------------------------------------
// ConditionSection

void section_init(py::object self, py::object transformation, py::object df, py::object column, py::kwargs kwargs) {
  super_("ConditionSection", self).attr("__init__")();
  self.attr("transformation") = transformation;
  self.attr("df") = df;
  self.attr("column") = column;
  // Kept for the first row alone; section_initial passes the keywords on, so presets do not
  // reappear in rows added later.
  self.attr("kwargs") = tbm::dict_copy(kwargs);
  // The attributes above must be in place by now, because creating the first row reads df, column
  // and kwargs from the section.
  self.attr("init_selector_group")("add_button_text"_a = "add condition");
  self.attr("children") = py::make_tuple(self.attr("selector_group"), self.attr("add_selector_button"));
}

// The section's column is passed to added rows as well, so they start on the same column as the
// first. The section passes itself as selector_group, which the row keeps as condition_section.
py::object section_create(py::object self, py::object show_delete_button, py::kwargs kwargs) {
  return mod_attr("ConditionRow")(self.attr("df"), self.attr("column"), "show_delete_button"_a = show_delete_button,
                                  "selector_group"_a = self, **kwargs);
}

py::object section_initial(py::object self) {
  py::dict kw = tbm::dict_copy(self.attr("kwargs"));
  return self.attr("create_selector")("show_delete_button"_a = false, **kw);
}

// The answers are collected from every row before one is looked at, so a faulty row raises its
// message even when an earlier row is valid. Returning at the first true would hide it. No rows
// give false.
bool section_is_valid(py::object self) {
  py::list answers;
  for (auto row : self.attr("get_selectors")()) answers.append(row.attr("is_valid_condition")());
  for (auto a : answers) {
    if (tbm::truthy(a)) return true;
  }
  return false;
}

py::list section_valid(py::object self) {
  py::list rows;
  for (auto row : self.attr("get_selectors")()) {
    if (tbm::truthy(row.attr("is_valid_condition")())) rows.append(row);
  }
  return rows;
}

// Folds the rows from the left. With A, then "& (B)", then "| (C)" and the template "(%s) %s", the
// text grows from A to "(A) & (B)" and to "((A) & (B)) | (C)". The brackets fix the order of
// reading, so "and" does not bind tighter than "or".
py::str section_build(py::object self, py::object lambda_, py::object tmpl) {
  py::str accumulated("");
  for (auto row : self.attr("get_valid_conditions")()) {
    py::str text = py::str(lambda_(row));
    // An empty text so far is replaced, not filled into the template. The connector list relies on
    // this: the first row gives "", so the rows "", "and", "or" become "and or" without a leading
    // blank.
    if (accumulated.equal(py::str(""))) {
      accumulated = text;
    } else {
      accumulated = fill(tmpl, py::make_tuple(accumulated, text));
    }
  }
  return accumulated;
}

py::str section_join(py::object self, const char* method, const char* tmpl) {
  // methodcaller gives a function that calls the named method on a row, looked up on the Python
  // object, so an override in a subclass is used.
  py::object getter = tbm::import_attr("operator", "methodcaller")(method);
  return self.attr("_build_string_from_valid_conditions")(getter, tmpl);
}

py::dict section_metainfos(py::object self) {
  py::dict facts;
  // Counts the rows shown, whereas the two texts below are built from the valid rows.
  facts["condition_section_count"] = py::len(self.attr("get_selectors")());
  facts["condition_metaformula"] = self.attr("_get_condition_metaformula")();
  facts["condition_metaconnections"] = self.attr("_get_condition_metaconnections")();
  for (auto row : self.attr("get_selectors")()) {
    for (auto item : tbm::dict_copy(row.attr("get_metainfos")())) facts[item.first] = item.second;
  }
  return facts;
}

// The test helpers act on the newest row, so a test adds a row first and then fills it in.
py::object last_row(py::object self) {
  py::list rows = tbm::builtin("list")(self.attr("get_selectors")());
  return rows[py::len(rows) - 1];
}

// ---------------------------------------------------------------------------------------
// RowSieve

void sieve_init(py::object self, py::args args, py::object column, py::kwargs kwargs) {
  super_("RowSieve", self).attr("__init__")(*args, **kwargs);
  // The base constructor must have run, because get_df() is called here. The section gets the step
  // itself, through which rows later reach execute() and the frame keeper.
  self.attr("condition_section") = mod_attr("ConditionSection")(self, self.attr("get_df")(), column);
  py::list options;
  options.append(py::make_tuple("Select rows", "keep"));
  options.append(py::make_tuple("Drop rows", "drop"));
  self.attr("filter_type") = tbm_widget("Singleselect")("options"_a = options, "focus_after_init"_a = true,
                                                        "set_soft_value"_a = true, "width"_a = "sm");
}

void sieve_render(py::object self) {
  self.attr("set_title")("Filter rows");
  // The label is made once and reused when the step is rendered again.
  if (!py::hasattr(self, "_where_label")) self.attr("_where_label") = tbm::ipywidget("HTML")("where");
  self.attr("set_content")(self.attr("filter_type"), self.attr("_where_label"), self.attr("condition_section"),
                           self.attr("rename_df_group"));
}

// Any value other than "drop" counts as keeping, so an unset choice behaves like "Select rows".
bool keeps(py::object self) { return tbm::to_str(self.attr("filter_type").attr("value")) != "drop"; }

// For "drop" and the condition DF_OLD['a'] > 1 the index is ~(DF_OLD['a'] > 1). The brackets are
// needed because ~ binds tighter than the comparison and would otherwise be applied to the column.
std::string sieve_code(py::object self) {
  std::string condition = tbm::to_str(self.attr("condition_section").attr("get_code")());
  std::string head = std::string(tbm::DF_NEW) + " = " + tbm::DF_OLD;
  return keeps(self) ? head + ".loc[" + condition + "]" : head + ".loc[~(" + condition + ")]";
}

std::string sieve_description(py::object self) {
  std::string description = tbm::to_str(self.attr("condition_section").attr("get_description")());
  return (keeps(self) ? "<b>Keep rows</b> where " : "<b>Drop rows</b> where ") + description;
}

py::dict sieve_metainfos(py::object self) {
  py::dict facts;
  facts["filter_rows_type"] = self.attr("filter_type").attr("value");
  for (auto item : tbm::dict_copy(self.attr("condition_section").attr("get_metainfos")())) {
    facts[item.first] = item.second;
  }
  return facts;
}

py::object sieve_insight(py::object self) {
  py::object keeper = self.attr("frame_keeper");
  // Compares the last two frames of the keeper, so the numbers describe this step just while it is
  // the latest one applied.
  py::int_ before = keeper.attr("get_penultimate_df")().attr("shape")[py::int_(0)];
  py::int_ after = keeper.attr("get_current_df")().attr("shape")[py::int_(0)];
  py::int_ removed = py::int_(before.attr("__sub__")(after));
  // whole percent, rounded down, in integer arithmetic; a frame without rows lost 0%
  py::int_ percent(0);
  // With 200 rows before and 150 after, 50 * 100 // 200 gives 25. One row removed of three gives
  // 100 // 3 = 33. The test avoids a division by zero.
  if (before.cast<long long>() > 0) percent = py::int_(removed.attr("__mul__")(100).attr("__floordiv__")(before));
  std::string text = "Filter: removed " + tbm::thousands(removed) + " rows (" + tbm::to_str(percent) + "%)";
  return tbm::ipywidget("HTML")(text);
}

}  // namespace

// The order of the statements matters: a base class must exist before the classes derived from it,
// and the condition classes before the catalogue that refers to them.
PYBIND11_MODULE(row_sieve, m) {
  m.doc() = "The transformation \"Filter rows\" with its conditions, condition rows and section.";
  py::object VBox = tbm::ipywidget("VBox");
  py::object HBox = tbm::ipywidget("HBox");
  py::object object_ = tbm::builtin("object");
  py::object selector_mixin = tbm::import_attr("tabloom.transformations.step_parts", "SelectorMixin");
  py::object selector_group_mixin = tbm::import_attr("tabloom.transformations.step_parts", "SelectorGroupMixin");

  m.attr("MAX_UNIQUE_COLUMN_VALUES_FOR_DROPDOWN") = 100000;
  // The operators are & and | because Python's own "and" and "or" ask a whole Series for one truth
  // value, which pandas refuses.
  m.attr("AND_CONNECTOR_STRING") = "&";
  m.attr("OR_CONNECTOR_STRING") = "|";
  m.attr("CONTAINS") = "contains";

  auto not_implemented = [](py::object) -> py::object { raise_bare_not_implemented(); };

  tbm::PyClass("ConditionMixin", {object_})
      .doc("Base class for handling a filter condition.\n\n"
           ":param description_template: string template for the description of a filter condition\n"
           ":param code_template: string code template for the filter condition\n")
      .def("__init__", &condition_init, py::arg("condition_row"), py::arg("description_template") = "",
           py::arg("code_template") = "", py::arg("first_render") = true)
      .def("is_valid_condition", [](py::object) { return true; }, "CAN BE OVERRIDEN")
      .def("get_description", not_implemented, "TO BE OVERRIDEN")
      .def("get_code", not_implemented, "TO BE OVERRIDEN")
      .def("test_set_value", [](py::object, py::object) -> py::object { raise_bare_not_implemented(); },
           py::arg("value"), "CAN BE OVERRIDEN")
      .def("value_is_not_empty", &value_is_not_empty, py::arg("value"), py::arg("value_name") = "textfield")
      .build(m);
  py::object mixin = m.attr("ConditionMixin");

  // Defines no constructor and so uses the mixin's, which keeps the templates and leaves the box
  // empty.
  tbm::PyClass("SimpleDropdownDefaultCondition", {mixin, VBox})
      .doc("Filter condition that needs no additional input, e.g. select where X is missing.")
      .def("get_description", &simple_description)
      .def("get_code", &simple_code)
      .build(m);

  tbm::PyClass("SimpleTextfieldCondition", {mixin, VBox})
      .doc("Filter condition that needs a text input, e.g. select rows that start with 'X'.")
      .def("__init__", &simple_text_init, py::arg("value") = "")
      .def("is_valid_condition", &textfield_is_valid)
      .def("get_description", &simple_text_description)
      .def("get_code", &simple_text_code)
      .def("test_set_value", &simple_text_set, py::arg("value"))
      .build(m);

  tbm::PyClass("FormulaCondition", {mixin, VBox})
      .doc("Filter condition that needs a formula (i.e. column name autocompletion) input, e.g. select rows "
           "where age != age_mean.")
      .def("__init__", &formula_init, py::arg("value") = "")
      .def("_on_submit", &formula_on_submit, py::arg("widget"))
      .def("_parse_formula", &parse_formula, py::arg("formula"))
      .def("is_valid_condition", &formula_is_valid)
      .def("get_description", &formula_description)
      .def("get_code", &formula_code)
      .def("test_set_value", &formula_set, py::arg("value"))
      .build(m);

  // Has no test_set_value, so a call ends in the mixin's NotImplementedError; the date and
  // value-list conditions behave the same way.
  tbm::PyClass("ContainsFilterTextfieldCondition", {mixin, VBox})
      .doc("Filter condition select rows that contain 'X'.\n\n"
           "This one is different from :class:`SimpleTextfieldCondition` as it allows regular expressions.")
      .def("__init__", &contains_init, py::arg("value") = "")
      .def("is_valid_condition", &textfield_is_valid)
      .def("get_description", &contains_description)
      .def("get_code", &contains_code)
      .build(m);

  tbm::PyClass("DatetimeTextfieldCondition", {mixin, VBox})
      .doc("Filter condition for datetime columns.")
      .def("__init__", &datetime_init)
      .def("is_valid_condition", &datetime_is_valid)
      .def("get_description", &datetime_description)
      .def("get_code", &datetime_code)
      .build(m);

  tbm::PyClass("TextfieldSelector", {selector_mixin, HBox})
      .doc("Tiny text input mixin. Helper for :class:`TextfieldSelectorGroup`.")
      .def("__init__", &textfield_selector_init, py::arg("focus_after_init") = false)
      .build(m);

  tbm::PyClass("TextfieldSelectorGroup", {selector_group_mixin, VBox})
      .doc("Manages instances of class TextfieldSelector.\n\n"
           "Used by the has values condition when the filtered column has too many unique values for the "
           "multiselect.")
      .def("__init__", &textfield_group_init, py::arg("focus_after_init") = false)
      .def("get_initial_selector", &textfield_group_initial)
      .def("get_new_selector", &textfield_group_new)
      .def("create_selector", &textfield_group_create, py::arg("show_delete_button") = py::none(),
           py::arg("focus_after_init") = false)
      .def("get_value_list", &textfield_group_values)
      .build(m);

  tbm::PyClass("SelectizeValueSelector", {tbm::import_attr("tabloom.widgets", "Multiselect")})
      .doc("Used by the has values condition when the column has not too many unique values (the default).")
      .def("get_value_list", &selectize_values)
      .build(m);

  tbm::PyClass("MultiColumnValuesCondition", {mixin, VBox})
      .doc("Filter condition select where column has value(s) x, y, z.")
      .def("__init__", &values_condition_init)
      .def("_get_value_options", &value_options, py::arg("series"))
      .def("_get_value_list", &values_list)
      .def("is_valid_condition", &values_is_valid)
      .def("get_description", &values_description)
      .def("get_code", &values_code)
      .build(m);

  // Runs after the condition classes are built, as the entries hold the class objects themselves
  // and fetch them from the module by name.
  build_catalogue(m);

  tbm::PyClass("ConditionRow", {selector_mixin, VBox})
      .doc("One line of the row filter: a column, a condition for the column's data type and the connector "
           "(and/or) that ties the line to the lines above it.")
      .def("__init__", &row_init, py::arg("df"), py::arg("column") = py::none(),
           py::arg("default_filter") = py::none(), py::arg("default_filter_kwargs") = py::none(),
           py::arg("focus_after_init") = false, py::arg("selector_group") = py::none(),
           py::arg("show_delete_button") = false)
      .def("_on_column_change", &row_on_column_change, py::arg("widget"))
      .def("_on_condition_change", &row_on_condition_change, py::arg("widget"))
      .def("_on_connector_change", &row_on_connector_change, py::arg("widget"))
      .def("_update_selected_column", &row_update_selected_column)
      .def("_get_dropdown_options", &row_dropdown_options)
      .def("_show_unsupported_column_type_warning", &row_show_unsupported)
      .def("_show_mixed_object_column_warning", &row_show_mixed)
      .def("_open_to_string", &row_open_to_string, py::arg("button"))
      .def("_update_condition_dropdown", &row_update_condition_dropdown)
      .def("_render_valid_condition_dropdown", &row_render_valid, py::arg("default_filter") = py::none(),
           py::arg("first_render") = true)
      .def("_update_condition_details_outlet", &row_update_details, py::arg("default_filter_kwargs") = py::none(),
           py::arg("first_render") = true)
      .def("execute", &row_execute)
      .def("is_valid_condition", &row_is_valid)
      .def("get_code", &row_code)
      .def("_get_connector_code", &row_connector_code)
      .def("get_description", &row_description)
      .def("get_connector_description", &row_connector_description)
      .def("get_metadescription", &row_metadescription)
      .def("get_metainfos", &row_metainfos)
      .def("test_select_column", &row_test_select_column, py::arg("column"))
      .def("test_filter", &row_test_filter, py::arg("greater_than") = py::none(), py::arg("starts_with") = py::none())
      .build(m);

  tbm::PyClass("ConditionSection", {selector_group_mixin, VBox})
      .doc("The condition rows of the row filter, joined from left to right.")
      .def("__init__", &section_init, py::arg("transformation"), py::arg("df"), py::arg("column") = py::none())
      .def("create_selector", &section_create, py::arg("show_delete_button") = py::none())
      .def("get_initial_selector", &section_initial)
      .def("is_valid_condition", &section_is_valid)
      .def("get_valid_conditions", &section_valid)
      .def("_build_string_from_valid_conditions", &section_build, py::arg("lambda_"), py::arg("template"))
      .def("get_description", [](py::object self) { return section_join(self, "get_description", "(%s) %s"); })
      .def("get_code", [](py::object self) { return section_join(self, "get_code", "(%s) %s"); })
      .def("_get_condition_metaformula",
           [](py::object self) { return section_join(self, "get_metadescription", "%s %s"); })
      .def("_get_condition_metaconnections",
           [](py::object self) { return section_join(self, "get_connector_description", "%s %s"); })
      .def("get_metainfos", &section_metainfos)
      .def("test_select_column",
           [](py::object self, py::object column) { last_row(self).attr("test_select_column")(column); },
           py::arg("column"))
      .def("test_filter", [](py::object self, py::kwargs kwargs) { last_row(self).attr("test_filter")(**kwargs); })
      .build(m);

  // Validity, tests and most of the code are passed down to the section; the step itself adds the
  // choice between keeping and dropping.
  tbm::PyClass("RowSieve", {tbm::import_attr("tabloom.helper", "Transformation")})
      .doc("The transformation \"Filter rows\": keeps or drops the rows that satisfy the conditions.")
      .def("__init__", &sieve_init, py::arg("column") = py::none())
      .def("render", &sieve_render)
      .def("is_valid_transformation",
           [](py::object self) { return self.attr("condition_section").attr("is_valid_condition")(); })
      .def("get_description", &sieve_description)
      .def("get_code", &sieve_code)
      .def("get_metainfos", &sieve_metainfos)
      .def("get_transformation_insight", &sieve_insight)
      .def("test_select_column",
           [](py::object self, py::object column) {
             self.attr("condition_section").attr("test_select_column")(column);
           },
           py::arg("column"))
      .def("test_filter",
           [](py::object self, py::kwargs kwargs) { self.attr("condition_section").attr("test_filter")(**kwargs); })
      .build(m);
}
