// The transformation "Bin column": one column of the frame cut into bins by pd.cut or pd.qcut.
//
//   LabelOption and its styles   the label fragment of the pandas call (", labels=...")
//   LabelConfiguration           the label style dropdown and the option of the chosen style
//   CutLimitsConfiguration       which edge of a bin belongs to it (", right=False" ...)
//   BinProvider and its modes    the right-hand side of the code line, one class per bin type
//   Interval                     one row (from, to, label) of the named intervals
//   Bucketize                    the step: column, bin type, the two settings rows, the code line
//
// Everything typed enters the code only in a checked form: counts, precisions and count
// starts as whole numbers, limits and widths as decimal number literals (never evaluated),
// labels and column names as literals. Fixed-width bins never build more than 10,000 bins.
#include "tbm/tbm.h"
#include "tbm/counts.h"
#include "tbm/result_size.h"

#include <cmath>
#include <string>

namespace {

constexpr const char* kMod = "tabloom.transformations.bucketize";

// the options of the bin type dropdown
constexpr const char* kFixedNumberOfBins = "A fixed number of bins";
// Each option text is also its key in BIN_PROVIDERS, and update_label_outlet,
// update_cut_limits_outlet and bucketize_insight compare the dropdown's value with these
// constants. Use the constant and not a copy of the text, or the row switching stops working after
// a rewording.
constexpr const char* kFixedIntervalBins = "Fixed-interval bins";
constexpr const char* kCustomIntervalBins = "Custom, named intervals";
constexpr const char* kQuantileBins = "Quantile bins";

// the options of the label style dropdown
constexpr const char* kDefaultLabels = "Default labels";
// The label style texts are the keys of LABEL_CONFIGURATIONS, where update_config_option looks up
// the class for the chosen style; a value without an entry there raises a KeyError.
constexpr const char* kRangeLabels = "Custom Range labels, e.g. (0, 1]";
constexpr const char* kAscendingCountLabels = "Ascending count, e.g. 1, 2, ...";
constexpr const char* kDescendingCountLabels = "Descending count, e.g. 10, 9, ...";

// the options of the edge dropdown
constexpr const char* kLowerBoundInclusive = "Lower bound inclusive, e.g. [0, 1)";
// bin_cut_kwargs compares the dropdown with this text alone; any other value is taken as the lower
// choice and gives right=False.
constexpr const char* kUpperBoundInclusive = "Upper bound inclusive, e.g. (0, 1]";

// Fixed-width bins beyond this count are refused before any edge is computed.
constexpr long kMaxFixedIntervalBins = tbm::kMaxBins;

// Name of the frame in the generated code: the column is read from it, and the binned column is
// assigned back to it.
const std::string D = tbm::DF_OLD;

// Names are looked up on the module at each call, so a class rebound there is picked up by the
// next widget that is built.
py::object mod_attr(const char* name) { return tbm::import_attr(kMod, name); }
py::object super_(const char* cls, py::handle self) { return tbm::super_of(kMod, cls, self); }

// The text field class the module binds (so that it can be replaced, e.g. in tests).
py::object text_class() { return mod_attr("Text"); }
py::object singleselect_class() { return mod_attr("Singleselect"); }

bool is_text(py::handle obj) { return PyUnicode_Check(obj.ptr()); }

// Typed text and column labels end up inside HTML messages. Without the escaping, a label with
// angle brackets would be read as markup.
std::string shown(py::handle typed) { return tbm::html_escape(tbm::to_str(typed)); }

// A number as it reads in a message: its printed form, escaped.
std::string shown_number(py::handle number) { return tbm::html_escape(tbm::to_repr(number)); }

// Python's arithmetic on two numbers of any kind (int and float mixed).
py::object checked(PyObject* result) {
  // A null result means that the Python operation raised. The exception is turned into a C++ one,
  // so callers can test it for OverflowError. On success the operation returned a new reference,
  // hence steal and not borrow.
  if (result == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(result);
}
// Python ints have no upper limit, so sums of ints stay exact. When a float is mixed in, the int
// is converted first, which raises OverflowError if it is too large for a float.
py::object add(py::handle a, py::handle b) { return checked(PyNumber_Add(a.ptr(), b.ptr())); }
py::object subtract(py::handle a, py::handle b) { return checked(PyNumber_Subtract(a.ptr(), b.ptr())); }
// True division gives a float even for two ints, 2.5 for 25 and 10; the whole-number bin count
// uses floor_divide instead.
py::object divide(py::handle a, py::handle b) { return checked(PyNumber_TrueDivide(a.ptr(), b.ptr())); }
py::object floor_divide(py::handle a, py::handle b) { return checked(PyNumber_FloorDivide(a.ptr(), b.ptr())); }

// The whole text has to match, not just its beginning: 10 passes the integer pattern, while 10)
// does not.
bool full_match(const char* pattern, py::handle text) {
  return !tbm::import_attr("re", "fullmatch")(pattern, text).is_none();
}

// Refills a row whose settings object is shown again later (the label and edge choices live
// across mode changes): only the captions it showed are closed, unlike tbm::replace_children.
void refill_row(py::object box, py::list children) {
  // The old children are read before the assignment replaces them and closed after it, so the box
  // does not hold a closed widget in between.
  py::tuple previous = box.attr("children");
  box.attr("children") = children;
  py::object html = tbm::ipywidget("HTML");
  for (auto old : previous) {
    // Captions are built anew for each refill, so the old ones have no further use. The settings
    // object in the same row stays open, since it is shown again when the mode changes back.
    if (py::isinstance(old, html)) tbm::close_widget_tree(old);
  }
}

// ---------------------------------------------------------------------------------------
// reading typed numbers

constexpr const char* kIntegerPattern = "[+-]?[0-9]+";
// Accepts 2.5, 2., .5 and 1e3. Underscores, inf and nan do not match, although Python's float()
// would take them. Plain integers match as well, so both readers try kIntegerPattern first.
constexpr const char* kFloatPattern = "[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?";

// A typed limit or width: a decimal integer literal gives an int, a decimal floating-point
// literal a float; blanks around it are ignored. Nothing is evaluated; inf and nan are no numbers.
py::object read_number(py::handle typed, const std::string& what) {
  py::object text = py::str(typed).attr("strip")();
  // The integer case comes first so that 10 stays an int. fixed_interval_edges uses exact integer
  // steps when both limits and the width are ints, and the code then shows 10 and not 10.0.
  if (full_match(kIntegerPattern, text)) return tbm::builtin("int")(text);
  if (full_match(kFloatPattern, text)) {
    py::object number = tbm::builtin("float")(text);
    // A literal can match the pattern and still be too large: 1e400 reads as inf, fails this test
    // and falls through to the error below.
    if (std::isfinite(number.cast<double>())) return number;
  }
  // This call has to throw, because there is no number to return after it.
  tbm::raise_tabloom_error("The " + what + " <b>" + shown(typed) +
                           "</b> is not a number.<br>Please specify a number such as 10 or 2.5");
}

// A typed count, precision or count start: only a decimal integer (blanks around it allowed).
py::int_ read_whole_number(py::handle typed, const std::string& what, bool at_least_one) {
  std::string text = tbm::to_str(typed);
  py::object stripped = py::str(typed).attr("strip")();
  // A field with nothing but blanks gets its own message, as there is no typed text worth quoting.
  if (py::len(stripped) == 0) {
    tbm::raise_tabloom_error("The " + what + " is empty.<br>Please specify the " + what);
  }
  py::object number = py::none();
  if (full_match(kIntegerPattern, stripped)) {
    number = tbm::builtin("int")(stripped);
  } else if (full_match(kFloatPattern, stripped)) {
    // a whole number written as a decimal one (1e9, 10.0) is that whole number
    py::object decimal = tbm::builtin("float")(stripped);
    // 1e3 reads as 1000.0 and becomes 1000. 2.5 fails is_integer and leaves number at None. 1e400
    // is inf and is stopped by the finite test, so int() is not asked to convert it.
    if (std::isfinite(decimal.cast<double>()) && tbm::truthy(decimal.attr("is_integer")())) {
      number = tbm::builtin("int")(decimal);
    }
  }
  // The None test comes first because ordering None against an int raises a TypeError. With
  // at_least_one false, zero and negative numbers pass, so a count may start at 0 or -5.
  if (!number.is_none() && (!at_least_one || number >= py::int_(1))) return py::int_(number);
  if (at_least_one) {
    tbm::raise_tabloom_error("The " + what + " <b>" + shown(typed) +
                             "</b> is not a whole number of at least 1.<br>Please specify a whole number such as 10");
  }
  tbm::raise_tabloom_error("The " + what + " <b>" + shown(typed) +
                           "</b> is not a whole number.<br>Please specify a whole number such as 1");
}

// The bin count of the current mode as a number: an int as it is, a text read as a whole number.
py::int_ bin_count_of(py::handle transformation) {
  // The modes that bind get_bin_count return it as text, which is read again here; an int is
  // accepted too. CustomIntervalBinning binds no count of its own, and its code does not ask for
  // label kwargs.
  py::object count = transformation.attr("bin_provider").attr("get_bin_count")();
  // bool is a subclass of int in Python. Without the second test True would count as one bin; this
  // way its text goes to read_whole_number and is refused.
  if (PyLong_Check(count.ptr()) && !PyBool_Check(count.ptr())) return py::reinterpret_borrow<py::int_>(count);
  return read_whole_number(count, "number of bins", true);
}

// ---------------------------------------------------------------------------------------
// label options

void label_option_init(py::object self, py::object transformation, py::args args, py::object focus_after_init,
                       py::kwargs kwargs) {
  super_("LabelOption", self).attr("__init__")(*args, **kwargs);
  // The whole step is kept, not its bin provider: the provider is replaced when the bin type
  // changes, and bin_count_of fetches the current one when the code is built.
  self.attr("transformation") = transformation;
  self.attr("focus_after_init") = focus_after_init;
}

void range_precision_init(py::object self, py::args args, py::kwargs kwargs) {
  // The base initialiser has to run first: label_option_init stores transformation and
  // focus_after_init, which are read just below.
  super_("RangePrecision", self).attr("__init__")(*args, **kwargs);
  self.attr("precision") = text_class()("description"_a = "Bin label precision", "value"_a = "3", "width"_a = "lg",
                                        "focus_after_init"_a = self.attr("focus_after_init"),
                                        "execute"_a = self.attr("transformation"));
  self.attr("children") = py::make_tuple(self.attr("precision"));
}

// A typed 3 gives ", precision=3". The fragment starts with a comma because it is pasted straight
// after the other arguments; pd.cut and pd.qcut both know this argument.
std::string range_precision_kwargs(py::object self) {
  py::int_ precision = read_whole_number(self.attr("precision").attr("value"), "bin label precision", false);
  return ", precision=" + tbm::to_str(precision);
}

// Shared by AscendingCount and DescendingCount. cls has to name the class whose __init__ is
// running, because the super call starts from it; the sibling's name would not fit self.
void count_init(const char* cls, py::object self, py::args args, py::kwargs kwargs) {
  super_(cls, self).attr("__init__")(*args, **kwargs);
  self.attr("min_count") = text_class()("description"_a = "Start counting at", "placeholder"_a = "Min count",
                                        "value"_a = "1", "focus_after_init"_a = self.attr("focus_after_init"),
                                        "execute"_a = self.attr("transformation"));
  self.attr("children") = py::make_tuple(self.attr("min_count"));
}

// The start may be zero or negative, so the lower limit that applies to bin counts is switched off
// here.
py::int_ count_start(py::handle self) {
  return read_whole_number(self.attr("min_count").attr("value"), "start of the count", false);
}

// np.arange leaves out its stop value, so callers pass the number one step past the last label.
std::string arange_kwargs(py::handle start, py::handle stop, const char* step) {
  return ", labels=np.arange(" + tbm::to_str(start) + ", " + tbm::to_str(stop) + ", " + step + ")";
}

// Labels m, m + 1, ..., m + n - 1 from the lowest bin up.
std::string ascending_kwargs(py::object self) {
  py::int_ n = bin_count_of(self.attr("transformation"));
  py::int_ m = count_start(self);
  // With n = 3 bins and m = 5 this is np.arange(5, 8, 1), the labels 5, 6 and 7. pandas needs
  // exactly one label for each bin, so n has to be the count of the current mode.
  return arange_kwargs(m, add(m, n), "1");
}

// Labels m + n - 1 down to m from the lowest bin up.
std::string descending_kwargs(py::object self) {
  py::object end = subtract(count_start(self), py::int_(1));
  py::int_ n = bin_count_of(self.attr("transformation"));
  py::object start = add(n, end);
  // With n = 10 and a count start of 1, end is 0 and start is 10. np.arange(10, 0, -1) runs 10, 9,
  // ..., 1, so the highest bin carries the typed number.
  return arange_kwargs(start, end, "-1");
}

// ---------------------------------------------------------------------------------------
// LabelConfiguration and CutLimitsConfiguration

void label_config_init(py::object self, py::object transformation, py::object focus_after_init) {
  super_("LabelConfiguration", self).attr("__init__")();
  self.attr("transformation") = transformation;
  // The dropdown lists the styles in the insertion order of the dict, so the order of the
  // assignments in the module block is the order the user sees.
  py::list styles = tbm::builtin("list")(mod_attr("LABEL_CONFIGURATIONS"));
  self.attr("labels_type") =
      singleselect_class()("options"_a = styles, "placeholder"_a = "Label style", "set_soft_value"_a = true,
                           "width"_a = "lg", "on_change"_a = tbm::bound(self, "update_config_option"));
  // The outlet and config_option must exist before update_config_option is called, since it reads
  // the old option and fills the outlet. None marks that there is nothing to close yet.
  self.attr("config_outlet") = tbm::ipywidget("HBox")();
  self.attr("config_option") = py::none();
  // The cursor is left alone while the step is being built; the binding's default of true is meant
  // for changes the user makes in the dropdown.
  self.attr("update_config_option")("focus_after_init"_a = false);
  self.attr("children") = py::make_tuple(self.attr("labels_type"), self.attr("config_outlet"));
}

// Runs from the constructor and as the dropdown's on_change callback. The unnamed args take up
// what a callback passes by position; the style is read from the dropdown itself.
void update_config_option(py::object self, py::args, py::object focus_after_init) {
  py::object option_class = mod_attr("LABEL_CONFIGURATIONS")[self.attr("labels_type").attr("value")];
  py::object previous = self.attr("config_option");
  // A new option object is built at each call, so a typed precision or count start goes back to
  // its default when the style changes.
  py::object option = option_class(self.attr("transformation"), "focus_after_init"_a = focus_after_init);
  self.attr("config_option") = option;
  self.attr("config_outlet").attr("children") = py::make_tuple(option);
  // The old option is closed after the outlet has let go of it. The first call, from the
  // constructor, finds None here.
  if (!previous.is_none() && !previous.is(option)) tbm::close_widget_tree(previous);
}

// The dropdown needs no callback, because bin_cut_kwargs reads it when the code is built. The
// upper bound is listed first, which is also the pandas default (right=True).
void cut_limits_init(py::object self, py::object transformation) {
  super_("CutLimitsConfiguration", self).attr("__init__")();
  self.attr("transformation") = transformation;
  self.attr("dropdown") = singleselect_class()(
      "options"_a = py::make_tuple(kUpperBoundInclusive, kLowerBoundInclusive), "placeholder"_a = "Bin cutting style",
      "set_soft_value"_a = true, "width"_a = "lg");
  self.attr("children") = py::make_tuple(self.attr("dropdown"));
}

std::string bin_cut_kwargs(py::object self, py::object consider_lowest) {
  if (py::object(self.attr("dropdown").attr("value")).equal(py::str(kUpperBoundInclusive))) {
    // With edges 0, 10, 20 closed on the right, the value 0 lies in no bin, since the first one is
    // (0, 10]; include_lowest=True takes it in. A caller whose bins already cover the lowest value
    // passes consider_lowest as false.
    return tbm::truthy(consider_lowest) ? ", include_lowest=True" : "";
  }
  return ", right=False";
}

// ---------------------------------------------------------------------------------------
// binning modes

void bin_provider_init(py::object self, py::object transformation, py::args args, py::object focus_after_init,
                       py::kwargs kwargs) {
  super_("BinProvider", self).attr("__init__")(*args, **kwargs);
  // Subclass initialisers reach this through super before they build their fields, since
  // make_field and some of the focus settings read the two attributes stored here.
  self.attr("transformation") = transformation;
  self.attr("focus_after_init") = focus_after_init;
}

py::object step_of(py::handle self) { return self.attr("transformation"); }

std::string column_code(py::handle self) {
  return tbm::string_to_code(step_of(self).attr("column_selector").attr("value"));
}

// Asks the step for its label configuration at the time of the call, so the style chosen now is
// the one that counts. The result is empty or begins with a comma, and callers paste it without a
// separator.
std::string label_kwargs(py::handle self) {
  return py::str(step_of(self).attr("label_config").attr("get_label_kwargs")()).cast<std::string>();
}

// Writes execute into the dict it receives. py::dict shares the Python object instead of copying
// it, so callers should pass a fresh dict, as the ones here do.
py::object make_field(py::handle self, py::dict kwargs) {
  kwargs["execute"] = step_of(self);
  return text_class()(**kwargs);
}

void number_of_bins_init(py::object self, py::args args, py::kwargs kwargs) {
  super_("NumberOfBinsBinning", self).attr("__init__")(*args, **kwargs);
  self.attr("number_of_bins") = make_field(self, py::dict("placeholder"_a = "Number of bins, e.g. 10", "width"_a = "lg",
                                                          "focus_after_init"_a = self.attr("focus_after_init")));
  self.attr("children") = py::make_tuple(self.attr("number_of_bins"));
}

// Both the code line and get_bin_count come through here, so count labels are worked out from the
// same checked number that goes into bins=.
py::int_ number_of_bins(py::handle self) {
  py::int_ count = read_whole_number(self.attr("number_of_bins").attr("value"), "number of bins", true);
  tbm::check_bin_count(count, "number of bins", "bins");
  return count;
}

std::string number_of_bins_code(py::object self) {
  std::string column = column_code(self);
  std::string count = tbm::to_str(number_of_bins(self));
  // Given a count instead of edges, pd.cut stretches the value range slightly by itself, so the
  // lowest value falls into a bin without include_lowest.
  std::string edges = py::str(step_of(self).attr("get_bin_cut_kwargs")("consider_lowest"_a = false));
  std::string labels = label_kwargs(self);
  // With 10 bins, the upper bound inclusive and a label precision of 3, the arguments after the
  // column read bins=10, precision=3.
  return "pd.cut(" + D + "[" + column + "], bins=" + count + edges + labels + ")";
}

void quantile_init(py::object self, py::args args, py::kwargs kwargs) {
  super_("QuantileBinning", self).attr("__init__")(*args, **kwargs);
  self.attr("number_of_quantiles") =
      make_field(self, py::dict("description"_a = "Number of quantiles", "placeholder"_a = "Quantiles, e.g. 10",
                                "width"_a = "lg", "focus_after_init"_a = true));
  self.attr("children") = py::make_tuple(self.attr("number_of_quantiles"));
}

// Used for q= and for get_bin_count alike, so the count labels match the number of quantiles asked
// for.
py::int_ number_of_quantiles(py::handle self) {
  py::int_ count = read_whole_number(self.attr("number_of_quantiles").attr("value"), "number of quantiles", true);
  tbm::check_bin_count(count, "number of quantiles", "quantiles");
  return count;
}

// pd.qcut has neither right nor include_lowest, so no edge kwargs are requested, and
// update_cut_limits_outlet hides that row in this mode.
std::string quantile_code(py::object self) {
  std::string column = column_code(self);
  std::string count = tbm::to_str(number_of_quantiles(self));
  std::string labels = label_kwargs(self);
  return "pd.qcut(" + D + "[" + column + "], q=" + count + labels + ")";
}

void fixed_interval_init(py::object self, py::args args, py::kwargs kwargs) {
  super_("FixedIntervalBinning", self).attr("__init__")(*args, **kwargs);
  self.attr("bin_width") = make_field(self, py::dict("description"_a = "Bin width", "placeholder"_a = "Bin width, e.g. 10",
                                                     "width"_a = "lg", "focus_after_init"_a = true));
  // The two limits may stay empty, unlike the width; fixed_interval_edges then takes the column's
  // own minimum or maximum.
  self.attr("min_value") = make_field(
      self, py::dict("description"_a = "Min value, empty for MIN(column)", "placeholder"_a = "Min value, optional"));
  self.attr("max_value") = make_field(
      self, py::dict("description"_a = "Max value, empty for MAX(column)", "placeholder"_a = "Max value, optional"));
  self.attr("children") = py::make_tuple(self.attr("bin_width"), self.attr("min_value"), self.attr("max_value"));
}

// bool is left out although it is a subclass of int, so True and False are not taken as limits.
// np.int64 is no subclass of int, so NumPy integers have to be unpacked before this test.
bool is_real_number(py::handle value) {
  return (PyLong_Check(value.ptr()) && !PyBool_Check(value.ptr())) || PyFloat_Check(value.ptr());
}

// The column's minimum or maximum as a plain Python number (3, not np.int64(3)).
py::object column_bound(py::handle self, const char* reducer, const char* bound, const char* field) {
  py::object label = step_of(self).attr("column_selector").attr("value");
  py::object value = py::none();
  bool ordered = true;
  try {
    value = step_of(self).attr("get_series")().attr(reducer)();
    // The exact check matters for np.float64, a subclass of float: it still has to go through
    // item(), because NumPy may print it as np.float64(3.0), and the edges enter the code by their
    // printed form.
    bool plain = PyLong_CheckExact(value.ptr()) || PyFloat_CheckExact(value.ptr());
    if (!plain && py::hasattr(value, "item")) value = value.attr("item")();
  } catch (py::error_already_set& e) {
    // The program's own errors already carry a message for the user and pass through; other
    // exceptions from min or max are taken to mean that the values have no order.
    if (tbm::is_tabloom_error(e)) throw;
    ordered = false;  // values that cannot be compared (texts and numbers mixed, unordered categories)
  }
  if (ordered && is_real_number(value)) {
    // An int needs no finite test. nan, which pandas returns for a float column without values,
    // fails it and goes on to the messages below.
    if (!PyFloat_Check(value.ptr()) || std::isfinite(value.cast<double>())) return value;
  }
  // A float that gets this far is nan or infinite, so it counts as a missing bound, and so does
  // None.
  bool missing = ordered && (value.is_none() || PyFloat_Check(value.ptr()));
  if (ordered && !missing) {
    try {
      // Covers missing markers that are neither None nor a float, such as pd.NaT and pd.NA. If no
      // single truth value comes out, the exception is dropped and the value is treated as
      // something other than a number.
      missing = tbm::truthy(tbm::import_attr("pandas", "isna")(value));
    } catch (py::error_already_set&) {
    }
  }
  // A float column of nothing but NaN ends here. A column of texts has a minimum such as 'a',
  // which is not missing, and gets the second message with its hint to choose a numeric column.
  if (missing) {
    tbm::raise_tabloom_error("Column <b>" + shown(label) + "</b> has no finite " + bound + ".<br>Please specify the " +
                             field);
  }
  tbm::raise_tabloom_error("Column <b>" + shown(label) + "</b> holds no numbers to take the " + bound +
                           " from.<br>Please specify the " + field + ", or choose a numeric column");
}

// The bin edges: the min value, then steps of the width below the max value, then the max
// value; refused before anything is computed when the bins would be many or none.
py::list fixed_interval_edges(py::object self) {
  py::object width_text = self.attr("bin_width").attr("value");
  // Tested before the column is read, so an absent width is reported without computing a minimum
  // or maximum.
  if (tbm::to_str(width_text).empty()) {
    tbm::raise_tabloom_error("The bin width is empty.<br>Please specify the bin width");
  }
  py::object min_text = self.attr("min_value").attr("value");
  // Emptiness is judged on the text, so a typed 0 is a limit like any other and does not fall back
  // to the column.
  py::object low = tbm::to_str(min_text).empty() ? column_bound(self, "min", "minimum", "min value")
                                                 : read_number(min_text, "min value");
  py::object max_text = self.attr("max_value").attr("value");
  py::object high = tbm::to_str(max_text).empty() ? column_bound(self, "max", "maximum", "max value")
                                                  : read_number(max_text, "max value");
  py::object width = read_number(width_text, "bin width");

  // This also stops a typed width so small that it reads as 0.0, such as 1e-400. A zero width
  // would make the divisions below fail.
  if (!(width > py::int_(0))) {
    tbm::raise_tabloom_error("The bin width <b>" + shown_number(width) +
                             "</b> is not above zero.<br>Please specify a bin width above zero");
  }
  // Equal limits are refused as well: a column that holds just the value 5, with both limit fields
  // empty, gives 5 and 5 and leaves no range to cut.
  if (!(low < high)) {
    tbm::raise_tabloom_error("The min value <b>" + shown_number(low) + "</b> is not below the max value <b>" +
                             shown_number(high) + "</b>.<br>Please specify a min value below the max value");
  }
  // One float among the three switches the whole calculation to floats: 0 to 25 by 10 stays with
  // exact Python ints, 0 to 25 by 2.5 takes the NumPy path.
  bool integers = PyLong_Check(low.ptr()) && PyLong_Check(high.ptr()) && PyLong_Check(width.ptr());
  // limits near the largest float (+-1.7e308) lie further apart than any float reaches: neither
  // numpy's steps nor pandas' interval labels can be reckoned over them
  if (!integers) {
    py::object span = py::none();
    try {
      span = subtract(high, low);
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_OverflowError)) throw;  // an integer past any float: too many bins, below
    }
    // From -1e308 to 1e308 the difference is inf, which Python returns without an exception. If
    // the subtraction did raise an overflow, span is still None, this test fails, and the next
    // block reports too many bins.
    if (PyFloat_Check(span.ptr()) && !std::isfinite(span.cast<double>())) {
      tbm::raise_tabloom_error("The range from " + shown_number(low) + " to " + shown_number(high) +
                               " is wider than the largest floating-point number, and pandas cannot cut it into "
                               "bins.<br>Please specify a min value and a max value closer together");
    }
  }
  // the number of bins is the number of width steps from min value to max value, rounded up
  bool too_many = false;
  try {
    py::object span = subtract(high, low);
    py::object limit = py::int_(kMaxFixedIntervalBins);
    if (integers) {
      // Adding width - 1 before the floor division rounds up: 0 to 25 by 10 gives (25 + 10 - 1) //
      // 10 = 3 bins, with the edges 0, 10, 20 and 25.
      py::object bins = floor_divide(subtract(add(span, width), py::int_(1)), width);
      too_many = bins > limit;
    } else {
      // The quotient is compared without rounding: exactly 10,000 steps pass, while 10,000.5 would
      // mean 10,001 bins and is refused. Dividing floats past their range gives inf, which the
      // finite test turns into a refusal.
      double steps = divide(span, width).cast<double>();
      too_many = !std::isfinite(steps) || steps > static_cast<double>(kMaxFixedIntervalBins);
    }
  } catch (py::error_already_set& e) {
    // Just the overflow has a meaning here; other exceptions are passed on instead of being
    // reported as too many bins.
    if (!e.matches(PyExc_OverflowError)) throw;
    too_many = true;  // a range too wide for floating-point numbers
  }
  if (too_many) {
    tbm::raise_tabloom_error("The bin width <b>" + shown_number(width) + "</b> makes more than 10,000 bins from " +
                             shown_number(low) + " to " + shown_number(high) +
                             ".<br>Please specify a larger bin width or a narrower range");
  }
  // range leaves out the max value, which is appended further down. tolist() turns NumPy floats
  // into Python floats, so the printed edges are a plain list of numbers.
  py::list steps = integers ? py::list(tbm::builtin("list")(tbm::builtin("range")(low, high, width)))
                            : py::list(tbm::import_attr("numpy", "arange")(low, high, width).attr("tolist")());
  // floating-point steps may overshoot the max value; the edges must increase
  py::list edges;
  // np.arange(1, 1.3, 0.1) ends with 1.3000000000000003, just past the max value. The strict
  // comparison drops such a step, and also one equal to the max value, which would otherwise
  // appear twice.
  for (auto edge : steps) {
    if (py::reinterpret_borrow<py::object>(edge) < high) edges.append(edge);
  }
  // The last bin is narrower when the width does not divide the range: 0 to 25 by 10 ends with a
  // bin from 20 to 25.
  edges.append(high);
  return edges;
}

std::string fixed_interval_code(py::object self) {
  std::string column = column_code(self);
  // The edges are fetched through the Python name, so a subclass that overrides _get_range_code
  // changes the generated code as well.
  std::string edges = py::str(self.attr("_get_range_code")());
  std::string limits = py::str(step_of(self).attr("get_bin_cut_kwargs")());
  // With a count label style this call builds the edges a second time, through get_bin_count. Both
  // runs read the same fields and the same column, so the number of labels agrees with the number
  // of bins.
  std::string labels = label_kwargs(self);
  // For 0 to 25 by 10 with the upper bound inclusive and default labels, the arguments after the
  // column read bins=[0, 10, 20, 25], include_lowest=True.
  return "pd.cut(" + D + "[" + column + "], bins=" + edges + limits + labels + ")";
}

// ---------------------------------------------------------------------------------------
// named intervals

void interval_init(py::object self, py::args args, py::object transformation, py::object focus_after_init,
                   py::kwargs kwargs) {
  // The base initialisers have to run first: delete_selector_button, used in the children below,
  // is not created in this function.
  super_("Interval", self).attr("__init__")(*args, **kwargs);
  self.attr("transformation") = transformation;
  py::object text = text_class();
  // The attribute has a trailing underscore because from is a reserved word in Python.
  self.attr("from_") = text("placeholder"_a = "From", "width"_a = "xxs", "focus_after_init"_a = focus_after_init,
                            "execute"_a = transformation);
  self.attr("to_") = text("placeholder"_a = "To", "width"_a = "xxs", "execute"_a = transformation);
  self.attr("label") = text("placeholder"_a = "Label", "width"_a = "sm", "execute"_a = transformation);
  self.attr("children") = py::make_tuple(self.attr("from_"), self.attr("to_"), self.attr("label"),
                                         self.attr("delete_selector_button"));
}

py::tuple get_interval(py::object self) {
  py::object from = self.attr("from_").attr("value");
  py::object to = self.attr("to_").attr("value");
  // Tested before the limits are parsed, since read_number would report an empty text as something
  // that is not a number.
  if (tbm::to_str(from).empty() || tbm::to_str(to).empty()) {
    tbm::raise_tabloom_error("There is an empty interval limit.<br>Please specify all interval limits");
  }
  py::object lower = read_number(from, "interval limit");
  py::object upper = read_number(to, "interval limit");
  // Each limit keeps its typed kind, so 0 and 18 appear in the code as (0, 18) and not as (0.0,
  // 18.0).
  return py::make_tuple(lower, upper);
}

py::object get_label(py::object self) {
  py::object label = self.attr("label").attr("value");
  if (tbm::to_str(label).empty()) {
    tbm::raise_tabloom_error("There is an empty interval label.<br>Please specify all interval labels");
  }
  // The label is returned as typed, without trimming, so the same word with and without a trailing
  // blank makes two different labels.
  return label;
}

void custom_interval_init(py::object self, py::args args, py::kwargs kwargs) {
  super_("CustomIntervalBinning", self).attr("__init__")(*args, **kwargs);
  // selector_group and add_selector_button, placed in the children on the next line, are not
  // created in this function, so this call has to come before them.
  self.attr("init_selector_group")("add_button_text"_a = "add interval");
  self.attr("children") = py::make_tuple(self.attr("selector_group"), self.attr("add_selector_button"));
}

// Bound under the name create_selector. The group passes itself on as selector_group, so the row
// receives the group it belongs to; extra keyword arguments are accepted and ignored.
py::object create_interval(py::object self, py::object show_delete_button, py::object focus_after_init, py::kwargs) {
  return mod_attr("Interval")("transformation"_a = self.attr("transformation"), "selector_group"_a = self,
                              "focus_after_init"_a = focus_after_init, "show_delete_button"_a = show_delete_button);
}

// Categories must be unique in pandas, so duplicates are refused here with a readable message
// before rename_categories could fail. The labels child, adult, child give a set of 2 against a
// list of 3.
void ensure_labels_are_valid(py::object, py::object labels) {
  py::size_t distinct = py::len(tbm::builtin("set")(labels));
  if (distinct != py::len(labels)) {
    tbm::raise_tabloom_error(
        "There are currently duplicate interval labels.<br>Please make sure that all interval labels are unique");
  }
}

// pandas ignores right= and include_lowest= when the bins are an interval index, so the edge
// choice closes the index itself.
std::string custom_interval_code(py::object self) {
  std::string column = column_code(self);
  // One list serves both loops, because rename_categories assigns a list by position: the label of
  // the third row has to meet the interval of the third row.
  py::list selectors = self.attr("get_selectors")();
  py::list intervals;
  for (auto row : selectors) intervals.append(row.attr("get_interval")());
  std::string limits = py::str(step_of(self).attr("get_bin_cut_kwargs")());
  // What counts is whether right=False is present; an include_lowest fragment leads to 'right'
  // just as an empty one does.
  const char* closed = limits.find("right=False") != std::string::npos ? "left" : "right";
  py::list labels;
  for (auto row : selectors) labels.append(py::str(row.attr("get_label")()));
  self.attr("_ensure_labels_are_valid")(labels);
  // The rows 0, 18, child and 18, 100, adult give from_tuples([(0, 18), (18, 100)],
  // closed='right'), followed by .cat.rename_categories(['child', 'adult']).
  return "pd.cut(" + D + "[" + column + "], bins=pd.IntervalIndex.from_tuples(" + tbm::to_repr(intervals) +
         ", closed='" + closed + "'))" + ".cat.rename_categories(" + tbm::to_repr(labels) + ")";
}

// ---------------------------------------------------------------------------------------
// the step

py::object step_columns(py::object self) { return tbm::builtin("list")(self.attr("get_df")().attr("columns")); }

void bucketize_init(py::object self, py::args args, py::object column, py::kwargs kwargs) {
  super_("Bucketize", self).attr("__init__")(*args, **kwargs);
  py::object select = singleselect_class();
  // (text, label) pairs: a label that is itself a pair stays one option
  py::list options;
  for (auto label : step_columns(self)) options.append(py::make_tuple(tbm::to_str(label), label));
  // A step opened for a given column puts the cursor into the bin type dropdown; without a column
  // it starts here.
  self.attr("column_selector") =
      select("options"_a = options, "placeholder"_a = "Choose column", "value"_a = column,
             "focus_after_init"_a = column.is_none(), "set_soft_value"_a = true, "width"_a = "lg",
             "on_change"_a = tbm::bound(self, "_on_column_change"));
  self.attr("binning_type") = select(
      "options"_a = tbm::builtin("list")(mod_attr("BIN_PROVIDERS")), "placeholder"_a = "Choose bin type",
      "set_soft_value"_a = true, "focus_after_init"_a = !column.is_none(), "width"_a = "lg",
      "on_change"_a = tbm::bound(self, "update_bin_provider"));
  // The outlets, both settings objects and bin_provider have to be in place before
  // update_bin_provider runs, since it reads the old provider and then fills all three outlets.
  self.attr("bin_outlet") = tbm::ipywidget("HBox")();
  self.attr("label_outlet") = tbm::ipywidget("VBox")();
  self.attr("label_config") = mod_attr("LabelConfiguration")(self);
  self.attr("cut_limits_outlet") = tbm::ipywidget("VBox")();
  self.attr("cut_limits_config") = mod_attr("CutLimitsConfiguration")(self);
  self.attr("bin_provider") = py::none();
  self.attr("update_bin_provider")("focus_after_init"_a = false);
  // Brings the stored column and the name field in line with the dropdown's initial value; later
  // changes arrive through _on_column_change.
  self.attr("set_column")(self.attr("column_selector").attr("value"));
}

// A label that is no text (5, a tuple) is shown as its text in the new column name field; as
// long as the field shows that text, the bins replace the column itself.
void bucketize_set_column(py::object self, py::object column) {
  if (is_text(column)) {
    super_("Bucketize", self).attr("set_column")(column);
    return;
  }
  self.attr("column") = column;
  // Label 5 leaves the int 5 in column and the text 5 in the field, and target_column relies on
  // this pair. None, when no column is chosen, clears the field.
  self.attr("new_column_name_input").attr("value") = column.is_none() ? std::string() : tbm::to_str(column);
}

void on_column_change(py::object self, py::object dropdown) { self.attr("set_column")(dropdown.attr("value")); }

void bucketize_render(py::object self) {
  py::object html = tbm::ipywidget("HTML");
  self.attr("set_title")("Bin column");
  // The three outlets are placed once; a later change of bin type swaps their children, so the
  // content need not be set again.
  self.attr("set_content")(self.attr("column_selector"), html("into"), self.attr("binning_type"),
                           self.attr("bin_outlet"), self.attr("label_outlet"), self.attr("cut_limits_outlet"),
                           self.attr("column_retitle_group"));
}

// With column 5 and the field still showing 5, the int is returned, so the column itself is
// overwritten and no new column '5' appears. A differing text is returned as it stands and becomes
// the target name.
py::object target_column(py::handle self) {
  py::object name = self.attr("new_column_name_input").attr("value");
  py::object column = self.attr("column");
  if (!column.is_none() && tbm::to_str(name) == tbm::to_str(column)) return column;
  return name;
}

// Each pair holds the column written and the column it is computed from. The getattr default
// covers an object that has no column attribute yet; such a step reports nothing written.
py::list bucketize_written_columns(py::object self) {
  py::list out;
  py::object column = py::getattr(self, "column", py::none());
  if (!column.is_none()) out.append(py::make_tuple(target_column(self), column));
  return out;
}

// pd.cut and pd.qcut take numbers only: a column of texts, truth values or dates is refused
// before any bin is computed.
void check_numeric_column(py::object self) {
  py::object column = self.attr("column_selector").attr("value");
  py::object series = self.attr("get_series")();
  py::object types = tbm::import_module("pandas.api.types");
  // pandas counts bool as numeric, hence the second test; texts and dates already fail the first.
  if (tbm::truthy(types.attr("is_numeric_dtype")(series)) && !tbm::truthy(types.attr("is_bool_dtype")(series))) {
    return;
  }
  tbm::raise_tabloom_error("Column <b>" + shown(column) + "</b> is not numeric, and binning needs a numeric "
                           "column.<br>Please choose a column of numbers, or convert this column with <b>To "
                           "Float</b> first");
}

std::string bucketize_code(py::object self) {
  // A frame without columns is caught first, because the numeric check looks up the selected
  // column in the frame.
  if (py::len(step_columns(self)) == 0) {
    tbm::raise_tabloom_error("This dataframe has no columns.<br>Please add a column before binning");
  }
  check_numeric_column(self);
  std::string target = tbm::string_to_code(target_column(self));
  // The typed fields are read and checked during this call, so an invalid entry raises here and no
  // code line is returned.
  std::string binned = py::str(self.attr("bin_provider").attr("get_code")());
  return D + "[" + target + "] = " + binned;
}

// Values of the column that fall into no bin become missing values: the step's result says
// how many, and how to keep them.
py::object bucketize_insight(py::object self) {
  // The empty box is the answer for all cases with nothing to report, so the caller gets a widget
  // either way.
  py::object box = tbm::ipywidget("VBox")();
  py::object result = self.attr("result");
  if (result.is_none()) return box;
  py::object column = self.attr("column_selector").attr("value");
  // The source comes from the step's input frame and the binned values from the result, so both
  // can be compared even when the step replaces the column itself.
  py::object source = self.attr("get_df")()[column];
  py::object binned = py::object(result["result_df"])[target_column(self)];
  // A label that occurs twice makes the lookup return a DataFrame, whose shape has two parts; no
  // count is attempted then.
  if (!py::hasattr(source, "isna") || !py::hasattr(binned, "isna") || py::len(binned.attr("shape")) != 1) return box;
  // For the values 1, 50 and NaN with bins from 0 to 10, 50 is lost while NaN was missing before
  // and does not count, so the message speaks of 1 of the 2 values.
  py::object lost = source.attr("notna")().attr("__and__")(binned.attr("isna")());
  py::object count = lost.attr("sum")();
  if (!tbm::truthy(count)) return box;
  py::object values = source.attr("notna")().attr("sum")();
  // Fixed-width bins have no interval rows to add, so their advice speaks of the min and max
  // fields instead.
  bool fixed = py::object(self.attr("binning_type").attr("value")).equal(py::str(kFixedIntervalBins));
  std::string way = fixed ? "To keep them, widen the min value and the max value (empty fields take the column's own "
                            "minimum and maximum)"
                          : "To keep them, add intervals that hold them, or widen the intervals";
  // When the two counts are equal, the sentence opens with All and names the count once, instead
  // of giving the same number twice.
  return tbm::import_attr("tabloom.helper", "notification")(
      (tbm::truthy(count.attr("__eq__")(values)) ? "All " + tbm::count_of(values, "value", "values")
                                                 : tbm::thousands(count) + " of the " + tbm::count_of(values, "value", "values")) +
          " of column <b>" + shown(column) + "</b> fall into no bin and became missing values.<br>" + way,
      "type"_a = "warning");
}

// Runs from the constructor and on a change of the bin type dropdown; the unnamed args and kwargs
// take up what the callback passes. The mode object is built anew, so text typed into the old one
// is gone, while the label and edge settings belong to the step and stay.
void update_bin_provider(py::object self, py::args, py::object focus_after_init, py::kwargs) {
  py::object value = self.attr("binning_type").attr("value");
  py::object mode_class = mod_attr("BIN_PROVIDERS")[value];
  py::object previous = self.attr("bin_provider");
  py::object mode = mode_class(self, "focus_after_init"_a = focus_after_init);
  self.attr("bin_provider") = mode;
  self.attr("bin_outlet").attr("children") = py::make_tuple(mode);
  // Closed after the step and the outlet both point to the new mode, so neither is left with a
  // closed widget.
  if (!previous.is_none() && !previous.is(mode)) tbm::close_widget_tree(previous);
  self.attr("_update_label_outlet")();
  self.attr("_update_cut_limits_outlet")();
}

void update_label_outlet(py::object self) {
  py::list children;
  // Named intervals carry a label in each row, so the label styles, two of which need a bin count,
  // are not offered for them.
  if (!py::object(self.attr("binning_type").attr("value")).equal(py::str(kCustomIntervalBins))) {
    children.append(tbm::ipywidget("HTML")("with"));
    children.append(self.attr("label_config"));
  }
  refill_row(self.attr("label_outlet"), children);
}

void update_cut_limits_outlet(py::object self) {
  py::list children;
  if (!py::object(self.attr("binning_type").attr("value")).equal(py::str(kQuantileBins))) {
    children.append(tbm::ipywidget("HTML")("and make"));
    children.append(self.attr("cut_limits_config"));
  }
  // An empty list clears the row. cut_limits_config itself stays alive in the step and keeps its
  // choice for the next mode that shows it.
  refill_row(self.attr("cut_limits_outlet"), children);
}

// Body of the interface methods: a subclass that leaves one out raises as soon as the method is
// called, not when the class is built.
[[noreturn]] void not_implemented(py::object) { tbm::raise_not_implemented(""); }

}  // namespace

// The order in this block matters: first the names the classes below need, then base classes
// before their subclasses, and the two dictionaries after the classes they refer to.
PYBIND11_MODULE(bucketize, m) {
  m.doc() = "Bin one column into discrete categories: fixed number of bins, fixed intervals, named intervals, quantiles.";
  py::module_ widgets = tbm::import_module("ipywidgets");
  py::object vbox = widgets.attr("VBox");

  m.attr("pd") = tbm::import_module("pandas");
  m.attr("np") = tbm::import_module("numpy");
  m.attr("widgets") = widgets;
  for (const char* name : {"Transformation", "DF_OLD", "TabloomError", "string_to_code"}) {
    m.attr(name) = tbm::import_attr("tabloom.helper", name);
  }
  // singleselect_class and text_class look these two names up on this module each time a field is
  // built, so both have to be bound here.
  m.attr("Singleselect") = tbm::import_attr("tabloom.widgets.selectize", "Singleselect");
  m.attr("Text") = tbm::import_attr("tabloom.widgets", "Text");
  m.attr("SelectorGroupMixin") = tbm::import_attr("tabloom.transformations.step_parts", "SelectorGroupMixin");
  m.attr("SelectorMixin") = tbm::import_attr("tabloom.transformations.step_parts", "SelectorMixin");

  m.attr("FIXED_NUMBER_OF_BINS") = kFixedNumberOfBins;
  m.attr("FIXED_INTERVAL_BINS") = kFixedIntervalBins;
  m.attr("CUSTOM_INTERVAL_BINS") = kCustomIntervalBins;
  m.attr("QUANTILE_BINS") = kQuantileBins;
  m.attr("DEFAULT_LABELS") = kDefaultLabels;
  m.attr("RANGE_LABELS") = kRangeLabels;
  m.attr("ASCENDING_COUNT_LABELS") = kAscendingCountLabels;
  m.attr("DESCENDING_COUNT_LABELS") = kDescendingCountLabels;
  m.attr("LOWER_BOUND_INCLUSIVE") = kLowerBoundInclusive;
  m.attr("UPPER_BOUND_INCLUSIVE") = kUpperBoundInclusive;

  // label options
  tbm::PyClass("LabelOption", {vbox})
      .doc("Interface for the bin label option.")
      .def("__init__", &label_option_init, py::arg("transformation"), py::arg("focus_after_init") = false,
           ":param focus_after_init: boolean. If True, then set the cursor focus to the (first) input\n"
           "element being rendered in LableOption.")
      .def("get_label_kwargs", &not_implemented,
           "Return the kwargs used by the bin function. Will be pasted to the other kwargs, so make sure\n"
           "that the result is empty or starts with ', '.")
      .build(m);
  // A subclass needs its base as a finished Python class, so LabelOption has to be built before it
  // is fetched here.
  py::object option = m.attr("LabelOption");
  tbm::PyClass("Empty", {option})
      .doc("Class used if no label options are required, e.g. when uses chooses to go with the default bin\nlabels.")
      .def("get_label_kwargs", [](py::object) { return std::string(); })
      .build(m);
  tbm::PyClass("RangePrecision", {option})
      .doc("Let's the user set the bin label precision when a fixed number of bins with custom range\n"
           "labels is chosen.")
      .def("__init__", &range_precision_init)
      .def("get_label_kwargs", &range_precision_kwargs)
      .build(m);
  tbm::PyClass("DescendingCount", {option})
      .doc("Let's the user set the number of the first bin when the bins are numbered in descending order.")
      .def("__init__", [](py::object self, py::args args, py::kwargs kwargs) { count_init("DescendingCount", self, args, kwargs); })
      .def("get_label_kwargs", &descending_kwargs)
      .build(m);
  tbm::PyClass("AscendingCount", {option})
      .doc("Let's the user set the number of the first bin when the bins are numbered in ascending order.")
      .def("__init__", [](py::object self, py::args args, py::kwargs kwargs) { count_init("AscendingCount", self, args, kwargs); })
      .def("get_label_kwargs", &ascending_kwargs)
      .build(m);

  // The values are classes and not objects: update_config_option calls the entry it finds to build
  // a fresh option.
  py::dict label_configurations;
  label_configurations[kDefaultLabels] = m.attr("Empty");
  label_configurations[kRangeLabels] = m.attr("RangePrecision");
  label_configurations[kAscendingCountLabels] = m.attr("AscendingCount");
  label_configurations[kDescendingCountLabels] = m.attr("DescendingCount");
  m.attr("LABEL_CONFIGURATIONS") = label_configurations;

  // settings
  tbm::PyClass("LabelConfiguration", {vbox})
      .doc("Manages the label configuration and renders the corresponding LableOption.")
      .def("__init__", &label_config_init, py::arg("transformation"), py::arg("focus_after_init") = false)
      .def("update_config_option", &update_config_option, py::arg("focus_after_init") = true,
           "Depending on the selected label configuration, render the correct LableOption.")
      .def("get_label_kwargs", [](py::object self) { return self.attr("config_option").attr("get_label_kwargs")(); })
      .build(m);
  tbm::PyClass("CutLimitsConfiguration", {vbox})
      .doc("Configuration object that handles whether the lower or upper bound of each bin is inclusive.\n\n"
           "Example: If lower bound is inclusive, then bins are of the form [a, b).")
      .def("__init__", &cut_limits_init, py::arg("transformation"))
      .def("get_bin_cut_kwargs", &bin_cut_kwargs, py::arg("consider_lowest") = true,
           "Return the functional argument as a string. Used in the exported code.")
      .build(m);

  // binning modes
  tbm::PyClass("BinProvider", {vbox})
      .doc("Interface for the type of binning, e.g. fixed number of bins, quantile bins, etc.")
      .def("__init__", &bin_provider_init, py::arg("transformation"), py::arg("focus_after_init") = false,
           ":param transformation: the transformation object. It reaches every part of the binning\n"
           "interface, e.g. the code of the label options.")
      .def("get_code", &not_implemented, "Return the full binning code by assembling the kwargs.")
      .def("get_bin_count", &not_implemented,
           "The number of bins produced as a result.\n\nThe label options call it to produce their code.")
      .build(m);
  py::object provider = m.attr("BinProvider");
  tbm::PyClass("NumberOfBinsBinning", {provider})
      .doc("Cuts the column into a fixed number of bins of equal width.")
      .def("__init__", &number_of_bins_init)
      .def("get_code", &number_of_bins_code)
      .def("get_bin_count", [](py::object self) { return tbm::to_str(number_of_bins(self)); })
      .build(m);
  // The edges 0, 10, 20 and 25 bound three bins, so get_bin_count takes one off the length of the
  // list.
  tbm::PyClass("FixedIntervalBinning", {provider})
      .doc("Cuts the column into bins of a fixed width between a min and a max value.")
      .def("__init__", &fixed_interval_init)
      .def("_get_range_code", [](py::object self) { return tbm::to_repr(fixed_interval_edges(self)); },
           "The bin edges as the text of a list.")
      .def("get_code", &fixed_interval_code)
      .def("get_bin_count", [](py::object self) { return std::to_string(py::len(fixed_interval_edges(self)) - 1); })
      .build(m);
  // transformation and focus_after_init are keyword-only; other keywords, such as selector_group
  // and show_delete_button, go on to the base initialisers.
  tbm::PyClass("Interval", {m.attr("SelectorMixin"), widgets.attr("HBox")})
      .doc("Helper class for creating bin intervals.")
      .def("__init__", &interval_init, py::kw_only(), py::arg("transformation") = py::none(),
           py::arg("focus_after_init") = false)
      .def("get_interval", &get_interval, "Get the interval bordes.")
      .def("get_label", &get_label, "Get the interval label. E.g. a user can label interval [18, 100) as 'adults'.")
      .build(m);
  // The mixin stands before the provider, so its method is the one found where both bases define
  // the same name.
  tbm::PyClass("CustomIntervalBinning", {m.attr("SelectorGroupMixin"), provider})
      .doc("Creates the final code when \"Custom, named intervals\" is selected.")
      .def("__init__", &custom_interval_init)
      .def("create_selector", &create_interval, py::arg("show_delete_button") = py::none(),
           py::arg("focus_after_init") = true)
      .def("_ensure_labels_are_valid", &ensure_labels_are_valid, py::arg("labels"))
      .def("get_code", &custom_interval_code)
      .build(m);
  tbm::PyClass("QuantileBinning", {provider})
      .doc("Cuts the column into bins that hold about the same number of values.")
      .def("__init__", &quantile_init)
      .def("get_code", &quantile_code)
      .def("get_bin_count", [](py::object self) { return tbm::to_str(number_of_quantiles(self)); })
      .build(m);

  // The bin type dropdown takes its options from these keys, in this order, and
  // update_bin_provider calls the class stored under the chosen one.
  py::dict bin_providers;
  bin_providers[kFixedNumberOfBins] = m.attr("NumberOfBinsBinning");
  bin_providers[kFixedIntervalBins] = m.attr("FixedIntervalBinning");
  bin_providers[kCustomIntervalBins] = m.attr("CustomIntervalBinning");
  bin_providers[kQuantileBins] = m.attr("QuantileBinning");
  m.attr("BIN_PROVIDERS") = bin_providers;

  // The C++ functions call these methods by their Python names, so a subclass can override them,
  // and a name changed here has to be changed in the strings above as well.
  tbm::PyClass("Bucketize", {m.attr("Transformation")})
      .doc("The actual transformation object that handles the whole binning process.")
      .def("__init__", &bucketize_init, py::arg("column") = py::none())
      .def("set_column", &bucketize_set_column, py::arg("column"))
      .def("_on_column_change", &on_column_change, py::arg("dropdown"))
      .def("render", &bucketize_render)
      .def("get_description", [](py::object) { return std::string("<b>Bin column</b>"); })
      .def("get_code", &bucketize_code)
      .def("get_transformation_insight", &bucketize_insight)
      .def("get_written_columns", &bucketize_written_columns)
      .def("update_bin_provider", &update_bin_provider, py::arg("focus_after_init") = true)
      .def("_update_label_outlet", &update_label_outlet)
      .def("_update_cut_limits_outlet", &update_cut_limits_outlet)
      .def("get_series", [](py::object self) { return self.attr("get_df")()[self.attr("column_selector").attr("value")]; })
      .def("get_bin_cut_kwargs",
           [](py::object self, py::kwargs kwargs) {
             // The keywords are passed on as given, so the default of consider_lowest is set in
             // one place, the binding of CutLimitsConfiguration.
             return self.attr("cut_limits_config").attr("get_bin_cut_kwargs")(**kwargs);
           })
      .build(m);
}
