// Group by and calculate ONE aggregation whose result column the user names.
//
// The aggregation code comes from the group-by step's exporter (aggregate_step): a named
// calculation gives a keyword argument when its name can be one, else an unpacked dictionary,
// so that names with blanks, quotes or of other kinds give code that runs. Missing group keys
// form a group of their own (dropna=False): no row is lost from the result.
#include "tbm/tbm.h"
#include "tbm/group_code.h"

#include <string>

namespace {

// Builds one dialog step that groups a dataframe by chosen columns and computes a single
// aggregation under an editable result name. Widget changes refresh the suggested name and then
// the code preview. Validation, code and description read the widgets afresh at each call, and
// step_init must have run before them. The code text itself is put together here, while the part
// inside agg() comes from the exporter of aggregate_step.
constexpr const char* kMod = "tabloom.transformations.renamed_aggregate";
constexpr const char* kAggregate = "tabloom.transformations.aggregate_step";
constexpr const char* kInputs = "tabloom.transformations.step_inputs";

py::object widget(const char* name) { return tbm::import_attr("tabloom.widgets", name); }
py::list as_list(py::handle value) { return tbm::builtin("list")(value); }

// The aggregations offered here, in this order, with the group-by step's labels.
const char* const kFunctions[] = {"count", "nunique", "sum", "mean", "median", "min", "max", "std", "first", "last"};

// The outer loop runs over kFunctions, so its order decides the order of the result and not that
// of AGGREGATION_OPTIONS. Each option is matched by its second item, the function code, and
// appended whole, so its label comes along. A function without a matching option is skipped
// silently.
py::list function_options() {
  py::list all = tbm::import_attr(kAggregate, "AGGREGATION_OPTIONS");
  py::list out;
  for (const char* fn : kFunctions) {
    for (auto option : all) {
      if (tbm::to_str(option[py::int_(1)]) == fn) out.append(option);
    }
  }
  return out;
}

// Column "price" with aggregation "mean" gives "price_mean". While either one is still unchosen
// the result is the empty string.
py::object default_name(py::handle self) {
  py::object column = self.attr("column").attr("value");
  py::object fn = self.attr("aggregation").attr("value");
  if (column.is_none() || fn.is_none()) return py::str("");
  return py::str(tbm::to_str(column) + "_" + tbm::to_str(fn));
}

void step_init(py::object self, py::args args, py::kwargs kwargs) {
  // The base initialiser has to come first, since get_df is called on the next line.
  tbm::super_of(kMod, "GroupbyWithRename", self).attr("__init__")(*args, **kwargs);
  py::object options = tbm::label_options(self.attr("get_df")().attr("columns"));
  py::object changed = tbm::bound(self, "_inputs_did_change");
  // Changes here go straight to the preview: the suggested name is built from the column and the
  // aggregation only, so the keys cannot alter it.
  self.attr("groupby") = widget("Multiselect")("options"_a = options, "placeholder"_a = "Group by column(s)",
                                               "width"_a = "lg", "focus_after_init"_a = true,
                                               "on_change"_a = tbm::bound(self, "_maybe_update_code_preview"));
  self.attr("aggregation") = widget("Singleselect")("options"_a = function_options(), "set_soft_value"_a = true,
                                                    "width"_a = "sm", "on_change"_a = changed);
  self.attr("column") = widget("Singleselect")("options"_a = options, "placeholder"_a = "Column", "width"_a = "md",
                                               "on_change"_a = changed);
  // Run once by hand so that the name and preview match the starting choices. It must stay after
  // both selectors are assigned, because default_name reads them.
  self.attr("_inputs_did_change")();
}

// Positional and keyword arguments are accepted and dropped, so the same method serves as widget
// callback and as the plain call in step_init. The name is updated before the preview, which would
// otherwise be refreshed with the old name.
void inputs_did_change(py::object self, py::args, py::kwargs) {
  tbm::import_attr(kInputs, "follow_default_name")(self, default_name(self));
  self.attr("_maybe_update_code_preview")();
}

void step_render(py::object self) {
  py::object html = tbm::ipywidget("HTML");
  self.attr("set_title")("Group by and aggregate (with renaming)");
  py::object calculation =
      tbm::ipywidget("HBox")(py::make_tuple(self.attr("aggregation"), html("&nbsp;of&nbsp;"), self.attr("column")));
  // the calculation and its column share the width of the dialog (see the style sheet)
  calculation.attr("add_class")("tabloom-calculation-row");
  self.attr("set_content")(html("Group by"), self.attr("groupby"), html("and calculate"), calculation,
                           self.attr("column_retitle_group"), self.attr("rename_df_group"),
                           self.attr("code_preview_group"));
}

// The single source of the final name for validation, description and NamedCalculation, so these
// cannot disagree.
py::object result_name(py::object self) { return tbm::import_attr(kInputs, "new_column_name")(self); }

// The exporter takes a list of calculations; here it holds exactly one, wrapped around this step.
std::string aggregation_code(py::object self) {
  py::list calculations;
  calculations.append(tbm::import_attr(kMod, "NamedCalculation")(self));
  return tbm::to_str(tbm::import_attr(kAggregate, "SimpleCodeExporter")(calculations).attr("get_code")());
}

// The group-by columns and the column to aggregate are chosen: before that the dialog gives no
// code, and its preview says what is missing.
void check_choices(py::object self) {
  if (py::len(as_list(self.attr("groupby").attr("value"))) == 0) {
    tbm::raise_tabloom_error("You did not select any columns to group by.<br>Please select some groupby column(s)");
  }
  // Compared with None rather than tested for truth, so a column labelled 0 or "" still counts as
  // chosen.
  if (self.attr("column").attr("value").is_none()) {
    tbm::raise_tabloom_error("You did not choose the column to aggregate.<br>Please choose a column");
  }
}

// The result has the form new = old.groupby([keys], dropna=False).agg(calculation).reset_index().
// The text of groupby_keywords follows dropna=False with no separator, so any keywords must bring
// their own leading comma. The closing reset_index turns the keys from index levels back into
// columns.
std::string step_code(py::object self) {
  check_choices(self);
  return std::string(tbm::DF_NEW) + " = " + tbm::DF_OLD + ".groupby([" +
         tbm::list_to_string(self.attr("groupby").attr("value"), true) + "], dropna=False" +
         tbm::groupby_keywords(self.attr("get_df")(), as_list(self.attr("groupby").attr("value"))) + ").agg(" +
         aggregation_code(self) + ").reset_index()";
}

// Gives true or raises an error with a message for the user; it has no path that returns false.
bool step_is_valid(py::object self) {
  check_choices(self);
  py::list keys = as_list(self.attr("groupby").attr("value"));
  py::object name = result_name(self);
  // Only the test uses the stripped text: a name of blanks is refused, but blanks around a real
  // name are kept. Going through str lets names that are not text pass the same test.
  if (py::len(py::str(name).attr("strip")()) == 0) tbm::raise_tabloom_error("New column name cannot be blank");
  for (auto key : keys) {
    // A clash would make reset_index fail, since pandas will not insert a key column whose name
    // already exists. The labels are compared as Python objects, so the number 1 and the text "1"
    // are different names.
    if (key.equal(name)) {
      tbm::raise_tabloom_error("The new column <b>" + tbm::escaped(name).cast<std::string>() +
                               "</b> would have the name of a group-by column.<br>Please choose another name");
    }
  }
  return true;
}

// Keys and name are user data placed inside HTML, so both are escaped. Unlike step_code, this does
// not call check_choices first.
std::string step_description(py::object self) {
  return "<b>Group by</b> " + tbm::html_escape(tbm::list_to_string(self.attr("groupby").attr("value"), false)) +
         " and calculate <b>" + tbm::escaped(result_name(self)).cast<std::string>() + "</b>";
}

}  // namespace

PYBIND11_MODULE(renamed_aggregate, m) {
  m.doc() = "Group by columns and calculate a single aggregation that can be named.";
  tbm::PyClass("NamedCalculation", {tbm::import_attr(kAggregate, "SimpleCalculation")})
      .doc("The step's one calculation, under the name the user gave it.")
      .def("get_new_column_name", [](py::object self) { return result_name(self.attr("selector")); })
      .build(m);

  tbm::PyClass("GroupbyWithRename", {tbm::import_attr("tabloom.helper", "Transformation")})
      .doc("Group rows by columns and calculate a SINGLE aggregation that can be named.")
      .attr("_inputs", py::dict("groupby"_a = "groupby", "column"_a = "column", "aggregation"_a = "aggregation",
                                "new_column"_a = "new_column_name_input"))
      .attr("test_set", tbm::import_attr(kInputs, "test_set"))
      .def("__init__", &step_init)
      .def("_inputs_did_change", &inputs_did_change)
      .def("render", &step_render)
      .def("get_column", [](py::object self) { return self.attr("column").attr("value"); },
           "The column to aggregate.")
      .def("get_aggregation", [](py::object self) { return self.attr("aggregation").attr("value"); },
           "The aggregation function.")
      .def("is_valid_transformation", &step_is_valid)
      .def("get_code", &step_code)
      .def("get_description", &step_description)
      .def("get_exception_message",
           [](py::object self, py::object exception) {
             // GroupbyWithRename does not derive from GroupbyWithMultiselect, so the method is
             // fetched from that class and self is passed explicitly. It therefore depends on this
             // step having whatever attributes that method reads.
             return tbm::import_attr(kAggregate, "GroupbyWithMultiselect").attr("get_exception_message")(self, exception);
           },
           py::arg("exception"))
      .build(m);
}
