// The main window of one data frame and the entry functions that build its interface.
//
// Zavirozi is the first, non-closable tab of a frame's tab section: the grid, the search
// catalogue over every transformation and view, the history line with undo, redo and
// live code export, and the handling of the grid's front-end messages.
//
// Transformations and views come from modules that may not be part of an installation
// (or not built yet): the names below are bound when they import, and the catalogue
// offers only the classes that exist. Callbacks are bound methods or functools.partial
// of them, never C++ closures over Python objects.
#include "tbm/tbm.h"
#include "tbm/counts.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The import path through which the functions here reach their own module and classes at run time;
// it has to match the installed place of the extension. `show` finds the variable name of a frame
// and `create_dataframe_ui` joins a frame keeper, a tab section and a Zavirozi window. The
// window's render builds the widgets once and then calls `df_did_change`, which redraws the parts
// that depend on the frame. Clicks, search picks and grid messages build views from the shared
// frame keeper and render them in the side window or the tabs.
constexpr const char* kMod = "tabloom.zavirozi";

// Goes through the import system on each call, so a name replaced on the module is seen by the
// next lookup. Classes and constants of this module are read this way instead of through C++
// references.
py::module_ self_module() { return tbm::import_module(kMod); }

// ---------------------------------------------------------------------------------------------
// Names of other modules

struct Binding {
  // `name` is both the attribute looked up in `module` and the name it gets at the top level of
  // this module.
  const char* name;
  const char* module;
  const char* fallback;  // the defining module, for a name that `module` does not re-export (yet)
  // Rows that leave this field out get false from the default initializer and are bound at load.
  bool on_first_use = false;  // imported when first needed, not when this module loads
};

// Searched from the top by exact name, so names have to be unique: a second row of the same name
// would not be found by `find_binding`. A name that is asked for through `need` but has neither a
// row here nor an attribute on the module raises NameError.
const Binding kBindings[] = {
    {"notification", "tabloom.helper", nullptr},
    {"InterfaceBox", "tabloom.widget_groups.browser_check", nullptr},
    {"FullParentModal", "tabloom.helper", nullptr},
    {"SideWindow", "tabloom.helper", nullptr},
    {"Window", "tabloom.helper", nullptr},
    {"Viewable", "tabloom.helper", nullptr},
    {"TabViewable", "tabloom.helper", nullptr},
    {"TabSection", "tabloom.helper", nullptr},
    {"log_action", "tabloom.helper", nullptr},
    {"VSpace", "tabloom.helper", nullptr},
    {"get_dataframe_variable_names", "tabloom.helper", nullptr},
    {"get_option", "tabloom.config", nullptr},
    {"set_option", "tabloom.config", nullptr},
    {"show_grid", "tabloom.grid", nullptr},
    {"FrameKeeper", "tabloom.frame_keeper", nullptr},
    {"TempColumnPicker", "tabloom.widgets", nullptr},
    {"FrameInsight", "tabloom.views.frame_insight", nullptr},
    {"PivotTable", "tabloom.views", nullptr},
    {"RequestFeature", "tabloom.views", nullptr},
    {"TextRecipeHints", "tabloom.views.text_recipe_hints", nullptr},
    {"FigureBuilder", "tabloom.views.figure_builder", nullptr},
    {"TransformationPlugin", "tabloom.plugins", nullptr},
    {"ViewPlugin", "tabloom.plugins", nullptr},
    {"Multiselect", "tabloom.widgets", nullptr},
    {"CaretTarget", "tabloom.widgets", nullptr},
    {"Button", "tabloom.widgets", nullptr},
    {"ColumnSummary", "tabloom.viz", nullptr},
    // the version check brings the network client along; importing tabloom starts no network work
    {"maybe_show_new_version_notification", "tabloom.version", nullptr, true},
    // steps of the catalogue and of the grid's data type click
    {"SelectColumns", "tabloom.transformations", nullptr},
    {"RowSieve", "tabloom.transformations", "tabloom.transformations.row_sieve"},
    {"SortTransformer", "tabloom.transformations", nullptr},
    {"GroupbyWithMultiselect", "tabloom.transformations", "tabloom.transformations.aggregate_step"},
    {"GroupbyWithRename", "tabloom.transformations", nullptr},
    {"JoinTransformation", "tabloom.transformations", nullptr},
    {"TypeCaster", "tabloom.transformations", "tabloom.transformations.type_caster"},
    {"TidyHeaders", "tabloom.transformations", "tabloom.transformations.tidy_headers"},
    {"ToIntegerTransformer", "tabloom.transformations", "tabloom.transformations.type_caster"},
    {"ToInteger32Transformer", "tabloom.transformations", "tabloom.transformations.type_caster"},
    {"ToInteger16Transformer", "tabloom.transformations", "tabloom.transformations.type_caster"},
    {"ToInteger8Transformer", "tabloom.transformations", "tabloom.transformations.type_caster"},
    {"ToUnsignedIntegerTransformer", "tabloom.transformations", "tabloom.transformations.type_caster"},
    {"ToUnsignedInteger32Transformer", "tabloom.transformations", "tabloom.transformations.type_caster"},
    {"ToUnsignedInteger16Transformer", "tabloom.transformations", "tabloom.transformations.type_caster"},
    {"ToUnsignedInteger8Transformer", "tabloom.transformations", "tabloom.transformations.type_caster"},
    {"ToFloatTransformer", "tabloom.transformations", "tabloom.transformations.type_caster"},
    {"ToFloat32Transformer", "tabloom.transformations", "tabloom.transformations.type_caster"},
    {"ToFloat16Transformer", "tabloom.transformations", "tabloom.transformations.type_caster"},
    {"ToStringTransformer", "tabloom.transformations", "tabloom.transformations.type_caster"},
    {"ToObjectTransformer", "tabloom.transformations", "tabloom.transformations.type_caster"},
    {"ToDatetimeTransformer", "tabloom.transformations", "tabloom.transformations.type_caster"},
    {"ToTimedeltaTransformer", "tabloom.transformations", "tabloom.transformations.type_caster"},
    {"ToCategoryTransformer", "tabloom.transformations", "tabloom.transformations.type_caster"},
    {"ToBoolTransformer", "tabloom.transformations", "tabloom.transformations.type_caster"},
    {"RenameMultipleColumnsTransformation", "tabloom.transformations", "tabloom.transformations.column_retitle"},
    {"ColumnRetitleQuickAccess", "tabloom.transformations", "tabloom.transformations.column_retitle"},
    {"ValueSwapStep", "tabloom.transformations", "tabloom.transformations.value_swap_step"},
    {"SetValuesTransformation", "tabloom.transformations", nullptr},
    {"ResampleStep", "tabloom.transformations", "tabloom.transformations.resample_step"},
    {"DatetimeAttributesTransformer", "tabloom.transformations", nullptr},
    {"MoveColumns", "tabloom.transformations", nullptr},
    {"Bucketize", "tabloom.transformations", "tabloom.transformations.bucketize"},
    {"Concat", "tabloom.transformations", nullptr},
    {"SpreadStep", "tabloom.transformations", "tabloom.transformations.spread_step"},
    {"UnpivotStep", "tabloom.transformations", "tabloom.transformations.unpivot_step"},
    {"IndicatorColumnsStep", "tabloom.transformations", "tabloom.transformations.indicator_columns_step"},
    {"CodeMapper", "tabloom.transformations", "tabloom.transformations.code_mapper"},
    {"FrameClone", "tabloom.transformations", "tabloom.transformations.frame_clone"},
    {"ColumnClone", "tabloom.transformations", "tabloom.transformations.column_clone"},
    {"BlankRowRemoval", "tabloom.transformations", "tabloom.transformations.blank_row_removal"},
    {"DropDuplicatesTransformer", "tabloom.transformations", nullptr},
    {"GapFiller", "tabloom.transformations", "tabloom.transformations.gap_filler"},
    {"FormulaColumnStep", "tabloom.transformations", "tabloom.transformations.formula_column_step"},
    {"UserSnippet", "tabloom.transformations", "tabloom.transformations.user_snippet"},
};

// ModuleNotFoundError is a subclass of ImportError and matches too. Errors of other kinds, such as
// a SyntaxError in a module, do not count as a missing name and reach the caller of
// `try_import_attr`.
bool is_missing_name_error(const py::error_already_set& e) {
  return e.matches(PyExc_ImportError) || e.matches(PyExc_AttributeError);
}

// module.attr, or None when the module does not import or lacks the name.
py::object try_import_attr(const char* module, const char* attr) {
  try {
    return tbm::import_attr(module, attr);
  } catch (py::error_already_set& e) {
    // A bare `throw` passes on the original Python error with its traceback.
    if (!is_missing_name_error(e)) throw;
    return py::none();
  }
}

// Returns a pointer into the static table, so the caller owns nothing and the pointer stays valid;
// nullptr means that the name has no row.
const Binding* find_binding(const char* name) {
  for (const auto& b : kBindings)
    if (std::strcmp(b.name, name) == 0) return &b;
  return nullptr;
}

// A name of this module's top level (so that it can be replaced, e.g. in tests), imported
// now when it was missing at load; import errors reach the caller.
py::object need(const char* name) {
  py::module_ m = self_module();
  // The module attribute wins over the table, which is what lets a replaced name take effect. A
  // value imported below is not stored on the module, so later calls come through the lookup
  // again.
  if (py::hasattr(m, name)) return m.attr(name);
  const Binding* b = find_binding(name);
  if (!b) tbm::raise(PyExc_NameError, std::string("tabloom.zavirozi has no name ") + name);
  if (b->fallback) {
    // The re-export is tried quietly and the defining module is then imported without a guard. For
    // RowSieve that means `tabloom.transformations` first, then
    // `tabloom.transformations.row_sieve`, whose import error is the one the caller sees.
    py::object value = try_import_attr(b->module, name);
    if (!value.is_none()) return value;
    return tbm::import_attr(b->fallback, name);
  }
  return tbm::import_attr(b->module, name);
}

// The same, or None when the name is not available.
py::object maybe(const char* name) {
  py::module_ m = self_module();
  if (py::hasattr(m, name)) return m.attr(name);
  const Binding* b = find_binding(name);
  // Unlike `need`, an unknown name is no error here: callers test for None and leave out the
  // feature.
  if (!b) return py::none();
  py::object value = try_import_attr(b->module, name);
  if (value.is_none() && b->fallback) value = try_import_attr(b->fallback, name);
  return value;
}

// Logging is optional: without the helper the action goes on unlogged. This is the version for
// calls from C++; buttons use `log_click` through a partial.
void log_action(const char* category, const char* view, const char* action) {
  py::object log = maybe("log_action");
  if (!log.is_none()) log(category, view, action);
}

// The attribute check matters on the first render, when none of the widgets of an earlier one
// exist yet.
void close_attr_recursively(py::handle self, const char* name) {
  if (py::hasattr(self, name)) tbm::close_widget_tree(self.attr(name));
}

// ---------------------------------------------------------------------------------------------
// Search catalogue

struct CatalogueEntry {
  // With nullptr the class has to offer `modal_title`, which `get_search_options` reads in place
  // of a fixed label.
  const char* label;  // nullptr: the class's modal_title
  const char* description;
  // Used when the lookup of `cls` by name through the bindings finds nothing.
  const char* module;
  const char* cls;
};

// The order of the rows is the order in the search field. Rows whose class cannot be found are
// skipped, so a row may name a class that an installation lacks. The type conversions without a
// label take theirs from the class, which keeps the search and the title of the dialog the same.
const CatalogueEntry kTransformationEntries[] = {
    {"Select or drop columns", "Select/delete one or multiple columns", "tabloom.transformations", "SelectColumns"},
    {"Filter rows", "Select/delete rows based on a condition", "tabloom.transformations.row_sieve", "RowSieve"},
    {"Sort rows", "Sort rows beased on values in one or more columns", "tabloom.transformations", "SortTransformer"},
    {"Group by and aggregate (default)",
     "Group rows by columns and calculate MULTIPLE aggregations (no renaming possible)", "tabloom.transformations.aggregate_step", "GroupbyWithMultiselect"},
    {"Group by and aggregate (with renaming)",
     "Group rows by columns and calculate a SINGLE aggregation that can be named", "tabloom.transformations", "GroupbyWithRename"},
    {"Join / Merge dataframes", "Add columns from another dataframe based on keys", "tabloom.transformations", "JoinTransformation"},
    {"Change column data type", "Change the data type of a single column", "tabloom.transformations.type_caster", "TypeCaster"},
    {"Clean column names", "Cleans the column names (make them lower case / snake_case, remove punctuation, etc.)",
     "tabloom.transformations.tidy_headers", "TidyHeaders"},
    {nullptr, "Change the data type of a single colum to integer", "tabloom.transformations.type_caster", "ToIntegerTransformer"},
    {nullptr, "Change the data type of a single colum to unsigned integer", "tabloom.transformations.type_caster", "ToUnsignedIntegerTransformer"},
    {nullptr, "Change the data type of a single colum to float", "tabloom.transformations.type_caster", "ToFloatTransformer"},
    {nullptr, "Change the data type of a single colum to text/string", "tabloom.transformations.type_caster", "ToStringTransformer"},
    {nullptr, "Change the data type of a single colum to dtype Object", "tabloom.transformations.type_caster", "ToObjectTransformer"},
    {nullptr, "Change the data type of a single colum to datetime", "tabloom.transformations.type_caster", "ToDatetimeTransformer"},
    {nullptr, "Change the data type of a single colum to timedelta", "tabloom.transformations.type_caster", "ToTimedeltaTransformer"},
    {nullptr, "Change the data type of a single colum to category", "tabloom.transformations.type_caster", "ToCategoryTransformer"},
    {nullptr, "Change the data type of a single colum to boolean", "tabloom.transformations.type_caster", "ToBoolTransformer"},
    {"Rename columns", "Rename one or more columns", "tabloom.transformations.column_retitle", "RenameMultipleColumnsTransformation"},
    {"Find and replace (global)", "Substitute *exact* cell values in one or all columns", "tabloom.transformations.value_swap_step", "ValueSwapStep"},
    {"Conditional replace (if else logic)", "Update column values based on boolean condition (Set/Update values)",
     "tabloom.transformations", "SetValuesTransformation"},
    {"Change datetime frequency",
     "EITHER expand timeseries column and fill it with values OR group by and calculate aggregations (also known "
     "as: resample or expand grid). E.g. based on year, quarter, month, week, weekday, day, hour, minute, second "
     "calculate forward fill, backward fill, interpolation and more.",
     "tabloom.transformations.resample_step", "ResampleStep"},
    {"Extract datetime property",
     "Create new column and get properties like year, quarter, month, week, weekday, day, hour, minute, second or "
     "timestamp from a datetime column",
     "tabloom.transformations", "DatetimeAttributesTransformer"},
    {"Move column(s)",
     "Change the order of one or multiple columns e.g. to the start/end of the dataframe or before/after another "
     "column.",
     "tabloom.transformations", "MoveColumns"},
    {"Bin column",
     "Form discrete categories from a numeric column e.g. fixed number of bins, fixed intervals, named intervals or "
     "quantile binning",
     "tabloom.transformations.bucketize", "Bucketize"},
    {"Concatenate", "Concatenate (union / stack) multiple dataframes vertically or horizontally",
     "tabloom.transformations", "Concat"},
    {"Pivot/Spread", "Reshape the dataframe from long to wide format", "tabloom.transformations.spread_step", "SpreadStep"},
    {"Unpivot/Melt", "Reshape the dataframe from wide to long format", "tabloom.transformations.unpivot_step", "UnpivotStep"},
    {"OneHotEncoder", "Create a column for each unique value indicating its presence or absence",
     "tabloom.transformations.indicator_columns_step", "IndicatorColumnsStep"},
    {"CodeMapper", "Turn a categoric column into numeric integer codes (factorize)", "tabloom.transformations.code_mapper", "CodeMapper"},
    {"Copy Dataframe", "Create a copy of an existing dataframe", "tabloom.transformations.frame_clone", "FrameClone"},
    {"Copy Column", "Create a copy of an existing column", "tabloom.transformations.column_clone", "ColumnClone"},
    {"Drop missing values", "Remove rows with missing values (NAs) in one or more columns",
     "tabloom.transformations.blank_row_removal", "BlankRowRemoval"},
    {"Drop/Remove duplicates", "Remove duplicated rows in a dataframe, i.e. only keep distinct rows",
     "tabloom.transformations", "DropDuplicatesTransformer"},
    {"Find and replace missing values", "Fill / Impute missing values (NAs) in one or more columns",
     "tabloom.transformations.gap_filler", "GapFiller"},
    {"New column formula", "Create a new column from a formula e.g. math expression", "tabloom.transformations.formula_column_step", "FormulaColumnStep"},
    {"Add Python Code", "Add custom Python code as a transformation", "tabloom.transformations.user_snippet", "UserSnippet"},
};

// Differs from a transformation row in that the label is required and the row chooses where the
// view opens; a transformation has no such choice and falls back to the side window.
struct ViewEntry {
  const char* label;
  const char* description;
  const char* module;
  const char* cls;
  bool in_tabs;  // true: a new tab of the tab section; false: the side window
};

// These rows come after the transformations and the plugins in the search field.
const ViewEntry kViewEntries[] = {
    {"Explore DataFrame", "Best practice analyses for data exploration and visualization",
     "tabloom.views.frame_insight", "FrameInsight", true},
    {"Plot creator", "Visualize your data by creating custom plotly figures", "tabloom.views.figure_builder",
     "FigureBuilder", true},
    {"Pivot table", "Nothing more to say...", "tabloom.views", "PivotTable", true},
    {"Not found what you're looking for?", "Let us know so that we can build it for you!", "tabloom.views",
     "RequestFeature", false},
};

// The class of a catalogue entry, or None while its module is not available.
py::object catalogue_class(const char* module, const char* cls) {
  // The binding comes first, so a class replaced on this module is also the one that the search
  // offers. The module of the entry is the second attempt.
  py::object value = maybe(cls);
  if (value.is_none()) value = try_import_attr(module, cls);
  return value;
}

// Builds entries of the same shape as the built-in ones. `outlet` is set for view plugins alone; a
// transformation plugin has no such key, and `show_search_result` then uses the side window.
py::list get_plugins(py::object self) {
  py::list entries;
  const char* bases[] = {"TransformationPlugin", "ViewPlugin"};
  for (const char* base_name : bases) {
    py::object base = maybe(base_name);
    if (base.is_none()) continue;
    bool is_view = std::strcmp(base_name, "ViewPlugin") == 0;
    for (auto plugin : base.attr("get_plugins")()) {
      try {
        py::dict entry;
        entry["label"] = plugin.attr("name");
        entry["value"] = plugin;
        entry["description"] = plugin.attr("description");
        if (is_view) entry["outlet"] = self.attr("parent_tabs");
        // Appended last, after the fields have been read, so a plugin whose `name` or
        // `description` raises leaves no half-filled entry behind.
        entries.append(entry);
      } catch (py::error_already_set&) {
        // a plugin whose entry cannot be built is left out; the others are unaffected
      }
    }
  }
  return entries;
}

// Decides how a failed pick is reported. The type check comes before `issubclass`, which raises
// TypeError when its first argument is not a class.
bool is_plugin(py::handle cls) {
  for (const char* base_name : {"TransformationPlugin", "ViewPlugin"}) {
    py::object base = maybe(base_name);
    if (!base.is_none() && PyType_Check(cls.ptr()) && tbm::truthy(tbm::builtin("issubclass")(cls, base))) return true;
  }
  return false;
}

// Collects transformations, plugins and views in that order and filters them at the end, so the
// hide option applies to all three groups. The result is stored as `search_options` by the render
// and serves later as the table from a chosen class to its outlet and label.
py::list get_search_options(py::object self) {
  py::list entries;
  for (const auto& e : kTransformationEntries) {
    py::object cls = catalogue_class(e.module, e.cls);
    if (cls.is_none()) continue;
    py::dict entry;
    entry["label"] = e.label ? py::object(py::str(e.label)) : cls.attr("modal_title");
    entry["description"] = e.description;
    entry["value"] = cls;
    entries.append(entry);
  }
  // Called through the Python attribute, not the C++ function, so an override in a subclass takes
  // part.
  for (auto entry : self.attr("get_plugins")()) entries.append(entry);
  for (const auto& e : kViewEntries) {
    py::object cls = catalogue_class(e.module, e.cls);
    if (cls.is_none()) continue;
    py::dict entry;
    entry["label"] = e.label;
    entry["description"] = e.description;
    entry["value"] = cls;
    // The outlets are read now and kept in the entry, so the side window has to exist before this
    // runs; the render creates it first.
    entry["outlet"] = e.in_tabs ? self.attr("parent_tabs") : self.attr("side_window_outlet");
    entries.append(entry);
  }
  // The option is matched against the Python class name, not the label: hiding the entry "Filter
  // rows" takes "RowSieve". None hides nothing.
  py::object hidden = need("get_option")("plugins.hide_search_options");
  py::list shown;
  for (auto entry : entries) {
    py::object name = entry["value"].attr("__name__");
    if (!hidden.is_none() && tbm::truthy(hidden.attr("__contains__")(name))) continue;
    shown.append(entry);
  }
  return shown;
}

// Handles a pick in the search field: it finds the outlet that goes with the chosen class, builds
// the view and renders it there. The field is emptied on success as well as on failure, so that
// the same entry can be picked again.
void show_search_result(py::object self, py::object search_widget) {
  py::list value = tbm::builtin("list")(search_widget.attr("value"));
  // An empty field is no pick. The clearing further down leaves the value in this state, so a
  // change callback caused by it ends here.
  if (py::len(value) == 0) return;
  py::object chosen = value[0];
  // The side window is the default and stands for entries without an `outlet` key. The loop stops
  // at the first entry of the same class, so a class listed twice would open where its first entry
  // says.
  py::object outlet = self.attr("side_window_outlet");
  for (auto entry : self.attr("search_options")) {
    if (!py::object(entry["value"]).equal(chosen)) continue;
    if (entry.contains("outlet")) outlet = entry["outlet"];
    break;
  }
  try {
    // Construction and rendering share one try block: a view that fails in either step is handled
    // the same way below.
    py::object view = chosen(py::arg("frame_keeper") = self.attr("frame_keeper"),
                             py::arg("parent_tabs") = self.attr("parent_tabs"));
    view.attr("_close_when_dropped") = true;  // a new dialog each pick: replaced, it is closed
    view.attr("render_in")(outlet);
  } catch (py::error_already_set& e) {
    // the search is ready for the next pick whatever the entry did
    search_widget.attr("value") = py::list();
    // For a built-in entry the notice about label levels replaces the error when it applies. An
    // error of tabloom's own kind skips the notice and is passed on, as is any error on a frame
    // with one level of labels.
    if (!is_plugin(chosen)) {
      if (!tbm::is_tabloom_error(e) && self.attr("_show_multi_level_notice")(chosen).cast<bool>()) return;
      throw;
    }
    // a plugin that fails shows its error where it would have opened
    search_widget.attr("value") = py::list();
    // The error is handed to the plugin registry with the outlet that was chosen above, and the
    // call ends normally; a failing plugin does not raise out of the search.
    tbm::import_attr("tabloom.plugins._registry", "show_plugin_error")(
        chosen, e.value(), outlet, self.attr("frame_keeper"), self.attr("parent_tabs"));
    return;
  }
  search_widget.attr("value") = py::list();
}

// Most steps and views work on one level of column labels. One that fails on a frame whose
// labels have several levels (a pivot table's result) says so where it would have opened,
// with the way to flatten the labels. False when the frame has one level of labels.
bool show_multi_level_notice(py::object self, py::object chosen) {
  py::object df = self.attr("frame_keeper").attr("get_current_df")();
  py::object columns = df.attr("columns");
  if (!tbm::isinstance_of(columns, "pandas", "MultiIndex")) return false;
  // The class name is the fallback title; a matching search entry replaces it with the label that
  // the user picked.
  std::string title = tbm::to_str(chosen.attr("__name__"));
  for (auto entry : self.attr("search_options")) {
    if (py::object(entry["value"]).equal(chosen)) {
      title = tbm::to_str(entry["label"]);
      break;
    }
  }
  // The first label serves as the example. A frame without columns has none, and the sentence is
  // then built without the "such as" part.
  std::string example = py::len(columns) > 0 ? tbm::to_str(tbm::builtin("repr")(columns[py::int_(0)])) : "";
  std::string name = tbm::html_escape(tbm::to_str(self.attr("frame_keeper").attr("get_current_df_name")()));
  // Title, example and frame name are escaped because they go into HTML. The suggested code joins
  // the levels of a label with underscores: the label ('sales', 'sum') becomes 'sales_sum'.
  std::string text =
      "<b>" + tbm::html_escape(title) + "</b> cannot work on this dataframe: its column labels have " +
      tbm::to_str(columns.attr("nlevels")) + " levels" + (example.empty() ? "" : ", such as <b>" +
      tbm::html_escape(example) + "</b>") + ".<br>Please make them labels of one level first: choose 'Add Python "
      "Code' in the search and run <code>" + name + ".columns = ['_'.join(map(str, label)) for label in " + name +
      ".columns]</code>";
  py::object outlet = self.attr("side_window_outlet");
  outlet.attr("set_title")(title);
  outlet.attr("set_content")(need("notification")(text, py::arg("type") = "error"));
  outlet.attr("show")();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Grid messages

// The frame position of a grid column index (1 is the first column), or -1 when the index
// is no whole number or names no column of the frame.
py::ssize_t frame_position(py::object column_index, py::ssize_t n_columns) {
  py::ssize_t index;
  try {
    // Python's bool is a subclass of int, so without this test True would pass as index 1 and name
    // the first column.
    if (PyBool_Check(column_index.ptr())) return -1;
    if (PyFloat_Check(column_index.ptr()) && !tbm::truthy(column_index.attr("is_integer")())) return -1;
    index = py::int_(column_index).cast<py::ssize_t>();
  } catch (py::error_already_set&) {
    // Raised for values that Python cannot turn into an int, such as None when the message had no
    // index.
    return -1;
  } catch (py::cast_error&) {
    // Raised for a whole number that does not fit into the C++ integer type; it is treated like
    // any other index outside the frame.
    return -1;
  }
  if (index < 1 || index > n_columns) return -1;
  return index - 1;
}

// Dispatches on the `type` field of a grid message. The comparisons use Python equality, so a
// missing type gives None and matches no branch, and unknown types pass through without effect.
// Dialogs opened in the side window are marked to be closed when another takes their place.
void tablo_callback_handler(py::object self, py::object message) {
  // A message that is not dictionary-like cannot carry a type and is ignored.
  if (!py::hasattr(message, "get")) return;
  py::object type = message.attr("get")("type");
  py::object frame_keeper = self.attr("frame_keeper");
  if (type.equal(py::str("tbm_grid_rendered"))) {
    frame_keeper.attr("update_live_code_export")();
    // the first draw is done: the charts' imports can go on meanwhile
    tbm::import_attr("tabloom.helper.utils", "warm_plotting_imports")();
    // and the page evaluates the charts' front-end code, so that the first chart draws at once
    tbm::import_attr("tabloom.helper.figure_widget", "warm_pages")();
  }
  if (type.equal(py::str("tbm_initial_user_code"))) {
    frame_keeper.attr("set_initial_user_code")(message["initial_user_code"]);
  }
  // A click on a column name opens the summary of the column in a new tab. If the summary is not
  // installed, the rename box takes its place in the side window, and if that is missing too, the
  // click has no effect.
  if (type.equal(py::str("tbm_column_retitle"))) {
    log_action("general", "DfGrid", "click column name");
    py::object column = message["field"];
    py::object column_summary = maybe("ColumnSummary");
    if (column_summary.is_none()) {
      // without the column summary, the inline rename box opens in the side window
      if (maybe("ColumnRetitleQuickAccess").is_none()) return;
      py::object box = self_module().attr("_ColumnRenameBox")(column, py::arg("frame_keeper") = frame_keeper);
      box.attr("render_in")(self.attr("side_window_outlet"));
      return;
    }
    py::object summary = column_summary(py::arg("column") = column, py::arg("frame_keeper") = frame_keeper,
                                               py::arg("parent_tabs") = self.attr("parent_tabs"));
    summary.attr("render_in")(self.attr("parent_tabs"));
  }
  // Opens the type change step with the clicked column already filled in.
  if (type.equal(py::str("tbm_change_dtype"))) {
    log_action("general", "DfGrid", "click column dtype");
    py::object column = message["field"];
    py::object type_caster = maybe("TypeCaster");
    if (type_caster.is_none()) return;
    py::object step = type_caster(py::arg("frame_keeper") = frame_keeper, py::arg("column") = column);
    step.attr("_close_when_dropped") = true;
    step.attr("add_to")(self.attr("side_window_outlet"));
  }
  // Offers text steps for a piece of text marked in a cell. The branch is last in the function, so
  // its early returns skip nothing else.
  if (type.equal(py::str("tbm_cell_text_selection"))) {
    py::object df = frame_keeper.attr("get_current_df")();
    py::object columns = df.attr("columns");
    // `get` is used for the index, so a message without one gives None and ends in the position
    // check instead of a KeyError.
    py::ssize_t position = frame_position(message.attr("get")("column_index"), py::len(columns));
    if (position < 0) return;
    py::object selected_text = message["selected_text"];
    py::object column_name = columns[py::int_(position)];
    // The dtype is taken by position, not by label: with two columns of the same name, a lookup by
    // label would return several dtypes. Kinds other than "O" get no hints.
    py::object kind = df.attr("dtypes").attr("iloc")[py::int_(position)].attr("kind");
    if (!kind.equal(py::str("O"))) return;
    py::object outlet = self.attr("side_window_outlet");
    py::object text_recipe_hints = maybe("TextRecipeHints");
    if (text_recipe_hints.is_none()) return;
    py::object hints = text_recipe_hints(outlet, column_name, selected_text, py::arg("frame_keeper") = frame_keeper);
    hints.attr("_close_when_dropped") = true;
    hints.attr("add_to")(outlet);
  }
}

// The side-window host of the inline rename box of one column.
void rename_box_init(py::object self, py::object column, py::kwargs kwargs) {
  tbm::super_of(kMod, "_ColumnRenameBox", self).attr("__init__")(**kwargs);
  self.attr("quick_access") = need("ColumnRetitleQuickAccess")(self.attr("frame_keeper"), column, self);
}

// The rename box is made in the initializer, so rendering again shows the same widget and keeps
// what was typed.
void rename_box_render(py::object self) {
  self.attr("set_title")("Rename column");
  self.attr("set_content")(self.attr("quick_access"));
}

// Returns a bound method that the render hands to the grid, so messages of the grid arrive in
// `tablo_callback_handler` with this window as `self`.
py::object create_tablo_callback_handler(py::object self) { return tbm::bound(self, "_tablo_callback_handler"); }

// ---------------------------------------------------------------------------------------------
// Zavirozi

void zavirozi_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "Zavirozi", self).attr("__init__")(*args, **kwargs);
  self.attr("frame_keeper").attr("register_zavirozi")(self);
  // the frame keeper outlives no window through this: it holds only a weak reference
  self.attr("frame_keeper").attr("on_live_code_export")(
      tbm::partial(self_module().attr("_forward_live_code_export"), tbm::weakref(self)));
}

// Calling a weak reference gives the window, or None once it has been collected; an export that
// arrives later is then dropped without an error.
void forward_live_code_export(py::object window_ref, py::object code) {
  py::object window = window_ref();
  if (!window.is_none()) window.attr("_on_live_code_export")(code);
}

// While live code export is on, the code of the steps goes to the notebook cell below the
// interface (the grid's view writes it there); switched off, that cell is left as it is.
void on_live_code_export(py::object self, py::object) {
  py::object frame_keeper = self.attr("frame_keeper");
  if (!tbm::truthy(frame_keeper.attr("show_live_code_export"))) return;
  // The callback is registered in the initializer but the grid is made by the render, so an export
  // in between finds no grid and has nowhere to go.
  if (!py::hasattr(self, "grid")) return;
  py::object grid = self.attr("grid");
  if (!py::hasattr(grid, "show_live_code_export")) return;
  grid.attr("show_live_code_export")(frame_keeper.attr("get_full_code")());
}

// The widgets of an earlier render are discarded with it.
void close_previous_render(py::object self) {
  for (const char* name : {"action_line", "history_line", "dimensions_line", "grid"}) {
    close_attr_recursively(self, name);
  }
}

// The main layout and the visualization window share one place. The two callbacks of that window
// swap them, so hiding one and showing the other have to stay paired.
void on_show_visualization_window(py::object self) { self.attr("wrangle_window").attr("hide")(); }

void on_hide_visualization_window(py::object self) {
  self.attr("wrangle_window").attr("show")();
  // The grid was hidden along with its window, so it is asked to redraw after the main layout is
  // visible again.
  self.attr("grid").attr("refresh_grid")();
  self.attr("_focus_the_caret_target")();
}

py::list str_list(std::initializer_list<const char*> items) {
  py::list out;
  for (const char* item : items) out.append(py::str(item));
  return out;
}

// The new-version notice: a warning, or an empty widget. tabloom.version answers at once
// (the check against the package index runs once per process in the background).
py::object version_notice() {
  // The binding of this name is marked for first use, so the version module is imported here,
  // during a render, and not when tabloom loads.
  py::object fn = maybe("maybe_show_new_version_notification");
  // An empty widget instead of None, because the result goes straight into the children of the
  // main column, which have to be widgets.
  if (fn.is_none()) return tbm::ipywidget("HTML")(py::arg("layout") = tbm::plain_layout());
  return fn();
}

// The button holds the class and not an instance, so the view is built at the click and sees the
// frame of that moment. The outlet, in contrast, is fixed when the button is made.
py::object make_button(py::object self, py::object description, py::object viewable, py::object outlet,
                       py::object style) {
  if (outlet.is_none()) outlet = self.attr("side_window_outlet");
  return need("Button")(py::arg("description") = description, py::arg("style") = style,
                        py::arg("layout") = tbm::plain_layout(),
                        py::arg("on_click") = tbm::partial(self.attr("_open_viewable"), viewable, outlet));
}

// The partial fills in the class and the outlet; the trailing arguments take the button that the
// click callback adds.
void open_viewable(py::object self, py::object viewable, py::object outlet, py::args) {
  py::object view = viewable(py::arg("frame_keeper") = self.attr("frame_keeper"),
                             py::arg("parent_tabs") = self.attr("parent_tabs"));
  view.attr("_close_when_dropped") = true;
  view.attr("render_in")(outlet);
}

// Builds the widgets of the window and fills them through `df_did_change` near the end. The order
// matters: the side window comes before the search options and buttons that store it, and the
// frame-dependent parts are filled after their containers exist.
void zavirozi_render(py::object self) {
  close_previous_render(self);
  py::module_ w = tbm::import_module("ipywidgets");

  py::object grid = need("show_grid")();
  self.attr("grid") = grid;
  // Connected before the grid is placed in the layout, so that the message about its first draw
  // finds the handler in place.
  grid.attr("set_tablo_callback_handler")(self.attr("create_tablo_callback_handler")());

  // Made once per render and kept across frame changes; `rerender_dimensions_line` changes its
  // text and spares it when the rest of the line is closed.
  py::object shape_label = w.attr("Label")(py::arg("layout") = tbm::plain_layout());
  shape_label.attr("add_class")("tabloom-element-next-to-selectize");
  shape_label.attr("add_class")("tabloom-wrangler-shape-label");
  self.attr("shape_label") = shape_label;

  py::object wrangle_window = need("Window")(py::arg("show_header") = false,
                                             py::arg("css_classes") = str_list({"tabloom-window-without-border"}));
  self.attr("wrangle_window") = wrangle_window;
  // the modal outlet and the visualization window show nothing until a view is shown in
  // them: each is made when first asked for (see lazy_outlet)
  for (const char* slot : {"_full_parent_modal_outlet", "_visualization_window", "_main_column", "_content_box"})
    if (!tbm::own_attr(self, slot).is_none()) py::delattr(self, slot);
  // Hiding the side window runs the same steps as selecting the tab: the grid is refreshed and the
  // focus goes back to the caret target. Made before the search options and buttons because they
  // keep a reference to it.
  self.attr("side_window_outlet") = need("SideWindow")(py::arg("on_hide") = self.attr("tab_got_selected"));

  self.attr("search_options") = self.attr("get_search_options")();
  // The field gets copies of the entries without `outlet`. The full entries stay in
  // `search_options`, where `show_search_result` looks up the outlet by class.
  py::list search_entries;
  for (auto entry : self.attr("search_options")) {
    py::dict option;
    option["label"] = entry["label"];
    option["value"] = entry["value"];
    option["description"] = entry["description"];
    search_entries.append(option);
  }
  self.attr("search") = need("Multiselect")(
      py::arg("options") = search_entries, py::arg("placeholder") = "Search transformations",
      py::arg("select_on_tab") = false, py::arg("width") = "xl",
      py::arg("on_change") = self.attr("_show_search_result"));

  // a view that this installation lacks gets no button
  py::object parent_tabs = self.attr("parent_tabs");
  py::object frame_insight = maybe("FrameInsight");
  py::object figure_builder = maybe("FigureBuilder");
  // The attribute is set even when the view is missing, as None, so the loop that collects the
  // buttons can read both names without a check for existence.
  self.attr("explore_df_button") =
      frame_insight.is_none()
          ? py::none()
          : self.attr("make_button")("Explore DataFrame", frame_insight, parent_tabs, py::arg("style") = "primary");
  self.attr("plot_button") =
      figure_builder.is_none() ? py::none() : self.attr("make_button")("Create plot", figure_builder, parent_tabs);
  self.attr("caret_target") = need("CaretTarget")();

  py::list buttons;
  for (const char* name : {"plot_button", "explore_df_button"}) {
    if (self.attr(name).is_none()) continue;
    // The separator goes in front of each button because the search field stands before them. With
    // both views installed the line reads: search or Create plot or Explore DataFrame.
    buttons.append(w.attr("HTML")(" or ", py::arg("layout") = tbm::plain_layout()));
    buttons.append(self.attr(name));
  }
  py::object button_box = w.attr("HBox")(buttons, py::arg("layout") = tbm::plain_layout());
  button_box.attr("add_class")("tabloom-element-next-to-selectize");
  py::object action_line = w.attr("HBox")(py::make_tuple(self.attr("caret_target"), self.attr("search"), button_box),
                                          py::arg("layout") = tbm::plain_layout());
  action_line.attr("add_class")("tabloom-overflow-visible");
  self.attr("action_line") = action_line;

  // The history line takes its frame keeper from this window and draws itself in its initializer,
  // so it can be placed in the layout right away.
  self.attr("history_line") = self_module().attr("HistoryLine")(self);
  // Empty for now; `rerender_insight` fills it with the outlet of the last step, if there is one.
  self.attr("insight_outlet") = w.attr("VBox")(py::arg("layout") = tbm::plain_layout());
  py::object dimensions_line = w.attr("HBox")(py::arg("layout") = tbm::plain_layout());
  dimensions_line.attr("add_class")("tabloom-overflow-visible");
  self.attr("dimensions_line") = dimensions_line;

  py::object vspace = need("VSpace");
  // The children are shown from top to bottom in this order. The modal outlet is not among them;
  // it is appended to this column on first use.
  py::object main_column = w.attr("VBox")(
      py::make_tuple(version_notice(), self.attr("history_line"), self.attr("insight_outlet"), vspace("xxxl"),
                     action_line, vspace("xxl"), dimensions_line, grid),
      py::arg("layout") = w.attr("Layout")(py::arg("width") = "100%"));
  main_column.attr("add_class")("tabloom-main-column");
  // Kept under a private name so that `full_parent_modal_outlet` can tell whether there is a
  // column to join.
  self.attr("_main_column") = main_column;
  py::object main_row = w.attr("HBox")(py::make_tuple(main_column, self.attr("side_window_outlet")),
                                       py::arg("layout") = tbm::plain_layout());
  main_row.attr("add_class")("tabloom-main-row");
  wrangle_window.attr("set_content")(main_row);
  wrangle_window.attr("show")();

  // First fill of the history, dimensions line, grid and insight. It reads attributes set above,
  // among them `history_line`, `shape_label`, `dimensions_line`, `grid`, `insight_outlet` and
  // `caret_target`, so it cannot move up.
  self.attr("df_did_change")();
  self.attr("set_title")("Data");
  self.attr("set_content")(wrangle_window);
  // the box of the tab's content, which the visualization window joins when it is made
  py::object outlet = py::getattr(self, "outlet", py::none());
  py::object content = outlet.is_none() ? py::object(py::none()) : py::getattr(outlet, "content_outlet", py::none());
  // Without an outlet or with empty content the box stays unset, and `visualization_window` then
  // makes its window without placing it anywhere.
  if (!content.is_none() && py::len(content.attr("children")) > 0)
    self.attr("_content_box") = content.attr("children")[py::int_(0)];
}

// The modal outlet at the bottom of the main layout, made when first asked for (a view opens
// in it, or a caller reads it) and placed there at once.
py::object full_parent_modal_outlet(py::object self) {
  py::object modal = tbm::own_attr(self, "_full_parent_modal_outlet");
  if (!modal.is_none()) return modal;
  modal = need("FullParentModal")();
  self.attr("_full_parent_modal_outlet") = modal;
  py::object column = tbm::own_attr(self, "_main_column");
  // A new tuple is assigned rather than the old one changed: `children` is a tuple trait in
  // ipywidgets, and the assignment is what sends the change to the page.
  if (!column.is_none()) column.attr("children") = py::object(column.attr("children")) + py::make_tuple(modal);
  return modal;
}

// The window that takes the main layout's place while it shows something. Made when first
// asked for, hidden, without the callbacks of a hide (the main layout stays shown); it makes
// its header when first shown.
py::object visualization_window(py::object self) {
  py::object window = tbm::own_attr(self, "_visualization_window");
  if (!window.is_none()) return window;
  window = need("Window")(py::arg("on_show") = self.attr("_on_show_visualization_window"),
                          py::arg("on_hide") = self.attr("_on_hide_visualization_window"),
                          py::arg("css_classes") = str_list({"tabloom-hidden"}));
  window.attr("_is_shown") = false;
  self.attr("_visualization_window") = window;
  // The window becomes a sibling of the main layout in the tab's content. It has to sit outside
  // `wrangle_window`, which its show callback hides.
  py::object box = tbm::own_attr(self, "_content_box");
  if (!box.is_none()) box.attr("children") = py::object(box.attr("children")) + py::make_tuple(window);
  return window;
}

// Replaces the column chooser and the Update button for the current frame and updates the shape
// text. It has to run before `rerender_grid`, which reads the chosen positions from the new
// chooser.
void rerender_dimensions_line(py::object self) {
  py::object frame_keeper = self.attr("frame_keeper");
  py::object df = frame_keeper.attr("get_current_df")();
  py::tuple shape = df.attr("shape");
  self.attr("shape_label").attr("value") =
      tbm::count_of(shape[0], "row", "rows") + " \xC3\x97 " + tbm::count_of(shape[1], "column", "columns") +
      " - preview";
  // The limit itself still counts as few: with MAX_PREVIEW_COLUMNS at 100, a frame of 100 columns
  // is previewed whole. With 101 columns the chooser defaults to its first and last 50, positions
  // 0 to 49 and 51 to 100, and leaves out position 50.
  bool too_many = shape[1].cast<py::ssize_t>() > self_module().attr("MAX_PREVIEW_COLUMNS").cast<py::ssize_t>();

  // the chooser is wide enough for its caption, such as "100 of 1,711 columns"; the chooser and
  // the button of the previous line are discarded
  py::object dimensions_line = self.attr("dimensions_line");
  // The loop runs over a copy of the children as a list. The shape label is skipped because it
  // goes into the new line again; closed, it could not be shown any more.
  for (auto child : tbm::builtin("list")(dimensions_line.attr("children"))) {
    if (!child.is(self.attr("shape_label"))) tbm::close_widget_tree(child);
  }
  // The stored selection holds labels, so a choice made before a step is applied to the columns
  // that still exist after it. If none of them is left, the chooser returns to its default.
  py::object picker = need("TempColumnPicker")(
      py::arg("df") = df, py::arg("selection") = frame_keeper.attr("get_preview_columns_selection")(),
      py::arg("show_all_columns") = !too_many, py::arg("show_first_and_last") = too_many, py::arg("width") = "md",
      py::arg("multi_select_width") = "xl");
  self.attr("preview_columns") = picker;
  py::object update_button =
      need("Button")(py::arg("description") = "Update", py::arg("on_click") = self.attr("_on_click_update"),
                     py::arg("layout") = tbm::plain_layout());
  update_button.attr("add_class")("tabloom-element-next-to-selectize");
  // Assigned as a whole after the old chooser and button were closed, so that the line does not
  // keep closed widgets.
  dimensions_line.attr("children") = py::make_tuple(self.attr("shape_label"), picker, update_button);
}

// Runs when Update is clicked; a changed choice does not reach the grid before that. The selection
// is stored with the frame keeper so that the next chooser can start from it, and it is None when
// the choice equals the default.
void update_preview_columns_selection(py::object self) {
  py::object selection = self.attr("preview_columns").attr("get_selection")();
  self.attr("frame_keeper").attr("set_preview_columns_selection")(selection);
  self.attr("_rerender_grid")();
}

// The frame is passed in full together with the positions to show. Positions and frame have to
// match, which holds because the chooser is rebuilt for a changed frame before this is called.
void rerender_grid(py::object self) {
  self.attr("grid").attr("update_df")(py::arg("df") = self.attr("frame_keeper").attr("get_current_df")(),
                                      py::arg("df_column_indices") = self.attr("preview_columns").attr("value"));
}

// Shows the insight of the latest step and no earlier one. Without steps, for example after the
// first one was undone, the empty list clears what was there.
void rerender_insight(py::object self) {
  py::object steps = self.attr("frame_keeper").attr("transformations");
  py::list children;
  if (py::len(steps) > 0) children.append(steps[py::int_(-1)].attr("_tbm_transformation_insight_outlet"));
  self.attr("insight_outlet").attr("children") = children;
}

// The dialog of the side window depends on the frame too: the notice of its earlier attempt
// goes, and a column it was opened on that left the frame is named at once, not at Execute.
void recheck_side_dialog(py::object self) {
  py::object side = py::getattr(self, "side_window_outlet", py::none());
  // `_views` and `_show_frame_state` are optional: a side window or dialog without them is left
  // alone.
  if (side.is_none() || !py::hasattr(side, "_views")) return;
  py::list views = side.attr("_views");
  if (py::len(views) == 0) return;
  // The last view in the list is the one checked; views below it are not touched.
  py::object dialog = views[py::len(views) - 1];
  if (!py::hasattr(dialog, "_show_frame_state")) return;
  try {
    dialog.attr("_show_frame_state")();
  } catch (py::error_already_set& e) {
    // Errors derived from Exception are logged, so that a failing dialog does not stop the redraw
    // of the window. KeyboardInterrupt and SystemExit do not derive from Exception and are passed
    // on.
    if (!e.matches(PyExc_Exception)) throw;
    tbm::import_attr("tabloom.helper.utils", "log_error")("exception", dialog, tbm::exception_message(e.value()));
  }
}

// Redraws what depends on the current frame. The dimensions line has to come before the grid,
// since it makes the chooser whose positions the grid uses; the focus comes last, after the
// widgets have been replaced.
void zavirozi_df_did_change(py::object self) {
  self.attr("history_line").attr("render")();
  self.attr("_rerender_dimensions_line")();
  self.attr("_rerender_grid")();
  self.attr("_rerender_insight")();
  recheck_side_dialog(self);
  self.attr("caret_target").attr("focus")();
}

// Also runs when the side window is hidden, through the `on_hide` given in the render, so it has
// to work while the tab was selected all along.
void zavirozi_tab_got_selected(py::object self) {
  self.attr("grid").attr("refresh_grid")();
  self.attr("_focus_the_caret_target")();
}

// The kernel does not wait for the page: the focus target's view keeps the request until it
// is laid out and painted (after a tab switch, a closed side window or a hidden
// visualization window), then takes the focus unless the user has moved on meanwhile.
void focus_the_caret_target(py::object self) { self.attr("caret_target").attr("focus")(); }

// Opens a given step again in the side window. The step is not marked to be closed when dropped,
// unlike the dialogs built for a click.
void display_transformation(py::object self, py::object transformation) {
  transformation.attr("render_in")(self.attr("side_window_outlet"));
}

// ---------------------------------------------------------------------------------------------
// HistoryLine and HistoryView

void log_click(py::object, py::object category, py::object view, py::object action, py::args) {
  py::object log = maybe("log_action");
  if (!log.is_none()) log(category, view, action);
}

// Binds the fixed texts to the Python method and not to a C++ closure, so the callback refers to
// this line in a way that Python's garbage collector can follow.
py::object log_callback(py::object self, const char* view, const char* action) {
  return tbm::partial(self.attr("_log_click"), "general", view, action);
}

// The order is needed: the checkbox reads `frame_keeper`, the render needs the buttons and the
// header made by the setup, and the header is placed once it has its controls.
void history_line_init(py::object self, py::object wrangler) {
  tbm::super_of(kMod, "HistoryLine", self).attr("__init__")(py::arg("layout") = tbm::plain_layout());
  self.attr("zavirozi") = wrangler;
  self.attr("frame_keeper") = wrangler.attr("frame_keeper");
  self.attr("_setup_layout_elements")();
  self.attr("render")();
  self.attr("children") = py::make_tuple(self.attr("header"));
}

// One row describes a button, its action and the texts that are logged. The same action may have
// two buttons, one with a caption for the history view and one with an icon for the header.
struct StepButton {
  const char* field;
  const char* description;  // nullptr: icon only
  const char* icon;
  // The name of a method of HistoryLine, looked up when the button is made.
  const char* action_method;
  const char* view;
  const char* log_text;
  bool in_header;  // false: a button of the history view, made when the view first needs it
};

// Rows with `in_header` true are made in the setup, the others on first use. A button with false
// also needs a property on HistoryLine that calls `lazy_step_button`, as `undo_button` and
// `redo_button` have.
const StepButton kStepButtons[] = {
    {"undo_button", "Undo last step", "undo", "_undo", "HistoryView", "click undo button", false},
    {"undo_icon_button", nullptr, "undo", "_undo", "Zavirozi", "click undo button", true},
    {"redo_button", "Recover last step", "repeat", "_redo", "HistoryView", "click redo button", false},
    {"redo_icon_button", nullptr, "repeat", "_redo", "Zavirozi", "click redo button", true},
    {"edit_icon_button", nullptr, "pencil", "_open_edit_last_transformation", "Zavirozi", "click edit button", true},
};

py::object make_step_button(py::object self, const StepButton& b) {
  py::kwargs kw;
  if (b.description) kw["description"] = b.description;
  kw["icon"] = b.icon;
  // Starts disabled; the state is set afterwards by `_update_undo_redo_buttons`, which both ways
  // of making a button lead to.
  kw["disabled"] = true;
  kw["on_click"] = self.attr(b.action_method);
  kw["layout"] = tbm::plain_layout();
  py::object widget = need("Button")(**kw);
  // Added after the action given as a keyword, as a second callback beside it.
  widget.attr("on_click")(log_callback(self, b.view, b.log_text));
  if (!b.description) widget.attr("add_class")("tabloom-icon-button");
  // a field of the history view is stored beside its property, the others as they are
  self.attr(b.in_header ? b.field : (std::string("_") + b.field).c_str()) = widget;
  return widget;
}

void setup_layout_elements(py::object self) {
  py::object button = need("Button");
  py::module_ w = tbm::import_module("ipywidgets");

  py::object show_steps = button(py::arg("description") = self_module().attr("SHOW_TRANSFORMATION_STEPS"),
                                 py::arg("layout") = tbm::plain_layout());
  // The click is registered for the log first and for the action second, on this button and on
  // Export.
  show_steps.attr("on_click")(log_callback(self, "Zavirozi", "click history button"));
  show_steps.attr("on_click")(self.attr("_show_history_view"));
  self.attr("show_steps_button") = show_steps;

  py::object export_button = button(py::arg("description") = "Export", py::arg("layout") = tbm::plain_layout());
  export_button.attr("on_click")(log_callback(self, "Zavirozi", "click export button"));
  export_button.attr("on_click")(self.attr("_show_export_options"));
  self.attr("export_button") = export_button;

  // The start value comes from the frame keeper, and the observer is attached after it, so
  // building the checkbox neither logs a change nor writes the option.
  py::object checkbox = w.attr("Checkbox")(py::arg("value") = self.attr("frame_keeper").attr("show_live_code_export"),
                                           py::arg("description") = "Live Code Export",
                                           py::arg("indent") = false, py::arg("layout") = tbm::plain_layout());
  checkbox.attr("add_class")("tabloom-checkbox");
  checkbox.attr("observe")(self.attr("_on_live_code_export_change"), py::arg("names") = "value");
  self.attr("live_code_export_checkbox") = checkbox;

  for (const auto& b : kStepButtons) {
    if (!b.in_header) continue;  // the history view's buttons are made with the view
    make_step_button(self, b);
  }
  py::object header = w.attr("HBox")(py::arg("layout") = tbm::plain_layout());
  header.attr("add_class")("tabloom-history-header");
  // Left empty here; `render_header` fills it, because the controls to show can change between
  // renders.
  self.attr("header") = header;
}

// The history view, made when it is first opened (or asked for).
py::object history_line_history_view(py::object self) {
  py::object view = tbm::own_attr(self, "_history_view");
  if (!view.is_none()) return view;
  view = self_module().attr("HistoryView")(py::arg("frame_keeper") = self.attr("frame_keeper"));
  // the view lists the steps beside this line's own buttons, also when another main window
  // has registered with the same frame keeper since
  view.attr("_history_line") = tbm::weakref(self);
  self.attr("_history_view") = view;
  return view;
}

// `field` is the public name, such as "undo_button"; the widget is stored as "_undo_button". The
// property calls this on each read, so the stored widget is returned whenever there is one.
py::object lazy_step_button(py::object self, const char* field) {
  py::object widget = tbm::own_attr(self, (std::string("_") + field).c_str());
  if (!widget.is_none()) return widget;
  for (const auto& b : kStepButtons)
    if (std::strcmp(b.field, field) == 0) widget = make_step_button(self, b);
  // The new button starts disabled, so the state is brought up to date at once. This does not come
  // back here, since `set_disabled` looks at the stored widget and not at the property.
  self.attr("_update_undo_redo_buttons")();
  return widget;
}

// Reading `history_view` makes the view on the first click; later clicks render the same one
// again.
void show_history_view(py::object self, py::args) {
  self.attr("history_view").attr("render_in")(self.attr("zavirozi").attr("side_window_outlet"));
}

void show_export_options(py::object self, py::args) {
  // Export uses two outlets of the main window. Reading `full_parent_modal_outlet` makes the modal
  // and adds it to the layout if no view has needed it before.
  py::object wrangler = self.attr("zavirozi");
  py::object output_choices = try_import_attr("tabloom.views.output_choices", "OutputChoicesView");
  if (output_choices.is_none()) return;
  py::object view = output_choices(
      wrangler.attr("full_parent_modal_outlet"), wrangler.attr("side_window_outlet"),
      py::arg("frame_keeper") = self.attr("frame_keeper"));
  view.attr("_close_when_dropped") = true;
  view.attr("render_in")(wrangler.attr("side_window_outlet"));
}

// Undo and redo do nothing but tell the frame keeper; the trailing arguments take the clicked
// button.
void undo(py::object self, py::args) { self.attr("frame_keeper").attr("undo")(); }
void redo(py::object self, py::args) { self.attr("frame_keeper").attr("redo")(); }

// Opens the last step for editing. It needs at least one step, as index -1 of an empty list raises
// IndexError; the button for it is disabled together with undo.
void open_edit_last_transformation(py::object self, py::args, py::kwargs) {
  py::object steps = self.attr("frame_keeper").attr("transformations");
  steps[py::int_(-1)].attr("add_to")(self.attr("zavirozi").attr("side_window_outlet"));
}

// The change itself is ignored, because the method called here reads the value from the checkbox.
void on_live_code_export_change(py::object self, py::object) { self.attr("_toggle_live_code_export_checkbox")(); }

void toggle_live_code_export_checkbox(py::object self) {
  py::object checkbox = self.attr("live_code_export_checkbox");
  log_action("general", "Zavirozi",
             tbm::truthy(checkbox.attr("value")) ? "enable live code export" : "disable live code export");
  need("set_option")("global.show_live_code_export", checkbox.attr("value"));
  // The flag has to be set before the update: `on_live_code_export` reads it and returns early
  // when it is false. With the two lines swapped, switching the export on would be checked against
  // the old value.
  self.attr("frame_keeper").attr("show_live_code_export") = checkbox.attr("value");
  self.attr("frame_keeper").attr("update_live_code_export")();
}

// A button of the history view that is not made yet takes its state when it is made.
void set_disabled(py::object self, std::initializer_list<const char*> fields, bool disabled) {
  for (const char* field : fields) {
    // The plain name finds a header button such as `undo_icon_button`. For "undo_button" the
    // second lookup finds `_undo_button`, if the history view has made it; a button that does not
    // exist is not created here.
    py::object widget = tbm::own_attr(self, field);
    if (widget.is_none()) widget = tbm::own_attr(self, (std::string("_") + field).c_str());
    if (!widget.is_none()) widget.attr("disabled") = disabled;
  }
}

// Editing the last step shares the state of undo: the three buttons are enabled and disabled
// together.
void update_undo_buttons(py::object self) {
  bool possible = tbm::truthy(self.attr("frame_keeper").attr("undo_is_possible")());
  set_disabled(self, {"undo_button", "undo_icon_button", "edit_icon_button"}, !possible);
}

void update_redo_buttons(py::object self) {
  bool possible = tbm::truthy(self.attr("frame_keeper").attr("redo_is_possible")());
  set_disabled(self, {"redo_button", "redo_icon_button"}, !possible);
}

// Goes through the Python methods, so that each half can also be called or replaced separately.
void update_undo_redo_buttons(py::object self) {
  self.attr("update_undo_buttons")();
  self.attr("update_redo_buttons")();
}

// Puts the existing controls into the header and makes none. Edit, undo, redo and History come
// first, then Export when its view can be imported, then the checkbox. The import is tried at each
// render, so a view that becomes available later gets its button.
void render_header(py::object self) {
  py::list controls;
  for (const char* field : {"edit_icon_button", "undo_icon_button", "redo_icon_button", "show_steps_button"})
    controls.append(self.attr(field));
  // a button that would open nothing is left out until the export view is installed
  if (!try_import_attr("tabloom.views.output_choices", "OutputChoicesView").is_none())
    controls.append(self.attr("export_button"));
  controls.append(self.attr("live_code_export_checkbox"));
  self.attr("header").attr("children") = py::tuple(controls);
}

void history_line_render(py::object self) {
  self.attr("_update_undo_redo_buttons")();
  self.attr("_render_header")();
  // Read from the slot and not through the property, which would make the history view at the
  // first render although nobody has opened it.
  py::object view = tbm::own_attr(self, "_history_view");
  if (!view.is_none()) view.attr("update")();
}

// Closes the widgets that this line made, then the parts of the history view, and calls the base
// `close` last. The slots are read through `own_attr`, so buttons that were not made are not
// created just to be closed.
void history_line_close(py::object self) {
  // the history view's box of buttons holds these same buttons; closing them here is enough
  for (const char* field : {"show_steps_button", "export_button", "live_code_export_checkbox", "_undo_button",
                            "undo_icon_button", "_redo_button", "redo_icon_button", "edit_icon_button", "header"}) {
    py::object widget = tbm::own_attr(self, field);
    if (!widget.is_none()) tbm::close_widget_tree(widget);
  }
  py::object view = tbm::own_attr(self, "_history_view");
  if (!view.is_none()) {
    // These come from a render of the history view, so a view that was made but not yet rendered
    // may lack them; hence the check for each.
    for (const char* field : {"_buttons", "_steps", "spacer"}) {
      if (py::hasattr(view, field)) tbm::close_widget_tree(view.attr(field));
    }
  }
  tbm::super_of(kMod, "HistoryLine", self).attr("close")();
}

// Builds the list of steps and a new box around the undo and redo buttons. The buttons live in the
// history line and survive repeated renders, while the box and the steps are replaced.
void history_view_render(py::object self) {
  py::object history_line = py::none();
  // `_history_line` is a weak reference, and calling it gives None when the line no longer exists.
  // That case and a view made without a line both use the line of the window registered with the
  // frame keeper.
  if (py::hasattr(self, "_history_line")) history_line = self.attr("_history_line")();
  if (history_line.is_none()) {
    history_line = self.attr("frame_keeper").attr("zavirozi").attr("history_line");
  }
  py::module_ w = tbm::import_module("ipywidgets");
  // the widgets of the previous render are discarded; the buttons themselves belong to the
  // history line and are only let go of, so that a stale box cannot reach them
  if (py::hasattr(self, "_buttons")) {
    // The box is emptied before it is closed, and closed without its tree. Closing the tree with
    // the buttons still inside would close them too, and the new box could not show them.
    self.attr("_buttons").attr("children") = py::tuple();
    tbm::close_widget(self.attr("_buttons"));
  }
  if (py::hasattr(self, "_steps")) tbm::close_widget_tree(self.attr("_steps"));
  // Reading the two properties makes the buttons if this is the first render, with their enabled
  // state already set.
  py::object buttons =
      w.attr("HBox")(py::make_tuple(history_line.attr("undo_button"), history_line.attr("redo_button")));
  buttons.attr("add_class")("tabloom-history-buttons");
  self.attr("_buttons") = buttons;
  py::object steps = self.attr("frame_keeper").attr("render_steps")();
  self.attr("_steps") = steps;
  self.attr("set_title")("Transformations history");
  self.attr("set_content")(steps, buttons);
}

// ---------------------------------------------------------------------------------------------
// Entry functions

std::string unassigned_frame_message(const std::string& origin) {
  // Chooses between the two forms of the example: a call of `tbm.show`, or a frame written as the
  // last line of a cell. `create_dataframe_ui` lets no other origin through to this function.
  bool from_show = origin == "tbm.show";
  std::vector<std::string> lines = {
      "",
      "<p>tabloom does not work if the dataframe is not assigned to a variable. <b>Please assign the dataframe to a "
      "variable.</b></p>",
      "<br>",
      "<p>For example, maybe you typed something like:</p>",
      from_show ? "<pre><code>    tbm.show(pd.read_csv(\"titanic.csv\"))</code></pre>"
                : "<pre><code>    pd.read_csv(\"titanic.csv\")</code></pre>",
      "<br>",
      "<p>Please write it as follows:</p>",
      "<pre><code>    df = pd.read_csv(\"titanic.csv\")",
      from_show ? "    tbm.show(df)</code></pre>" : "    df</code></pre>",
  };
  std::string text;
  // Joins the lines with a newline between them and none in front. As the first line is empty, the
  // text still begins with a newline.
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text + "\n            ";
}

// `df_name` decides the result: with None it returns a notice and builds no interface, otherwise
// the tab section. The origin is checked in the first case alone, because it has no influence on
// the interface.
py::object create_dataframe_ui(py::object df, py::object origin, py::object symbols, py::object df_name) {
  if (df_name.is_none()) {
    std::string o = tbm::to_str(origin);
    if (o != "tbm.show" && o != "ipython_display") {
      tbm::raise_value_error("create_dataframe_ui: origin must be \"tbm.show\" or \"ipython_display\", not " +
                             tbm::to_repr(origin));
    }
    return need("notification")(unassigned_frame_message(o), py::arg("type") = "error");
  }
  // The frame keeper comes first because both the tab section and the window need it. The tab
  // section has to exist before the window, which stores it as `parent_tabs`, and the window is
  // added to it at the end.
  py::object frame_keeper = need("FrameKeeper")(df, py::arg("symbols") = symbols, py::arg("df_name") = df_name);
  py::object tab_section = need("TabSection")(frame_keeper);
  py::object wrangler =
      self_module().attr("Zavirozi")(py::arg("frame_keeper") = frame_keeper, py::arg("parent_tabs") = tab_section);
  tab_section.attr("add_tab")(wrangler, py::arg("closable") = false);
  return tab_section;
}

// Finds a variable that holds the frame and builds the interface for it. Without such a variable
// the call does not fail; the None passed on becomes the notice about assigning the frame.
py::object show(py::object df, py::object /*symbols: never read*/) {
  py::object get_kernel_names = tbm::import_attr("tabloom.setup.kernel_names", "get_kernel_names");
  py::object log = maybe("log_action");
  if (!log.is_none()) {
    log(py::arg("category") = "other", py::arg("view") = "JupyterCell", py::arg("action") = "tbm.show(df)");
  }
  py::object symbols = get_kernel_names();
  py::object names = need("get_dataframe_variable_names")(df, symbols);
  // When several variables hold the frame, the first name in the list is used; the others are not
  // considered.
  py::object df_name = py::len(names) > 0 ? py::object(names[py::int_(0)]) : py::none();
  // Called through the module attribute, so that a replaced `create_dataframe_ui` is used here
  // too.
  py::object ui = self_module().attr("create_dataframe_ui")(df, py::arg("origin") = "tbm.show",
                                                             py::arg("symbols") = symbols, py::arg("df_name") = df_name);
  py::object tip = need("notification")(
      "<b>Pro Tip:</b> save the time writing <code>tbm.show(df)</code> and just write <code>df</code>. Enable this "
      "feature via <code>tbm.enable()</code> and disable via <code>tbm.disable()</code>");
  return need("InterfaceBox")(py::make_tuple(tip, ui));
}

// Runs while the module is still loading and therefore works on `m` directly. Names that cannot be
// found are not set at all, not even to None: `need` and `maybe` test with `hasattr` and would
// otherwise stop at the None instead of trying the import again.
void bind_available_names(py::module_ m) {
  // Also needed further down, where the base class of HistoryLine is read from `m.widgets`.
  m.attr("widgets") = py::module_::import("ipywidgets");
  m.attr("time") = py::module_::import("time");
  for (const auto& b : kBindings) {
    // Left for the first call of `maybe` or `need`, which finds no attribute and imports the name
    // then.
    if (b.on_first_use) continue;
    py::object value = try_import_attr(b.module, b.name);
    if (value.is_none() && b.fallback) value = try_import_attr(b.fallback, b.name);
    if (!value.is_none()) m.attr(b.name) = value;
  }
  // loading the built-in plugins registers them with the plugin bases
  try {
    // The result is not used; the import is made for its effect. A missing package is accepted,
    // while errors of other kinds stop the load.
    py::module_::import("tabloom.step_addons");
  } catch (py::error_already_set& e) {
    if (!is_missing_name_error(e)) throw;
  }
}

}  // namespace

PYBIND11_MODULE(zavirozi, m) {
  m.doc() = "The main window of one data frame and the functions that build its interface.";
  // Read by `setup_layout_elements` from the module, so a change applies to history lines built
  // after it.
  m.attr("SHOW_TRANSFORMATION_STEPS") = "History";
  // Read each time the dimensions line is rebuilt, so a change takes effect at the next change of
  // the frame.
  m.attr("MAX_PREVIEW_COLUMNS") = 100;
  // Has to come before the classes: their bases `Viewable`, `TabViewable` and `widgets` are read
  // from `m`, where this call puts them.
  bind_available_names(m);
  m.def("create_dataframe_ui", &create_dataframe_ui, py::arg("df"), py::arg("origin"), py::arg("symbols"),
        py::arg("df_name"),
        "The interface of a data frame held by the variable `df_name` of `symbols`: a tab section whose "
        "first tab is the main window, or an error notice when `df_name` is None.");
  m.def("show", &show, py::arg("df"), py::arg("symbols") = py::dict(), "Show the Zavirozi UI to the user.");
  m.def("_forward_live_code_export", &forward_live_code_export, py::arg("window_ref"), py::arg("code"));
  // without the view framework (a partial build) the module offers the entry functions only
  if (!py::hasattr(m, "TabViewable") || !py::hasattr(m, "Viewable")) return;

  tbm::PyClass("_ColumnRenameBox", {m.attr("Viewable")})
      .doc("Shows the inline rename box of one column.")
      .def("__init__", &rename_box_init, py::arg("column"))
      .def("render", &rename_box_render)
      .build(m);

  // The callbacks passed to widgets are methods of this class, found by name, so a renamed entry
  // here also has to change at the `self.attr` calls above. The two lazy outlets are properties
  // with setters that write the same private slot which their getters read.
  tbm::PyClass("Zavirozi", {m.attr("TabViewable")})
      .def("__init__", &zavirozi_init)
      .def("render", &zavirozi_render)
      .def("get_search_options", &get_search_options, "The entries of the search field, in order.")
      .def("get_plugins", &get_plugins, "The search entries of the registered plugins.")
      .def("make_button", &make_button, py::arg("description"), py::arg("viewable"), py::arg("outlet") = py::none(),
           py::arg("style") = "secondary",
           "A button whose every click builds a new `viewable` and renders it in `outlet` "
           "(the side window when None).")
      .def("create_tablo_callback_handler", &create_tablo_callback_handler, "Create tabloom specific callbacks.")
      .def("_tablo_callback_handler", &tablo_callback_handler, py::arg("message"))
      .def("_on_live_code_export", &on_live_code_export, py::arg("code"))
      .def("_show_search_result", &show_search_result, py::arg("search_widget"))
      .def("_show_multi_level_notice", &show_multi_level_notice, py::arg("chosen"))
      .def("_open_viewable", &open_viewable, py::arg("viewable"), py::arg("outlet"))
      .def("_on_show_visualization_window", &on_show_visualization_window)
      .def("_on_hide_visualization_window", &on_hide_visualization_window)
      .def("_rerender_dimensions_line", &rerender_dimensions_line)
      .def("_on_click_update", [](py::object self, py::args) { self.attr("_update_preview_columns_selection")(); })
      .def("_update_preview_columns_selection", &update_preview_columns_selection)
      .def("_rerender_grid", &rerender_grid)
      .def("_rerender_insight", &rerender_insight)
      .def("df_did_change", &zavirozi_df_did_change)
      .def("tab_got_selected", &zavirozi_tab_got_selected)
      .def("_focus_the_caret_target", &focus_the_caret_target)
      .def("display_transformation", &display_transformation, py::arg("transformation"))
      .property("full_parent_modal_outlet", &full_parent_modal_outlet,
                [](py::object self, py::object widget) { self.attr("_full_parent_modal_outlet") = widget; },
                "The outlet over the whole main window.")
      .property("visualization_window", &visualization_window,
                [](py::object self, py::object widget) { self.attr("_visualization_window") = widget; },
                "The window shown in place of the main layout.")
      .build(m);

  // Undo and redo buttons of the history view are properties, and their setters write the
  // underscored slots. This is why `make_step_button` stores those two under the private name and
  // the header buttons under the plain one.
  tbm::PyClass("HistoryLine", {m.attr("widgets").attr("VBox")})
      .doc("Manages all elements above the search bar (undo, redo, history button).")
      .def("__init__", &history_line_init, py::arg("wrangler"))
      .def("_setup_layout_elements", &setup_layout_elements)
      .def("_open_edit_last_transformation", &open_edit_last_transformation)
      .def("_toggle_live_code_export_checkbox", &toggle_live_code_export_checkbox)
      .def("_update_undo_redo_buttons", &update_undo_redo_buttons, "Either disables or enables the undo/redo button.")
      .def("update_redo_buttons", &update_redo_buttons)
      .def("update_undo_buttons", &update_undo_buttons)
      .def("_render_header", &render_header)
      .def("render", &history_line_render)
      .def("_log_click", &log_click, py::arg("category"), py::arg("view"), py::arg("action"))
      .def("_show_history_view", &show_history_view)
      .def("_show_export_options", &show_export_options)
      .def("_undo", &undo)
      .def("_redo", &redo)
      .def("_on_live_code_export_change", &on_live_code_export_change, py::arg("change"))
      .def("close", &history_line_close)
      .property("history_view", &history_line_history_view,
                [](py::object self, py::object view) { self.attr("_history_view") = view; },
                "The view of the steps beside the undo and redo buttons.")
      .property("undo_button", [](py::object self) { return lazy_step_button(self, "undo_button"); },
                [](py::object self, py::object widget) { self.attr("_undo_button") = widget; })
      .property("redo_button", [](py::object self) { return lazy_step_button(self, "redo_button"); },
                [](py::object self, py::object widget) { self.attr("_redo_button") = widget; })
      .build(m);

  // Takes its initializer from Viewable. The link to the history line is set from outside, by
  // `history_line_history_view`, after construction.
  tbm::PyClass("HistoryView", {m.attr("Viewable")})
      .doc("Manages the Transformation history view.")
      .def("render", &history_view_render)
      .build(m);
}
