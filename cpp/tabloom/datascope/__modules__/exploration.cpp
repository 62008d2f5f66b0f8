// The exploration module tabloom.datascope.__modules__: every exploration view in one
// namespace. This file holds what loading does: the imports, the three constants and the
// creation of every function and class, in order, each with its decorator stack. The bodies
// live in one file per subsystem beside this one (see registry.h).
#include "registry.h"

#include <set>
#include <string>
#include <vector>

namespace tbm_explore {

// Returns a reference to one shared list, so whatever a caller adds is what check_bodies and
// maker_of later read.
std::vector<Body>& bodies() {
  // A function-local static is built on the first call. Code that runs during static
  // initialisation in another translation unit can therefore use the list already, whatever order
  // the units are initialised in.
  static std::vector<Body> registered;  // C++ data only: names and maker functions
  return registered;
}

}  // namespace tbm_explore

namespace {

// ---- imports -------------------------------------------------------------------------------

enum class Import { Module, Names, Wildcard };

// One import statement as data. How names is read depends on kind, and Wildcard rows leave it
// empty because import_row takes the names from the module itself. The flag belongs to the row,
// not to the module: tabloom.widgets has one optional row and one required row.
struct ImportRow {
  Import kind;
  const char* source;
  // Module: the name bound; Names: the names imported (space separated)
  const char* names;
  // Rows whose modules later work provides: bound when installed, skipped otherwise.
  // Every other import that fails fails the load.
  bool optional;
};

// Rows run from top to bottom into one namespace, so when two rows bind the same name the later
// one wins. No Names row lists the decorators used by the creation table, so they have to arrive
// through the wildcard rows. Dropping one of those can make decorate fail although the imports
// themselves succeed.
const ImportRow kImports[] = {
    {Import::Module, "ipywidgets", "widgets", false},
    {Import::Module, "mosaicry", "mosaicry", true},
    {Import::Module, "numpy", "np", false},
    {Import::Module, "pandas", "pd", false},
    {Import::Module, "augurix", "agx", true},
    {Import::Module, "plotly.graph_objects", "go", false},
    {Import::Names, "ipywidgets", "interactive", false},
    {Import::Names, "pandas.api.types", "is_numeric_dtype is_bool_dtype is_datetime64_any_dtype", false},
    {Import::Wildcard, "tabloom.datascope.base", "", false},
    {Import::Wildcard, "tabloom.datascope.constants", "", false},
    {Import::Wildcard, "tabloom.datascope.plots", "", false},
    {Import::Names, "tabloom.helper", "return_styled_df_as_widget DF_OLD notification VSpace string_to_code", false},
    {Import::Names, "tabloom.config", "get_option", false},
    {Import::Names, "tabloom.widgets", "GlimpseRow GlimpseHeader", true},
    {Import::Names, "tabloom.widgets", "Singleselect Button", false},
    {Import::Names, "tabloom.datascope.bin_explorer", "BinExplorer", false},
    {Import::Names, "tabloom.datascope.time_chart", "UnivariateTimeChart BivariateTimeChart", false},
    {Import::Names, "tabloom.datascope.utils",
     "_get_bin_settings _user_info_when_one_column_is_id _update_count_figure_data _update_heatmap_figure_data "
     "create_bin_slider create_marginal_density_bar_chart create_numeric_heatmap_layout_with_marginal_densities "
     "compute_numeric_to_cat_heatmap_data compute_numeric_to_numeric_heatmap_data get_lower_bounds_of_bins "
     "heatmap_hovertext link set_zero_to_nan value_counts",
     false},
    {Import::Names, "tabloom.datascope.kind_checks", "is_dtype_timedelta is_binary is_numeric is_object", false},
};

// Splits on the space character only. Runs of spaces give no empty words, so "a  b" yields a and
// b, and an empty text yields an empty vector; kNone relies on that to mean no decorators.
std::vector<std::string> words(const char* text) {
  std::vector<std::string> out;
  std::string current;
  for (const char* c = text; *c; ++c) {
    if (*c == ' ') {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      current += *c;
    }
  }
  // The last word has no space after it, so the loop leaves it in current and it has to be added
  // here.
  if (!current.empty()) out.push_back(current);
  return out;
}

// An optional module that is not installed is skipped; one that is installed and fails to
// import fails the load like any other.
bool is_installed(const char* source) {
  // For a top-level name, find_spec returns None when the module is absent and does not run the
  // module. For a dotted name it imports the parent package first, which raises an ImportError if
  // the parent is missing; that also counts as not installed.
  try {
    return !tbm::import_attr("importlib.util", "find_spec")(source).is_none();
  } catch (py::error_already_set& e) {
    // Only ImportError, with its subclass ModuleNotFoundError, means absent. Any other Python
    // error is passed on and fails the load.
    if (!e.matches(PyExc_ImportError)) throw;
    return false;
  }
}

// Binds one row into m. The presence test comes before the import and not as a catch around it, so
// that an ImportError raised inside an installed package is not mistaken for absence.
void import_row(py::module_ m, const ImportRow& row) {
  if (row.optional && row.kind == Import::Module && !is_installed(row.source)) return;
  // tabloom.widgets is exempt from the presence test because a required row imports it anyway. For
  // its optional row only single names may be lacking, and the loop at the end skips those one by
  // one.
  if (row.optional && row.kind == Import::Names && std::string(row.source) != "tabloom.widgets" &&
      !is_installed(row.source)) {
    return;
  }
  // For a dotted name this gives the submodule and not the top-level package, so
  // "plotly.graph_objects" binds go to graph_objects itself. A failed import throws and ends the
  // load.
  py::object module = py::module_::import(row.source);
  if (row.kind == Import::Module) {
    m.attr(row.names) = module;
    return;
  }
  // Follows the rule of Python's star import: __all__ decides when it exists, otherwise every name
  // without a leading underscore is taken.
  if (row.kind == Import::Wildcard) {
    py::list names;
    if (py::hasattr(module, "__all__")) {
      // Copying into a list accepts an __all__ that is a tuple or another iterable.
      names = tbm::builtin("list")(module.attr("__all__"));
    } else {
      // Iterating the dictionary yields its keys. A name such as _x is left out here, and an empty
      // key is tested first so that name[0] is read only when there is a character.
      for (auto key : module.attr("__dict__")) {
        std::string name = tbm::to_str(key);
        if (!name.empty() && name[0] != '_') names.append(key);
      }
    }
    // A name listed in __all__ that the module does not have raises AttributeError here and fails
    // the load.
    for (auto name : names) m.attr(name) = module.attr(name);
    return;
  }
  for (const std::string& name : words(row.names)) {
    if (!py::hasattr(module, name.c_str())) {
      // In an optional row each missing name is skipped by itself and the others are still bound.
      // In a required row the first missing name ends the load, though names before it are already
      // set on m.
      if (row.optional) continue;
      tbm::raise(PyExc_ImportError, "cannot import name '" + name + "' from '" + row.source + "'");
    }
    m.attr(name.c_str()) = module.attr(name.c_str());
  }
}

// ---- creation ------------------------------------------------------------------------------

// Decorator stacks, outermost first, as written above a function.
constexpr const char* kNone = "";
// The stacks are strings and not objects because the decorators exist only after the imports have
// run. Names are separated by spaces, since both words and Python's split cut there.
constexpr const char* kPlainBlocking = "embeddable_plain_blocking";
constexpr const char* kPlainAsync = "embeddable_plain_async";
constexpr const char* kOutletBlocking = "embeddable_with_outlet_blocking";
constexpr const char* kOutletAsync = "embeddable_with_outlet_async";
constexpr const char* kPublicOutletAsync =
    "high_level_function user_exposed_function catch_empty_df embeddable_with_outlet_async";
constexpr const char* kPublicPlainAsync = "high_level_function user_exposed_function catch_empty_df embeddable_plain_async";
constexpr const char* kPublicPlainBlocking =
    "high_level_function user_exposed_function catch_empty_df embeddable_plain_blocking";
constexpr const char* kHighPlainBlocking = "high_level_function embeddable_plain_blocking";
constexpr const char* kHighPlainAsync = "high_level_function embeddable_plain_async";
constexpr const char* kHighOutletAsync = "high_level_function embeddable_with_outlet_async";

// The name has two uses: it is the key that finds the body in the registry and the attribute that
// the finished object is bound to.
struct Row {
  const char* name;
  const char* decorators;
};

// Every function and class of the module, in the order of creation. The grid function is
// `grid_widget`.
const Row kCreation[] = {
    {"lazy_collection", kNone},
    {"lazy_accordion", kNone},
    {"lazy_tabs", kNone},
    {"overview", kHighPlainBlocking},
    {"missing_values_count", kNone},
    {"percent_of_max", kNone},
    {"open_univariate_summary_callback", kNone},
    {"GlimpseTable", kNone},
    {"glimpse", kPublicOutletAsync},
    {"preview", kHighPlainAsync},
    {"grid_widget", kNone},
    {"missing_values", kHighOutletAsync},
    {"missing_values_rows", kNone},
    // the one-column summary
    {"column_numeric_distribution", kOutletBlocking},
    {"numeric_stats_dense", kOutletBlocking},
    {"numeric_dist_stats_df", kNone},
    {"numeric_pos_neg_stats_df", kNone},
    {"column_object_distribution", kOutletBlocking},
    {"column_boolean_distribution", kOutletBlocking},
    {"unsupported_dtype_distribution", kOutletBlocking},
    {"generic_summary", kNone},
    {"generic_column_summary_tabbed", kOutletBlocking},
    {"column_small_summary", kOutletBlocking},
    {"category_count", kNone},
    {"series_column_summary", kNone},
    {"column_summary", kPlainBlocking},
    {"df_column_summary", kPlainBlocking},
    {"_column_summary", kHighPlainBlocking},
    {"columns_do_not_exist", kNone},
    {"columns_missing_error", kNone},
    {"column_summary_with_tabs", kNone},
    {"datetime_column_distribution", kPlainBlocking},
    {"columns", kPublicOutletAsync},
    {"ColumnsList", kNone},
    {"over_time", kPublicPlainAsync},
    // the public relation functions
    {"relation_numeric_to_numeric", kOutletBlocking},
    {"relation_numeric_to_cat2", kOutletBlocking},
    {"relation_numeric_to_cat10", kOutletBlocking},
    {"relation_numeric_to_cat300", kOutletBlocking},
    {"relation_cat2_to_numeric", kOutletBlocking},
    {"relation_cat2_to_cat2", kOutletBlocking},
    {"relation_cat2_to_cat10", kOutletBlocking},
    {"relation_cat2_to_cat300", kOutletBlocking},
    {"relation_cat10_to_numeric", kOutletBlocking},
    {"relation_cat10_to_cat2", kOutletBlocking},
    {"relation_cat10_to_cat10", kOutletBlocking},
    {"relation_cat10_to_cat300", kOutletBlocking},
    {"relation_cat300_to_numeric", kOutletBlocking},
    {"relation_cat300_to_cat2", kOutletBlocking},
    {"relation_cat300_to_cat10", kOutletBlocking},
    {"relation_cat300_to_cat300", kOutletBlocking},
    {"relation_datetime_to_numeric", kOutletBlocking},
    {"relation_datetime_to_cat2", kOutletBlocking},
    {"relation_datetime_to_cat10", kOutletBlocking},
    {"relation_datetime_to_cat300", kOutletBlocking},
    {"relation_datetime_to_datetime", kOutletBlocking},
    {"relation_numeric_to_datetime", kPlainBlocking},
    {"relation_cat2_to_datetime", kPlainBlocking},
    {"relation_cat10_to_datetime", kPlainBlocking},
    {"relation_cat300_to_datetime", kPlainBlocking},
    {"relation_id_to_any", kPlainBlocking},
    {"relation_any_to_id", kPlainBlocking},
    {"relation_id_to_id", kPlainBlocking},
    {"relation_constant_to_any", kPlainBlocking},
    {"relation_any_to_constant", kPlainBlocking},
    {"relation_constant_to_id", kPlainBlocking},
    {"relation_empty_to_any", kPlainBlocking},
    {"relation_any_to_empty", kPlainBlocking},
    {"relation_only_nans_to_any", kPlainBlocking},
    {"relation_any_to_only_nans", kPlainBlocking},
    // the relation implementations
    {"_relation_has_no_visualization_yet", kPlainBlocking},
    {"_relation_id_to_any", kOutletBlocking},
    {"_relation_any_to_id", kOutletBlocking},
    {"_relation_constant_to_any", kOutletBlocking},
    {"_relation_empty_to_any", kOutletBlocking},
    {"_relation_only_nans_to_any", kOutletBlocking},
    {"_relation_numeric_to_numeric", kPlainBlocking},
    {"_relation_numeric_to_cat2", kPlainBlocking},
    {"_relation_numeric_to_cat10", kPlainBlocking},
    {"_relation_numeric_to_cat300", kPlainBlocking},
    {"_relation_cat2_to_numeric", kPlainBlocking},
    {"_relation_cat2_to_cat2", kPlainBlocking},
    {"_relation_cat2_to_cat10", kPlainBlocking},
    {"_relation_cat2_to_cat300", kPlainBlocking},
    {"_relation_cat10_to_numeric", kPlainBlocking},
    {"_relation_cat10_to_cat2", kPlainBlocking},
    {"_relation_cat10_to_cat10", kPlainBlocking},
    {"_relation_cat10_to_cat300", kPlainBlocking},
    {"_relation_cat300_to_numeric", kPlainBlocking},
    {"_relation_cat300_to_cat2", kPlainBlocking},
    {"_relation_cat300_to_cat10", kPlainBlocking},
    {"_relation_cat300_to_cat300", kPlainBlocking},
    {"cat2_to_cat2_ppplot", kPlainBlocking},
    {"numeric_to_cat_drilldown", kPlainBlocking},
    {"cat_to_cat_uniques_table", kPlainBlocking},
    {"change_df_column_order", kNone},
    // the pair plots
    {"hexbin", kPlainBlocking},
    {"numeric_to_numeric_ppplot", kPlainBlocking},
    {"numeric_to_cat10_ppplot", kPlainBlocking},
    {"boxplot", kPlainBlocking},
    {"violin_plot", kPlainBlocking},
    {"box_or_violin_plot", kPlainBlocking},
    {"numeric_to_cat2_ppplot", kPlainBlocking},
    {"cat2_to_numeric_ppplot", kPlainBlocking},
    {"cat300_downsample_cat10_plot", kPlainBlocking},
    {"scatter", kOutletBlocking},
    {"stacked_histogram", kOutletBlocking},
    {"compare_numeric_split_by_cat2", kOutletBlocking},
    // the semantic column classes
    {"semantic_column_class", kNone},
    {"is_cat2_for_plot", kNone},
    {"is_cat10_for_plot", kNone},
    {"is_id_for_plot", kNone},
    {"is_datetime_for_plot", kNone},
    // the pair view
    {"plot", "user_exposed_function catch_empty_df embeddable_plain_blocking"},
    {"get_compare_functions", kNone},
    {"compare", "log_function maybe_show_notifications embeddable_plain_blocking"},
    {"_datetime_bivariate_plot", kPlainBlocking},
    // predictive power
    {"augurix_score_features", kNone},
    {"model_score_sentence", kNone},
    {"_model_score_html_statement", kPlainAsync},
    {"PredictorsList", kNone},
    {"predictors", kPublicPlainBlocking},
    {"_scores_for_augurix_scores_heatmap_", kNone},
    {"_coordinates_for_augurix_scores_heatmap_", kNone},
    {"create_toggle_output", kNone},
    {"create_dt_score_focus_row", kNone},
    {"bivariate_scores_heatmap", kOutletBlocking},
    {"bivariate_plot", "log_function user_exposed_function catch_empty_df embeddable_plain_blocking"},
    {"AugurixHeatmap", kNone},
    {"patterns", kPublicPlainAsync},
    {"correlation_heatmap", kOutletBlocking},
    {"correlations", kPublicPlainAsync},
};

[[noreturn]] void fail_load(const std::string& message) { tbm::raise(PyExc_ImportError, message); }

// Every body belongs to a name of the table, and to one only.
void check_bodies() {
  // The check runs in one direction only. A body without a row is an error, while a row without a
  // body is accepted, because create leaves such a name unbound.
  std::set<std::string> table, seen;
  for (const Row& row : kCreation) table.insert(row.name);
  for (const auto& body : tbm_explore::bodies()) {
    if (!table.count(body.name)) {
      fail_load(std::string("The exploration module has a body for '") + body.name +
                "', which is not in its creation table.");
    }
    // insert reports false in second when the name was already there. Without this test a
    // duplicate would go unnoticed, since maker_of stops at the first match.
    if (!seen.insert(body.name).second) {
      fail_load(std::string("The exploration module has two bodies for '") + body.name + "'.");
    }
  }
}

// Returns nullptr when no body has the name, which create takes as the signal to skip the row.
tbm_explore::Maker maker_of(const char* name) {
  for (const auto& body : tbm_explore::bodies()) {
    // The conversion to std::string makes this compare characters and not pointers.
    if (std::string(body.name) == name) return body.make;
  }
  return nullptr;
}

// The decorators of the row, looked up by name in the namespace now, applied innermost first.
py::object decorate(py::module_ m, const Row& row, py::object obj) {
  std::vector<std::string> stack = words(row.decorators);
  // Walks the words from last to first. For "high_level_function embeddable_plain_blocking" it
  // computes high_level_function(embeddable_plain_blocking(obj)), and with no words obj comes back
  // unchanged. A decorator that is not bound in m raises AttributeError.
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) obj = m.attr(it->c_str())(obj);
  return obj;
}

// Makes, decorates and binds one object. While a maker runs, m holds the imports, the constants
// and the rows created before it; names of later rows can be found only once those rows have been
// created.
void create(py::module_ m, const Row& row) {
  tbm_explore::Maker make = maker_of(row.name);
  if (!make) return;  // provided by later work: the name stays unbound
  // The name is bound after decoration, so lookups through the module get the wrapped object and
  // not the bare one.
  m.attr(row.name) = decorate(m, row, make(m));
}

}  // namespace

// The order of the steps matters: decorate finds decorators among the imported names, and makers
// may read the constants, so both come before creation. An exception in any step makes the Python
// import fail.
PYBIND11_MODULE(__modules__, m) {
  m.doc() = "tabloom's exploration views: column summaries, column pairs, data-set views.";
  for (const ImportRow& row : kImports) import_row(m, row);

  // Set after the imports, so a wildcard import that brings in one of these names cannot replace
  // the value given here.
  m.attr("SAMPLE_FOR_SCORES") = 5000;
  m.attr("PREDICTIVE_POWER_ERROR_SCORE") = 0;
  m.attr("EXCLUDE_ID_TYPE") = false;

  // Runs before the first create, so a mismatch between registry and table stops the load before
  // any function or class is made.
  check_bodies();
  py::list order;
  for (const Row& row : kCreation) {
    create(m, row);
    // Recorded for every row, including those create skipped for want of a body. Python's split
    // without arguments turns an empty string into no items, so the row for lazy_tabs becomes
    // ("lazy_tabs", ()), and overview gets ("high_level_function", "embeddable_plain_blocking") as
    // its second item.
    order.append(py::make_tuple(row.name, py::tuple(tbm::builtin("tuple")(py::str(row.decorators).attr("split")()))));
  }
  // Takes any object and only returns the wrapped result; nothing in the namespace is rebound. The
  // name needs a row in the table but no registered body.
  m.def(
      "_decorate",
      [](const std::string& name, py::object obj) {
        for (const Row& row : kCreation) {
          // The module is fetched at call time and not captured as m, so the function holds no
          // reference of its own to it. Importing a loaded module returns the existing one, and
          // the decorators used are those bound in it at that moment.
          if (name == row.name) return decorate(py::module_::import(tbm_explore::kModule), row, obj);
        }
        // Reached only when no row matched. A row with an empty stack does not come here, as it
        // returns obj unchanged from the loop.
        tbm::raise_key_error("'" + name + "' is not in the creation table");
      },
      py::arg("name"), py::arg("obj"),
      "obj wrapped in the decorator stack of `name`, as loading wraps the body of that name.");
  // The creation table as data: (name, decorators outermost first), in creation order.
  m.attr("_CREATION_TABLE") = py::tuple(order);
}
