// Group-by and aggregation, in three layers.
//
//   GroupbyWithMultiselect  the step: group-by columns, the aggregation section and the result
//                           form (a new table, or new columns joined back onto every row)
//   AggregationSection      the calculation rows; joins them into the argument text of
//                           `.agg(...)` and says whether the result labels have two levels
//   CalculationSelector     one row: functions " of " columns, with a delete button
//   SimpleCalculation       one column with one function: its result name and code forms
//   SimpleCodeExporter      named aggregations for a list of single calculations, or one
//                           unpacked dictionary when a result name is no keyword name
//
// Labels enter code as code literals (text labels in the interpreter's own quoting), so
// labels of any kind and text with quotes, backslashes or line breaks give code that runs.
// One column with one function always gives one result column, named column + "_" + function.
#include "tbm/tbm.h"
#include "tbm/group_code.h"

#include <string>
#include <tuple>
#include <vector>

namespace {

// The Python name under which this module is imported. Classes and options are looked up through
// it when they are needed, so it must match the import path; the registered class names used in
// those lookups must stay in step too.
constexpr const char* kMod = "tabloom.transformations.aggregate_step";

// Looks the attribute up on the module at each call, which lets code placed before PYBIND11_MODULE
// refer to classes that are registered only when the module is initialised.
py::object module_attr(const char* name) { return tbm::import_attr(kMod, name); }
py::object super_(const char* cls, py::handle self) { return tbm::super_of(kMod, cls, self); }

bool is_text(py::handle obj) { return PyUnicode_Check(obj.ptr()); }

// --- code text of functions and labels ------------------------------------------------------

// The mean absolute deviation from the group mean; pandas has no aggregation of that name.
constexpr const char* kMadFunction = "mad";
// For the values 1, 2 and 6 the mean is 3, the deviations are 2, 1 and 3, and the result is 2.
// Missing values are skipped by both means.
constexpr const char* kMadCode = "lambda s: (s - s.mean()).abs().mean()";

// The text check comes first, so a function object or any other non-text value is never converted
// just to compare it with the name.
bool is_mad(py::handle fn) { return is_text(fn) && py::str(fn).cast<std::string>() == kMadFunction; }

// A function where pandas expects one function (the second item of a named aggregation).
std::string function_code(py::handle fn) { return is_mad(fn) ? kMadCode : tbm::string_to_code(fn); }

// A function as an item of a list of functions: the computed one carries its name, so that
// its result column is labelled like the others.
std::string function_item_code(py::handle fn) {
  // Gives ('mad', lambda s: ...), the name and function pair that pandas accepts inside a list. A
  // bare lambda would be labelled as a lambda, and the flattened column would no longer have the
  // name that result_columns predicts.
  if (is_mad(fn)) return "(" + tbm::string_to_code(fn) + ", " + kMadCode + ")";
  return tbm::string_to_code(fn);
}

// The list of functions, each once, in the order of their first choice.
py::list unique_functions(py::handle functions) {
  // Membership is tested on a Python list, by equality, so functions need not be hashable. ['sum',
  // 'mean', 'sum'] becomes ['sum', 'mean'].
  py::list out;
  for (auto fn : functions) {
    if (!tbm::truthy(out.attr("__contains__")(fn))) out.append(fn);
  }
  return out;
}

// Always writes a list, even for one function: ['sum'] rather than 'sum'. This keeps the function
// as a second label level, which the flattening code joins onto the column name.
std::string function_list_code(py::handle functions) {
  std::string out = "[";
  size_t n = 0;
  for (auto fn : unique_functions(functions)) {
    if (n++) out += ", ";
    out += function_item_code(fn);
  }
  return out + "]";
}

// A list of labels as a list literal: ['city', 'year'] for text labels.

// The result column of one column with one function.
std::string result_name(py::handle column, py::handle fn) { return tbm::to_str(column) + "_" + tbm::to_str(fn); }

// A list given to a test hook: a list or None, nothing else.
void require_list(py::handle value, const char* name) {
  // The type is compared exactly, so tuples, strings and even subclasses of list are refused. A
  // string would otherwise be taken apart into its characters by as_list.
  if (value.is_none() || Py_TYPE(value.ptr()) == &PyList_Type) return;
  tbm::raise_type_error(std::string(name) + " must be a list or None, not " +
                        tbm::to_str(py::type::of(value).attr("__name__")));
}

// Makes a new Python list on each call, so changing the result or looping over it does not touch
// the widget value it was read from.
py::list as_list(py::handle value) { return tbm::builtin("list")(value); }

// --- CalculationSelector --------------------------------------------------------------------

void selector_init(py::object self, py::object transformation, py::object show_delete_button, py::kwargs kwargs) {
  // The keywords are copied before the button flag is added, which leaves the caller's dictionary
  // unchanged. The rest, such as the selector_group given by create_selector, goes on to the base
  // classes.
  py::dict kw = tbm::dict_copy(kwargs);
  kw["show_delete_button"] = show_delete_button;
  // The base initialiser has to run before the attributes below are used: delete_selector_button
  // is read for the children but is not created in this function.
  super_("CalculationSelector", self).attr("__init__")(**kw);
  self.attr("transformation") = transformation;
  // The same flag that shows the delete button also decides whether this dropdown takes the focus,
  // so a row without a button does not ask for it.
  self.attr("aggregation_dropdown") = tbm::import_attr("tabloom.widgets", "Multiselect")(
      "options"_a = module_attr("AGGREGATION_OPTIONS"), "focus_after_init"_a = show_delete_button,
      "placeholder"_a = "Value(s)", "width"_a = "xs");
  self.attr("column_picker") = tbm::import_attr("tabloom.transformations.column_picker", "ColumnPicker")(transformation);
  self.attr("children") = py::make_tuple(self.attr("aggregation_dropdown"), tbm::ipywidget("HTML")(" of "),
                                         self.attr("column_picker"), self.attr("delete_selector_button"));
  // the two pickers share the width of the dialog (see the style sheet)
  self.attr("add_class")("tabloom-calculation-row");
}

py::list selector_columns(py::handle self) { return as_list(self.attr("column_picker").attr("value")); }
py::list selector_functions(py::handle self) { return as_list(self.attr("aggregation_dropdown").attr("value")); }

// A row with only one side filled in counts as unfinished. _valid_selectors leaves such rows out
// of the generated code when there are several rows.
bool selector_has_valid_value(py::object self) {
  return py::len(selector_columns(self)) > 0 && py::len(selector_functions(self)) > 0;
}

// The picker is asked first whether it holds plain column names. When it does not, its own falsy
// answer is returned as it is, so callers test the result for truth instead of comparing it with
// False.
py::object selector_is_simple(py::object self) {
  py::object names = self.attr("column_picker").attr("has_column_names")();
  if (!tbm::truthy(names)) return names;
  return py::bool_(py::len(selector_columns(self)) == 1 && py::len(selector_functions(self)) == 1);
}

// The check guards the index below: a simple calculation has exactly one column, so item 0 exists
// and no second choice is silently dropped. Callers must test is_simple_calculation first or be
// ready for the exception.
py::object selector_column(py::object self) {
  if (!tbm::truthy(self.attr("is_simple_calculation")())) {
    tbm::raise(py::handle(PyExc_Exception), "Cannot call get_column when the calculation is not a simple calculation");
  }
  return selector_columns(self)[0];
}

py::object selector_aggregation(py::object self) {
  if (!tbm::truthy(self.attr("is_simple_calculation")())) {
    tbm::raise(py::handle(PyExc_Exception), "Cannot call get_aggregation when the calculation is not a simple calculation");
  }
  return selector_functions(self)[0];
}

// Writes the row as a dictionary from column to function list. One column with sum gives {'a':
// ['sum']}; other selections give {col: ['sum'] for col in ...}, where the picker supplies the
// code of the columns, so the selection is worked out when the generated code runs.
std::string selector_dict_code(py::object self) {
  std::string functions = function_list_code(selector_functions(self));
  py::list columns = selector_columns(self);
  if (py::len(columns) == 1) return "{" + tbm::string_to_code(columns[0]) + ": " + functions + "}";
  return "{col: " + functions + " for col in " +
         tbm::to_str(self.attr("column_picker").attr("get_columns_code")()) + "}";
}

py::dict selector_metainfos(py::object self) {
  py::dict out;
  py::list functions = selector_functions(self);
  // Each function becomes a key of its own with the value true, such as aggregation_type_sum.
  // Facts of several rows can therefore be merged without one row spoiling another's.
  for (auto fn : functions) out[py::str("aggregation_type_" + tbm::to_str(fn))] = true;
  if (py::len(functions) > 1) out["multiple_aggregations_per_column"] = true;
  return out;
}

// --- SimpleCalculation and SimpleCodeExporter -----------------------------------------------

std::string calculation_name(py::object self) {
  // The selector is read again at every call, so a name obtained before the user changes the row
  // may differ from one obtained afterwards. get_column and get_aggregation raise when the row is
  // no longer simple.
  py::object selector = self.attr("selector");
  return result_name(selector.attr("get_column")(), selector.attr("get_aggregation")());
}

std::string calculation_keyword_code(py::object self) {
  // For column 'a' with sum the text is a_sum=('a', 'sum'). The name is written without quotes, so
  // this form runs only when has_valid_simple_syntax holds; the exporter checks that before using
  // it.
  py::object selector = self.attr("selector");
  return tbm::to_str(self.attr("get_new_column_name")()) + "=(" + tbm::string_to_code(selector.attr("get_column")()) +
         ", " + function_code(selector.attr("get_aggregation")()) + ")";
}

py::dict calculation_dict(py::object self) {
  py::object selector = self.attr("selector");
  py::dict out;
  // Keeps the raw label and function instead of code text. The exporter turns them into literals
  // later, in pair_code, after the dictionaries of all calculations are merged.
  out[self.attr("get_new_column_name")()] = py::make_tuple(selector.attr("get_column")(), selector.attr("get_aggregation")());
  return out;
}

// The name must be a keyword name that the interpreter keeps as written (it folds some
// letters of other scripts to their compatible forms).
bool is_keyword_name(py::handle name) {
  // A column 'my col' with sum gives my col_sum, which is no identifier, and 2020 gives 2020_sum,
  // which starts with a digit. Either one sends the whole list of calculations to the dictionary
  // form.
  if (!is_text(name) || !py::str(name).attr("isidentifier")().cast<bool>()) return false;
  if (tbm::truthy(tbm::import_attr("keyword", "iskeyword")(name))) return false;
  // Python applies NFKC to identifiers but not to strings. A name with the single-letter ligature
  // for fi would come back as two letters, so the result column would not have the name that was
  // checked and shown.
  return tbm::import_attr("unicodedata", "normalize")("NFKC", name).equal(name);
}

bool calculation_has_valid_simple_syntax(py::object self) {
  try {
    py::object name = self.attr("get_new_column_name")();
    // The text is built only to see whether that raises; its value is not needed. A failure means
    // that the keyword form cannot be used.
    self.attr("get_simple_aggregation_code")();
    return is_keyword_name(name);
  } catch (py::error_already_set& e) {
    // Ordinary errors become the answer false. Exceptions outside Exception, such as
    // KeyboardInterrupt, are passed on so that an interrupt is not swallowed.
    if (!e.matches(PyExc_Exception)) throw;
    return false;
  }
}

// One keyword per result column: a calculation that repeats an earlier one is left out.
std::string exporter_simple_code(py::object self) {
  std::string out;
  // Python rejects a call with a repeated keyword as a syntax error, so each name is written once.
  // The first calculation of a name wins; is_valid_transformation refuses two different
  // calculations that share one name.
  py::set names;
  for (auto calculation : self.attr("calculations")) {
    py::object name = calculation.attr("get_new_column_name")();
    if (names.contains(name)) continue;
    names.add(name);
    if (!out.empty()) out += ", ";
    out += tbm::to_str(calculation.attr("get_simple_aggregation_code")());
  }
  return out;
}

std::string pair_code(py::handle pair) {
  // A pair of column and function is written so that the computed function appears as its lambda.
  // Anything of another length is written as a plain literal.
  py::tuple items = tbm::builtin("tuple")(pair);
  if (py::len(items) != 2) return tbm::string_to_code(pair);
  return "(" + tbm::string_to_code(items[0]) + ", " + function_code(items[1]) + ")";
}

std::string exporter_robust_code(py::object self) {
  // A repeated name keeps its first position but takes the later value. For the columns 'my col'
  // and 'b' with sum, the text is **{'my col_sum': ('my col', 'sum'), 'b_sum': ('b', 'sum')}.
  py::dict merged;
  for (auto calculation : self.attr("calculations")) {
    py::dict entry = calculation.attr("get_robust_aggregation_dict")();
    for (auto item : entry) merged[item.first] = item.second;
  }
  std::string out = "**{";
  size_t n = 0;
  for (auto item : merged) {
    if (n++) out += ", ";
    out += tbm::string_to_code(item.first) + ": " + pair_code(item.second);
  }
  return out + "}";
}

std::string exporter_code(py::object self) {
  // One unsuitable name decides the form for all calculations, so the two forms are never mixed in
  // one call. An empty list counts as all simple and gives empty text.
  bool all_simple = true;
  for (auto calculation : self.attr("calculations")) {
    if (!tbm::truthy(calculation.attr("has_valid_simple_syntax")())) all_simple = false;
  }
  return tbm::to_str(all_simple ? self.attr("_get_simple_aggregation_code")() : self.attr("_get_robust_aggregation_code")());
}

// --- AggregationSection ---------------------------------------------------------------------

void section_init(py::object self, py::object transformation) {
  super_("AggregationSection", self).attr("__init__")();
  // Stored before the selector group is set up, because create_selector reads it for each new row.
  // The group and the add button must in turn exist before they are placed among the children.
  self.attr("transformation") = transformation;
  self.attr("init_selector_group")("add calculation");
  self.attr("children") =
      py::make_tuple(tbm::ipywidget("HTML")("and calculate"), self.attr("selector_group"), self.attr("add_selector_button"));
}

// Further keyword arguments are accepted and ignored. The section hands itself to the row as its
// selector_group.
py::object section_create(py::object self, py::object show_delete_button, py::kwargs) {
  return module_attr("CalculationSelector")(self.attr("transformation"), "selector_group"_a = self,
                                            "show_delete_button"_a = show_delete_button);
}

// Includes unfinished rows. Use _valid_selectors where only rows with a column and a function may
// count.
py::list rows(py::handle self) { return as_list(self.attr("get_selectors")()); }

py::list section_valid_selectors(py::object self) {
  py::list out;
  for (auto row : rows(self)) {
    if (tbm::truthy(row.attr("has_valid_value")())) out.append(row);
  }
  return out;
}

// Looks at all rows, not just the usable ones, so one unfinished row next to a simple one switches
// to the dictionary form. The code text and columns_need_flattening both rest on this answer and
// must go on doing so, or the labels would be treated as the wrong shape. With no rows it is true.
bool section_all_simple(py::object self) {
  for (auto row : rows(self)) {
    if (!tbm::truthy(row.attr("is_simple_calculation")())) return false;
  }
  return true;
}

// Wraps each row in a SimpleCalculation, which raises later if the row is not simple. Callers
// therefore have to check the rows first.
std::string exporter_of(py::list selectors) {
  py::object SimpleCalculation = module_attr("SimpleCalculation");
  py::list calculations;
  for (auto row : selectors) calculations.append(SimpleCalculation(row));
  return tbm::to_str(module_attr("SimpleCodeExporter")(calculations).attr("get_code")());
}

std::string section_single_code(py::object self) {
  // Item 0 exists because section_code comes here only when there is exactly one row. For a single
  // row this test gives the same answer as _all_calculations_are_simple, which keeps it in line
  // with the flattening.
  py::object row = rows(self)[0];
  if (tbm::truthy(row.attr("is_simple_calculation")())) {
    py::list one;
    one.append(row);
    return exporter_of(one);
  }
  return tbm::to_str(row.attr("get_complex_calculation_dict_code")());
}

bool section_overlap(py::object self) {
  py::list seen;
  // The columns of a row are compared with those of earlier rows before they are added, so a
  // column repeated inside one row is not an overlap. Labels are compared by equality in a list.
  for (auto row : as_list(self.attr("_valid_selectors")())) {
    py::list columns = as_list(row.attr("get_all_columns")());
    for (auto column : columns) {
      if (tbm::truthy(seen.attr("__contains__")(column))) return true;
    }
    for (auto column : columns) seen.append(column);
  }
  return false;
}

std::string section_tuple_code(py::object self) {
  // Collects the functions of each column over all usable rows. With 'a' for sum in one row and
  // 'a', 'b' for mean in the next, the result is {'a': ['sum', 'mean'], 'b': ['mean']}. Columns
  // keep the order in which they first appear, and a repeated function is added once.
  py::dict merged;
  for (auto row : as_list(self.attr("_valid_selectors")())) {
    py::list functions = as_list(row.attr("get_all_aggregations")());
    for (auto column : as_list(row.attr("get_all_columns")())) {
      if (!merged.contains(column)) merged[column] = py::list();
      // This is a reference to the list inside merged, not a copy, so appending to it updates the
      // dictionary entry.
      py::list kept = merged[column];
      for (auto fn : functions) {
        if (!tbm::truthy(kept.attr("__contains__")(fn))) kept.append(fn);
      }
    }
  }
  std::string out = "{";
  size_t n = 0;
  for (auto item : merged) {
    if (n++) out += ", ";
    out += tbm::string_to_code(item.first) + ": " + function_list_code(item.second);
  }
  return out + "}";
}

std::string section_multiple_code(py::object self) {
  if (tbm::truthy(self.attr("_all_calculations_are_simple")())) {
    return exporter_of(as_list(self.attr("_valid_selectors")()));
  }
  // Unpacking two dictionaries with the same key keeps only the later one: {**{'a': ['sum']},
  // **{'a': ['mean']}} loses the sum. Overlapping rows are therefore merged by column first, and
  // only separate ones are unpacked side by side.
  if (tbm::truthy(self.attr("_dicts_override_each_other")())) return tbm::to_str(self.attr("_get_tuple_code")());
  std::string out = "{";
  size_t n = 0;
  for (auto row : as_list(self.attr("_valid_selectors")())) {
    if (n++) out += ", ";
    out += "**" + tbm::to_str(row.attr("get_complex_calculation_dict_code")());
  }
  return out + "}";
}

std::string section_code(py::object self) {
  if (tbm::truthy(self.attr("_only_has_single_calculation")())) {
    return tbm::to_str(self.attr("_get_single_calculation_code")());
  }
  return tbm::to_str(self.attr("_get_multiple_calculations_code")());
}

py::dict section_metainfos(py::object self) {
  py::list all = rows(self);
  py::dict out;
  // Counts every row, finished or not, while the entries merged below come from each row's own
  // choices.
  out["aggregation_section_count"] = py::len(all);
  for (auto row : all) {
    py::dict facts = row.attr("get_metainfos")();
    for (auto item : facts) out[item.first] = item.second;
  }
  return out;
}

// The test hooks of the section work on the row added last, so a test fills one row before it adds
// the next. An empty section gives a clear error instead of an index failure.
py::object last_row(py::handle self) {
  py::list all = rows(self);
  if (py::len(all) == 0) tbm::raise_value_error("The aggregation section has no calculation row");
  return all[py::len(all) - 1];
}

// --- GroupbyWithMultiselect -----------------------------------------------------------------

constexpr const char* kTmp = "tmp_groupby_df";

const char* const kNoGroupbyColumns =
    "You did not select any columns to group by.<br>Please select some groupby column(s)";
const char* const kNumericOnText =
    "You tried to apply a numeric aggregation (e.g. mean or sum) to a non-numeric column (e.g. a String column)."
    "<br><br>Please review your aggregations and the data types of your columns and make sure that they are "
    "compatible";
const char* const kNoAggregation =
    "You did not provide an aggregation e.g. count of ColumnA.<br><br>Please add an aggregation";

// Failure texts of pandas when a numeric aggregation meets texts or other objects and that
// name no data type (those that do are said, with the column, by the framework's words).
const char* const kNumericFailures[] = {
    "No numeric types to aggregate",
    "could not convert string to float",
};

void step_init(py::object self, py::args args, py::kwargs kwargs) {
  super_("GroupbyWithMultiselect", self).attr("__init__")(*args, **kwargs);
  // The column list is taken once, when the step is created, from the frame the base class
  // provides. The base initialiser must therefore have run.
  py::list columns = as_list(self.attr("get_df")().attr("columns"));
  self.attr("groupby_columns") = tbm::import_attr("tabloom.widgets", "Multiselect")(
      "options"_a = columns, "placeholder"_a = "Choose column(s)", "focus_after_init"_a = true, "width"_a = "lg");
  // The step passes itself on as the transformation; the section hands it to its rows, and they to
  // their column pickers.
  self.attr("aggregation_section") = module_attr("AggregationSection")(self);
  py::list options;
  // The second item of each pair is the stored value: true means that the result is joined back.
  // merges_back reads only whether it is true, so an empty choice acts like a new table.
  options.append(py::make_tuple("New Table", false));
  options.append(py::make_tuple("New Columns", true));
  self.attr("merge_result") = tbm::import_attr("tabloom.widgets", "Singleselect")(
      "placeholder"_a = "Choose style", "options"_a = options, "set_soft_value"_a = true, "width"_a = "lg");
}

void step_render(py::object self) {
  self.attr("set_title")("Aggregate/Group by");
  py::object HTML = tbm::ipywidget("HTML");
  py::object box = tbm::ipywidget("VBox")(py::make_tuple(HTML("Group by"), self.attr("groupby_columns"),
                                                         self.attr("aggregation_section"), HTML("and store result as"),
                                                         self.attr("merge_result"), self.attr("rename_df_group")));
  self.attr("set_content")(box);
}

bool merges_back(py::handle self) { return tbm::truthy(self.attr("merge_result").attr("value")); }

std::string groupby_list_code(py::handle self) { return tbm::list_code(self.attr("groupby_columns").attr("value")); }

// Whether every column that the usable rows aggregate is labelled with text.
bool aggregates_text_columns(py::handle self) {
  // Unfinished rows are left out here, since their columns do not reach the aggregation result.
  for (auto row : as_list(self.attr("aggregation_section").attr("_valid_selectors")())) {
    for (auto column : as_list(row.attr("get_all_columns")())) {
      if (!is_text(column)) return false;
    }
  }
  return true;
}

std::string step_normalization(py::object self, py::object new_df) {
  // Named aggregations already give flat labels, so the reset is chained onto the same expression.
  // The other form starts with a line break because it adds statements of its own.
  if (!tbm::truthy(self.attr("aggregation_section").attr("columns_need_flattening")())) return ".reset_index()";
  std::string t = tbm::to_str(new_df);
  // Joining fails on labels that are not text, so a column 2020 with sum needs str first and
  // becomes 2020_sum. When every label is text, the shorter expression is enough.
  std::string join = aggregates_text_columns(self) ? "'_'.join(multi_index)" : "'_'.join(map(str, multi_index))";
  // The labels are joined before reset_index. In the other order the group keys would already be
  // columns with an empty second level, and 'city' would turn into 'city_', which the merge could
  // not find.
  return "\n" + t + ".columns = [" + join + " for multi_index in " + t + ".columns.ravel()]\n" + t + " = " + t +
         ".reset_index()";
}

std::string target_name(py::handle self) { return merges_back(self) ? kTmp : tbm::DF_NEW; }

std::string step_agg_code(py::object self) {
  std::string target = target_name(self);
  // rows without a key form a group of their own: the totals add up to the frame's
  return target + " = " + tbm::DF_OLD + ".groupby(" + groupby_list_code(self) + ", dropna=False" +
         tbm::groupby_keywords(self.attr("get_df")(), self.attr("groupby_columns").attr("value")) + ").agg(" +
         tbm::to_str(self.attr("aggregation_section").attr("get_code")()) + ")" +
         tbm::to_str(self.attr("_get_normalization_code")(target));
}

// The new columns are merged onto every row by its group key, missing keys matching the group
// of the missing key: every input row stays, in its order (a left merge keeps the order of the
// left rows, and the keys of the grouped table are unique) and with its index.
std::string step_code(py::object self) {
  std::string code = tbm::to_str(self.attr("_get_agg_code")());
  if (merges_back(self)) {
    // The merge uses the same key text as the group-by. The keys are ordinary columns of the
    // temporary table by now, because _get_agg_code ends with the index reset.
    std::string keys = groupby_list_code(self);
    code += "\n" + std::string(tbm::DF_NEW) + " = " + tbm::DF_OLD + ".merge(" + kTmp + ", on=" + keys +
            ", how='left').set_axis(" + tbm::DF_OLD + ".index)";
  }
  return code;
}

// The result columns of the usable rows, with the calculation behind each: (name, column, function).
std::vector<std::tuple<py::object, py::object, py::object>> result_columns(py::handle self) {
  // The predicted names have to match those the generated code creates, so the same flag is read
  // that chooses between flattened and named results.
  bool flattened = tbm::truthy(self.attr("aggregation_section").attr("columns_need_flattening")());
  std::vector<std::tuple<py::object, py::object, py::object>> out;
  for (auto row : as_list(self.attr("aggregation_section").attr("_valid_selectors")())) {
    py::list functions = unique_functions(row.attr("get_all_aggregations")());
    for (auto column : as_list(row.attr("get_all_columns")())) {
      for (auto fn : functions) {
        std::string name;
        // Flattening joins every level of a tuple label: ('sales', 2020) with sum becomes
        // sales_2020_sum. Without flattening the tuple is turned into text as a whole, giving
        // ('sales', 2020)_sum.
        if (flattened && PyTuple_Check(column.ptr())) {
          for (auto part : column) name += tbm::to_str(part) + "_";
          name += tbm::to_str(fn);
        } else {
          name = result_name(column, fn);
        }
        // Each entry takes its own reference to the label and function, since the lists they are
        // read from are temporary and end with their loops.
        out.emplace_back(py::str(name), py::reinterpret_borrow<py::object>(column),
                         py::reinterpret_borrow<py::object>(fn));
      }
    }
  }
  return out;
}

// The type is compared as well as the value, because Python treats 1, 1.0 and True as equal
// although they are different labels.
bool same_label(py::handle a, py::handle b) { return Py_TYPE(a.ptr()) == Py_TYPE(b.ptr()) && a.equal(b); }

// Checks in order: group keys, at least one usable row, clashes among the new columns, then
// clashes with columns that stay. The first problem raises an error with a message for the user,
// so false is never returned.
bool step_is_valid(py::object self) {
  py::list keys = as_list(self.attr("groupby_columns").attr("value"));
  if (py::len(keys) == 0) tbm::raise_tabloom_error(kNoGroupbyColumns);
  // pandas aggregates an empty dictionary into a table of the keys alone
  if (py::len(self.attr("aggregation_section").attr("_valid_selectors")()) == 0) tbm::raise_tabloom_error(kNoAggregation);

  auto columns = result_columns(self);
  for (size_t i = 0; i < columns.size(); ++i) {
    // Each pair is compared once. The columns 1 and '1' with sum both give 1_sum and are refused,
    // while the same column and function chosen twice is accepted, because the code forms merge
    // such repeats.
    for (size_t j = 0; j < i; ++j) {
      if (!std::get<0>(columns[i]).equal(std::get<0>(columns[j]))) continue;
      if (same_label(std::get<1>(columns[i]), std::get<1>(columns[j])) && std::get<2>(columns[i]).equal(std::get<2>(columns[j]))) {
        continue;
      }
      tbm::raise_tabloom_error("Two different aggregations would create the same column <b>" +
                               tbm::to_str(tbm::escaped(std::get<0>(columns[i]))) +
                               "</b>.<br>Please remove one of them or rename a column first");
    }
  }
  // the group keys become columns of the result; for new columns, every input column stays
  py::list taken = merges_back(self) ? as_list(self.attr("get_df")().attr("columns")) : keys;
  for (const auto& column : columns) {
    for (auto label : taken) {
      if (!label.equal(std::get<0>(column))) continue;
      tbm::raise_tabloom_error("The new column <b>" + tbm::to_str(tbm::escaped(std::get<0>(column))) +
                               "</b> already exists.<br>Please rename the existing column first or choose another "
                               "aggregation");
    }
  }
  return true;
}

py::object step_exception_message(py::object self, py::object exception) {
  // Failures are recognised by their wording, so a change of these texts in pandas would turn the
  // special messages off. Unrecognised errors give None, meaning that this step has no message of
  // its own.
  std::string text = tbm::to_str(exception);
  py::object notification = tbm::import_attr("tabloom.helper", "notification");
  for (const char* failure : kNumericFailures) {
    if (text.find(failure) != std::string::npos) return notification(kNumericOnText, "type"_a = "error");
  }
  if (text.find("No objects to concatenate") != std::string::npos) {
    return notification(kNoAggregation, "type"_a = "error");
  }
  return py::none();
}

std::string step_description(py::object self) {
  if (merges_back(self)) return "<b>Add new column(s)</b> based on <b>Group by and aggregate</b>";
  return "<b>Group by and aggregate</b>";
}

py::dict step_metainfos(py::object self) {
  py::dict out;
  // Reports the label of the chosen result form rather than its true or false value. The facts of
  // the section are added afterwards.
  out["groupby_type"] = self.attr("merge_result").attr("label");
  out["groupby_columns_count"] = py::len(self.attr("groupby_columns").attr("value"));
  py::dict facts = self.attr("aggregation_section").attr("get_metainfos")();
  for (auto item : facts) out[item.first] = item.second;
  return out;
}

void build_catalogue(py::module_ m) {
  // Each pair holds the text shown and the function name that goes into the code. The name is also
  // the ending of the result column, so changing one changes the columns of generated tables.
  // Apart from the computed deviation, each name is passed to pandas as it is.
  const std::pair<const char*, const char*> entries[] = {
      {"Count (size)", "size"},
      {"Count (excl. missings)", "count"},
      {"Sum", "sum"},
      {"Mean/Average", "mean"},
      {"Median", "median"},
      {"Min", "min"},
      {"Max", "max"},
      {"First value", "first"},
      {"Last value", "last"},
      {"Number of unique values", "nunique"},
      {"Standard deviation - std", "std"},
      {"Variance", "var"},
      {"Standard error of the mean - sem", "sem"},
      {"Mean absolute deviation - mad", kMadFunction},
      {"Skew", "skew"},
      {"All (boolean operator)", "all"},
      {"Any (boolean operator)", "any"},
      {"Index of max value", "idxmax"},
      {"Index of min value", "idxmin"},
      {"Product of all values", "prod"},
  };
  py::list options;
  for (const auto& e : entries) options.append(py::make_tuple(e.first, e.second));
  m.attr("AGGREGATION_OPTIONS") = options;
}

}  // namespace

PYBIND11_MODULE(aggregate_step, m) {
  m.doc() = "Group rows by columns and calculate aggregations, as a new table or as new columns.";
  m.attr("pd") = tbm::import_module("pandas");
  m.attr("widgets") = tbm::import_module("ipywidgets");
  // These names are made available as attributes of this module as well, so Python code can import
  // them from here.
  for (const char* name : {"Transformation", "DF_OLD", "DF_NEW", "TabloomError", "notification", "string_to_code"}) {
    m.attr(name) = tbm::import_attr("tabloom.helper", name);
  }
  for (const char* name : {"Multiselect", "Singleselect"}) m.attr(name) = tbm::import_attr("tabloom.widgets", name);
  m.attr("ColumnPicker") = tbm::import_attr("tabloom.transformations.column_picker", "ColumnPicker");
  for (const char* name : {"SelectorGroupMixin", "SelectorMixin"}) {
    m.attr(name) = tbm::import_attr("tabloom.transformations.step_parts", name);
  }
  // The options must be on the module before a row is created, because each new row reads
  // AGGREGATION_OPTIONS from it.
  build_catalogue(m);

  py::object object_ = tbm::builtin("object");

  // The methods call each other through Python attributes instead of directly in C++, so an
  // override in a Python subclass takes effect in the calling methods too.
  tbm::PyClass("SimpleCalculation", {object_})
      .doc("One column with one function, read from its calculation row at each call.")
      .def("__init__", [](py::object self, py::object selector) { self.attr("selector") = selector; },
           py::arg("calculation_selector"))
      .def("get_new_column_name", &calculation_name, "The name of the result column: column, '_', function.")
      .def("get_simple_aggregation_code", &calculation_keyword_code, "The calculation as one keyword argument.")
      .def("get_robust_aggregation_dict", &calculation_dict,
           "The calculation as a dictionary of the result name to the pair (column, function).")
      .def("has_valid_simple_syntax", &calculation_has_valid_simple_syntax,
           "Whether the result name can stand as a keyword argument.")
      .build(m);

  tbm::PyClass("SimpleCodeExporter", {object_})
      .doc("The argument text of the aggregation call for a list of single calculations.")
      .def("__init__", [](py::object self, py::object calculations) { self.attr("calculations") = calculations; },
           py::arg("calculations"))
      .def("get_code", &exporter_code,
           "Named aggregations when every result name is a keyword name, else one unpacked dictionary.")
      .def("_get_simple_aggregation_code", &exporter_simple_code)
      .def("_get_robust_aggregation_code", &exporter_robust_code)
      .build(m);

  // The mixin stands before the widget class, so Python finds its methods first where both define
  // one.
  tbm::PyClass("CalculationSelector", {tbm::import_attr("tabloom.transformations.step_parts", "SelectorMixin"),
                                       tbm::ipywidget("HBox")})
      .doc("One calculation row: aggregation functions \" of \" columns, with a delete button.")
      .def("__init__", &selector_init, py::arg("transformation"), py::arg("show_delete_button") = true)
      .def("has_valid_value", &selector_has_valid_value, "At least one column and one function are chosen.")
      .def("get_all_columns", [](py::object self) { return self.attr("column_picker").attr("value"); })
      .def("get_all_aggregations", [](py::object self) { return self.attr("aggregation_dropdown").attr("value"); })
      .def("get_column", &selector_column, "The only chosen column of a simple calculation.")
      .def("get_aggregation", &selector_aggregation, "The only chosen function of a simple calculation.")
      .def("get_complex_calculation_dict_code", &selector_dict_code, "The row as one dictionary display.")
      .def("is_simple_calculation", &selector_is_simple, "One plain column with one function.")
      .def("get_metainfos", &selector_metainfos)
      .def(
          "test_select_aggregation_functions",
          [](py::object self, py::object aggregation_functions) {
            require_list(aggregation_functions, "aggregation_functions");
            self.attr("aggregation_dropdown").attr("value") = aggregation_functions;
          },
          py::arg("aggregation_functions"))
      .def(
          "test_select_columns_to_aggregate",
          [](py::object self, py::object columns_to_aggregate) {
            require_list(columns_to_aggregate, "columns_to_aggregate");
            self.attr("column_picker").attr("value") = columns_to_aggregate;
          },
          py::arg("columns_to_aggregate"))
      .build(m);

  tbm::PyClass("AggregationSection", {tbm::import_attr("tabloom.transformations.step_parts", "SelectorGroupMixin"),
                                      tbm::ipywidget("VBox")})
      .doc("Manages the calculation rows: an open-ended number of pairs of column names and aggregations.")
      .def("__init__", &section_init, py::arg("transformation"))
      .def("create_selector", &section_create, py::arg("show_delete_button") = py::none())
      .def("get_code", &section_code, "The argument text of the aggregation call.")
      .def("columns_need_flattening", [](py::object self) { return !tbm::truthy(self.attr("_all_calculations_are_simple")()); },
           "Whether the result labels have two levels (column and function).")
      .def("get_metainfos", &section_metainfos)
      .def("_only_has_single_calculation", [](py::object self) { return py::len(rows(self)) == 1; })
      .def("_get_single_calculation_code", &section_single_code)
      .def("_valid_selectors", &section_valid_selectors)
      .def("_all_calculations_are_simple", &section_all_simple)
      .def("_get_multiple_calculations_code", &section_multiple_code)
      .def("_dicts_override_each_other", &section_overlap)
      .def("_get_tuple_code", &section_tuple_code)
      .def(
          "test_select_aggregation_functions",
          [](py::object self, py::object aggregation_functions) {
            // Checked here before the last row is looked up, so a wrong argument is reported as
            // such even when the section is empty.
            require_list(aggregation_functions, "aggregation_functions");
            last_row(self).attr("test_select_aggregation_functions")(aggregation_functions);
          },
          py::arg("aggregation_functions"))
      .def(
          "test_select_columns_to_aggregate",
          [](py::object self, py::object columns_to_aggregate) {
            require_list(columns_to_aggregate, "columns_to_aggregate");
            last_row(self).attr("test_select_columns_to_aggregate")(columns_to_aggregate);
          },
          py::arg("columns_to_aggregate"))
      .build(m);

  tbm::PyClass("GroupbyWithMultiselect", {tbm::import_attr("tabloom.helper", "Transformation")})
      .doc("Manages `AggregationSection`, groupby columns and how to merge the result (as new df or new column).")
      .def("__init__", &step_init)
      .def("render", &step_render)
      .def("get_description", &step_description)
      .def("get_code", &step_code)
      .def("_get_agg_code", &step_agg_code)
      .def("_get_normalization_code", &step_normalization, py::arg("new_df"))
      .def("is_valid_transformation", &step_is_valid)
      .def("get_exception_message", &step_exception_message, py::arg("exception"))
      .def("reset_preview_columns_selection", [](py::object self) { return !merges_back(self); })
      .def("get_metainfos", &step_metainfos)
      .def(
          "test_select_groupby_columns",
          [](py::object self, py::object groupby_columns) {
            require_list(groupby_columns, "groupby_columns");
            self.attr("groupby_columns").attr("value") = groupby_columns;
          },
          py::arg("groupby_columns"))
      .def(
          "test_select_merge_result",
          [](py::object self, py::object merge_result) { self.attr("merge_result").attr("value") = merge_result; },
          py::arg("merge_result"))
      .def(
          "test_select_aggregation_functions",
          [](py::object self, py::object aggregation_functions) {
            require_list(aggregation_functions, "aggregation_functions");
            // Passed on to the section, which applies it to its last row; earlier rows cannot be
            // reached through this hook.
            self.attr("aggregation_section").attr("test_select_aggregation_functions")(aggregation_functions);
          },
          py::arg("aggregation_functions"))
      .def(
          "test_select_columns_to_aggregate",
          [](py::object self, py::object columns_to_aggregate) {
            require_list(columns_to_aggregate, "columns_to_aggregate");
            self.attr("aggregation_section").attr("test_select_columns_to_aggregate")(columns_to_aggregate);
          },
          py::arg("columns_to_aggregate"))
      .build(m);
}
