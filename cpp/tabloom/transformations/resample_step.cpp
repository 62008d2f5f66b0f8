// Change the frequency of a time series held in a datetime column: expand it and fill the
// new rows (FILL), or group the rows by period and aggregate them (AGG).
//
// The numeric calculations (sum, mean, ..., ohlc, interpolation) work on the numeric columns
// only, and the step tells which columns they left out; the others keep every column.
//
// The typed amount is empty or a positive whole number and enters the code as that number;
// anything else is refused. Resampling makes one row per period between the first and the
// last date, so a frequency whose result would not fit into the free memory is refused
// before anything runs.
#include "tbm/tbm.h"
#include "tbm/result_size.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace {

constexpr const char* kMod = "tabloom.transformations.resample_step";

py::module_ self_module() { return tbm::import_module(kMod); }
py::object helper(const char* name) { return tbm::import_attr("tabloom.helper", name); }

struct Pair {
  const char* label;
  const char* code;
};

const Pair kCalculations[] = {
    {"Keep values and fill with missings (FILL)", "asfreq()"},
    {"Forward fill (FILL)", "ffill()"},
    {"Backward fill (FILL)", "bfill()"},
    {"Resample with nearest value (FILL)", "nearest()"},
    {"Interpolate linearly (FILL)", "interpolate()"},
    {"Count non-missing values (AGG)", "count()"},
    {"Count rows in group (size) (AGG)", "size().to_frame(name='count')"},
    {"Number of unique values (AGG)", "nunique()"},
    {"Sum (AGG)", "sum()"},
    {"OHLC - Open High Low Close (AGG)", "ohlc()"},
    {"Mean/Average (AGG)", "mean()"},
    {"Median (AGG)", "median()"},
    {"Min (AGG)", "min()"},
    {"Max (AGG)", "max()"},
    {"First value (AGG)", "first()"},
    {"Last value (AGG)", "last()"},
    {"Standard deviation - std (AGG)", "std()"},
    {"Variance (AGG)", "var()"},
    {"Standard error of the mean - sem (AGG)", "sem()"},
    {"Product of all values (AGG)", "prod()"},
};

// The units as the current pandas names them, with the shortest span one period of the
// unit can have (in seconds), for the size estimate of the result.
struct Unit {
  const char* label;
  const char* code;
  double min_seconds;
  long long tick_ns;  // the fixed length of one period in nanoseconds, 0 for calendar units
};

constexpr double kDay = 86400.0;
constexpr long long kSecond = 1000000000LL;

const Unit kUnits[] = {
    {"Day(s)", "D", kDay, 86400LL * kSecond},
    {"Business day(s) (weekday)", "B", kDay, 0},
    {"Hour(s)", "h", 3600.0, 3600LL * kSecond},
    {"Minute(s)", "min", 60.0, 60LL * kSecond},
    {"Second(s)", "s", 1.0, kSecond},
    {"Week(s)", "W", 7 * kDay, 0},
    {"Month(s) (start)", "MS", 28 * kDay, 0},
    {"Month(s) (end date)", "ME", 28 * kDay, 0},
    {"Semi month(s) (start)", "SMS", 13 * kDay, 0},
    {"Semi month(s) (end date)", "SME", 13 * kDay, 0},
    {"Quarter(s) (start)", "QS", 89 * kDay, 0},
    {"Quarter(s) (end date)", "QE", 89 * kDay, 0},
    {"Year(s) (start)", "YS", 365 * kDay, 0},
    {"Year(s) (end date)", "YE", 365 * kDay, 0},
    {"Millisecond(s)", "ms", 1e-3, 1000000LL},
    {"Microsecond(s)", "us", 1e-6, 1000LL},
    {"Nanosecond(s)", "ns", 1e-9, 1LL},
};

const char* const kDoc =
    "\n"
    "    EITHER expand a timeseries column and fill it with values OR group by and calculate aggregations\n"
    "    (also known as: resample or expand grid). E.g. based on year, quarter, month, week, weekday, day,\n"
    "    hour, minute, second calculate forward fill, backward fill, interpolation and more.\n"
    "    ";

const char* const kExplanation =
    "\n"
    "                    <p>\n"
    "                        Imagine you have a dataset with two columns - the day <b>and</b> the total revenue for "
    "the day. Unfortunately, you have no observations (rows) for some days.<br>\n"
    "                    </p>\n"
    "                    <br>\n"
    "                    <p>\n"
    "                        Now, there are <b>two different use cases</b>:\n"
    "                    </p>\n"
    "                    <br>\n"
    "                    1) Expand the timeseries and fill with values (FILL)\n"
    "                    <ul>\n"
    "                        <li>\n"
    "                            e.g. forward fill or interpolate missing values to make sure that you have a row for "
    "each day\n"
    "                        </li>\n"
    "                    </ul>\n"
    "                    2) Group by and calculate aggregated values (AGG)<br>\n"
    "                    <ul>\n"
    "                        <li>\n"
    "                            e.g. calculate the weekly mean value<br>\n"
    "                        </li>\n"
    "                    </ul>\n"
    "                    ";

void resample_init(py::object self, py::args args, py::kwargs kwargs) {
  py::object column = kwargs.attr("pop")("column", py::none());
  tbm::super_of(kMod, "ResampleStep", self).attr("__init__")(*args, **kwargs);
  py::object df = self.attr("get_df")();
  // time-zone-aware columns are datetime columns too
  py::list kinds;
  kinds.append("datetime");
  kinds.append("datetimetz");
  py::list names = tbm::builtin("list")(df.attr("select_dtypes")("include"_a = kinds).attr("columns"));
  self.attr("_no_datetime_columns") = py::bool_(names.empty());
  if (names.empty()) return;
  bool column_given = !column.is_none();
  py::list options;
  for (auto name : names) options.append(py::make_tuple(py::str(name), name));
  py::object select = tbm::import_attr("tabloom.widgets", "Singleselect");
  self.attr("datetime_column") = select("placeholder"_a = "Datetime column", "options"_a = options, "value"_a = column,
                                        "set_soft_value"_a = true, "width"_a = "md",
                                        "focus_after_init"_a = !column_given);
  self.attr("frequency_amount") = tbm::import_attr("tabloom.widgets", "Text")(
      "value"_a = "1", "placeholder"_a = "Amount of frequency", "focus_after_init"_a = column_given, "execute"_a = self,
      "width"_a = "xxs");
  self.attr("frequency_type") = select("placeholder"_a = "Choose frequency",
                                       "options"_a = self_module().attr("FREQUENCY_OPTIONS"),
                                       "set_soft_value"_a = true, "width"_a = "md");
  self.attr("calculation_dropdown") = select("placeholder"_a = "Choose calculation",
                                             "options"_a = self_module().attr("CALCULATION_OPTIONS"),
                                             "set_soft_value"_a = true, "width"_a = "xxl");
  // the insight of a calculation that leaves no column out: built with the dialog's other
  // widgets, so that executing the step builds none
  self.attr("_tbm_no_insight") = tbm::ipywidget("VBox")();
}

void resample_render(py::object self) {
  self.attr("set_title")("Change datetime frequency");
  if (tbm::truthy(self.attr("_no_datetime_columns"))) {
    py::object notice = tbm::import_attr("tabloom.transformations.step_inputs", "no_datetime_notice")(self);
    self.attr("outlet").attr("set_content")(helper("notification")(notice, "type"_a = "error"));
    return;
  }
  py::object html = tbm::ipywidget("HTML");
  self.attr("set_content")(
      helper("collapsible_notification")("Explanation", kExplanation), helper("VSpace")("md"),
      html("Change frequency of"), self.attr("datetime_column"), html("to new frequency"),
      tbm::ipywidget("HBox")(py::make_tuple(self.attr("frequency_amount"), self.attr("frequency_type"))),
      html("and calculate"), self.attr("calculation_dropdown"), self.attr("rename_df_group"));
}

// The typed amount as digits ("" for an empty input); anything but a positive whole number
// is refused, so typed text never reaches the code.
constexpr long long kLargestAmount = 1000000000000000LL;

std::string amount_code(py::handle self) {
  py::str typed = py::str(self.attr("frequency_amount").attr("value"));
  py::str stripped = typed.attr("strip")();
  std::string text = stripped.cast<std::string>();
  if (text.empty()) return "";
  bool digits = tbm::truthy(stripped.attr("isascii")()) && tbm::truthy(stripped.attr("isdigit")());
  if (digits) {
    py::object number = tbm::builtin("int")(stripped);
    if (number.attr("__gt__")(kLargestAmount).cast<bool>()) {
      tbm::raise_tabloom_error("The amount of the frequency <b>" + tbm::html_escape(typed.cast<std::string>()) +
                               "</b> is too large.<br>Please type a smaller number");
    }
    if (number.attr("__gt__")(0).cast<bool>()) return tbm::to_str(number);
  }
  tbm::raise_tabloom_error("The amount of the frequency <b>" + tbm::html_escape(typed.cast<std::string>()) +
                           "</b> is no positive whole number.<br>Please type a number such as 1, 2 or 15, or leave "
                           "the field empty for 1");
}

std::string frequency_code(py::handle self) {
  return amount_code(self) + tbm::to_str(self.attr("frequency_type").attr("value"));
}

// The numeric calculations work on the numeric columns only (booleans included, as pandas'
// numeric_only counts them); those that take numeric_only are given it, ohlc and interpolate
// get the numeric columns chosen by name. Interpolation leaves booleans out too, which pandas
// cannot interpolate. All other calculations keep every column.
enum class Numeric { kNo, kNumericOnly, kChosenColumns };

struct NumericCalculation {
  const char* code;
  Numeric kind;
};

const NumericCalculation kNumericCalculations[] = {
    {"sum()", Numeric::kNumericOnly},    {"mean()", Numeric::kNumericOnly}, {"median()", Numeric::kNumericOnly},
    {"std()", Numeric::kNumericOnly},    {"var()", Numeric::kNumericOnly},  {"sem()", Numeric::kNumericOnly},
    {"prod()", Numeric::kNumericOnly},   {"ohlc()", Numeric::kChosenColumns},
    {"interpolate()", Numeric::kChosenColumns},
};

Numeric numeric_kind(const std::string& calculation) {
  for (const auto& c : kNumericCalculations) {
    if (calculation == c.code) return c.kind;
  }
  return Numeric::kNo;
}

struct Columns {
  py::list kept, left_out;
};

// The columns of the frame besides the datetime column, split into those the calculation
// works on and those it leaves out.
Columns split_columns(py::object df, py::object datetime_column, const std::string& calculation) {
  Columns out;
  py::object types = tbm::import_module("pandas.api.types");
  bool booleans = calculation != "interpolate()";
  py::list labels = tbm::builtin("list")(df.attr("columns"));
  py::list dtypes = tbm::builtin("list")(df.attr("dtypes"));
  PyTypeObject* numpy_dtype = reinterpret_cast<PyTypeObject*>(tbm::import_attr("numpy", "dtype").ptr());
  for (size_t i = 0; i < labels.size(); ++i) {
    py::object label = labels[i];
    if (label.equal(datetime_column)) continue;
    py::object dtype = dtypes[i];
    bool numeric;
    if (PyObject_TypeCheck(dtype.ptr(), numpy_dtype)) {
      // a numpy type by its kind: whole numbers, decimals, complex numbers and booleans count
      // as numbers, as pandas counts them; dates and durations do not
      char kind = tbm::to_str(dtype.attr("kind"))[0];
      numeric = kind == 'i' || kind == 'u' || kind == 'f' || kind == 'c' || (kind == 'b' && booleans);
    } else {
      numeric = tbm::truthy(types.attr("is_numeric_dtype")(dtype)) &&
                (booleans || !tbm::truthy(types.attr("is_bool_dtype")(dtype)));
    }
    (numeric ? out.kept : out.left_out).append(label);
  }
  return out;
}

// The split of the frame the step last ran on: (the run's frame names, a weak reference to its
// input frame, the datetime column, the calculation, the kept columns, the left-out ones). While
// the step runs its input cannot change, so the code that runs and the code recorded share one
// split; the insight after the run names what that code left out. Outside a run the code splits
// afresh: the notebook may have changed the frame in place since.
constexpr const char* kSplitMemo = "_tbm_resample_split";

py::object running_names(py::handle self) { return py::getattr(self, "_tbm_running_names", py::none()); }

Columns remembered_split(py::object self, py::object df, py::object column, const std::string& calculation,
                         bool in_run) {
  py::object memo = py::getattr(self, kSplitMemo, py::none());
  if (!memo.is_none()) {
    py::tuple m = memo;
    py::object run = m[0], frame = m[1](), memo_column = m[2];
    bool same_run = !in_run || run.is(running_names(self));
    if (same_run && frame.is(df) && memo_column.equal(column) && m[3].cast<std::string>() == calculation) {
      return {m[4], m[5]};
    }
  }
  Columns out = split_columns(df, column, calculation);
  py::object running = running_names(self);
  if (in_run && !running.is_none()) {
    self.attr(kSplitMemo) = py::make_tuple(running, tbm::weakref(df), column, py::str(calculation), out.kept, out.left_out);
  }
  return out;
}

std::string calculation_label(py::handle self) {
  return tbm::to_str(self.attr("calculation_dropdown").attr("label"));
}

std::string resample_code(py::object self) {
  std::string frequency = frequency_code(self);
  py::object column = self.attr("datetime_column").attr("value");
  std::string calculation = tbm::to_str(self.attr("calculation_dropdown").attr("value"));
  std::string selection;
  Numeric kind = numeric_kind(calculation);
  if (kind != Numeric::kNo) {
    Columns columns = remembered_split(self, self.attr("get_df")(), column, calculation, true);
    if (!columns.left_out.empty() && columns.kept.empty()) {
      tbm::raise_tabloom_error("<b>" + tbm::html_escape(calculation_label(self)) +
                               "</b> needs numeric columns, but the dataframe has none besides <b>" +
                               tbm::to_str(tbm::escaped(column)) +
                               "</b>.<br>Please choose another calculation, e.g. a count, the first or the last "
                               "value");
    }
    if (!columns.left_out.empty()) {
      if (kind == Numeric::kNumericOnly) {
        calculation = calculation.substr(0, calculation.size() - 1) + "numeric_only=True)";
      } else {
        selection = "[" + tbm::list_code(columns.kept) + "]";
      }
    }
  }
  return std::string(tbm::DF_NEW) + " = " + tbm::DF_OLD + ".set_index(" + tbm::string_to_code(column) + ")" +
         selection + ".resample('" + frequency + "')." + calculation + ".reset_index()";
}

// After a numeric calculation: which columns it left out.
py::object resample_insight(py::object self) {
  py::object box = py::getattr(self, "_tbm_no_insight", py::none());
  if (box.is_none()) box = tbm::ipywidget("VBox")();
  if (tbm::truthy(self.attr("_no_datetime_columns"))) return box;
  std::string calculation = tbm::to_str(self.attr("calculation_dropdown").attr("value"));
  if (numeric_kind(calculation) == Numeric::kNo) return box;
  py::object input = self.attr("frame_keeper").attr("get_penultimate_df")();
  Columns columns = remembered_split(self, input, self.attr("datetime_column").attr("value"), calculation, false);
  if (columns.left_out.empty()) return box;
  std::string names;
  for (auto label : columns.left_out) {
    if (!names.empty()) names += ", ";
    names += "<b>" + tbm::to_str(tbm::escaped(label)) + "</b>";
  }
  size_t n = columns.left_out.size();
  return tbm::ipywidget("HTML")("<b>" + tbm::html_escape(calculation_label(self)) +
                                "</b> is calculated for the numeric columns only; left out " +
                                (n == 1 ? "the column " : "the columns ") + names);
}

// Bytes of memory the system can still hand out; none when unknown.
py::object available_memory() {
  double bytes = tbm::available_memory();
  if (bytes <= 0) return py::none();
  return py::int_(static_cast<long long>(bytes));
}

std::string amount_text(double value) {
  char buffer[64];
  if (value >= 1e12) {
    std::snprintf(buffer, sizeof buffer, "%.3g", value);
    return buffer;
  }
  return tbm::thousands(py::int_(static_cast<long long>(value)));
}

std::string gigabytes(double bytes) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, bytes >= 1e13 ? "%.3g GB" : "%.1f GB", bytes / 1e9);
  return buffer;
}

const Unit* find_unit(const std::string& code) {
  for (const auto& u : kUnits)
    if (code == u.code) return &u;
  return nullptr;
}

double unit_seconds(const std::string& code) {
  const Unit* u = find_unit(code);
  return u ? u->min_seconds : 0.0;
}

// Times are stored in steps of one second, millisecond, microsecond or nanosecond; pandas
// resamples them in whole steps, so a fixed frequency that is no whole number of steps
// would fail or give wrong periods.
void check_resolution(py::object self, const std::string& amount, const std::string& resolution) {
  const Unit* unit = find_unit(tbm::to_str(self.attr("frequency_type").attr("value")));
  if (!unit || unit->tick_ns == 0) return;
  struct Step {
    const char* code;
    long long ns;
    const char* name;
  };
  const Step steps[] = {{"s", kSecond, "second"}, {"ms", 1000000LL, "millisecond"}, {"us", 1000LL, "microsecond"},
                        {"ns", 1LL, "nanosecond"}};
  for (const auto& step : steps) {
    if (resolution != step.code) continue;
    long long n = amount.empty() ? 1 : std::stoll(amount);
    if (((n % step.ns) * (unit->tick_ns % step.ns)) % step.ns == 0) return;
    tbm::raise_tabloom_error("Column <b>" + tbm::escaped(self.attr("datetime_column").attr("value")).cast<std::string>() +
                             "</b> holds times in steps of one " + step.name + ", and the frequency <b>" +
                             (amount.empty() ? std::string("1") : amount) + " " + unit->label +
                             "</b> is no whole number of such steps.<br>Please choose a frequency of whole " +
                             step.name + "s, or change the column to a finer datetime type first (e.g. "
                             "datetime64[ns])");
  }
}

double resolution_seconds(const std::string& unit) {
  if (unit == "s") return 1.0;
  if (unit == "ms") return 1e-3;
  if (unit == "us") return 1e-6;
  return 1e-9;
}

struct Extremes {
  int64_t lo, hi;  // hi is the smallest integer when every date is missing
};

// The smallest and the largest stored integer besides the missing dates, in one pass. A
// missing date is the smallest integer: one less wraps it round to the largest, so that the
// smallest of the values less one, plus one, leaves it out.
Extremes extremes_of(const int64_t* values, std::size_t n, int64_t lo, int64_t hi) {
  for (std::size_t i = 0; i < n; ++i) {
    int64_t v = values[i];
    lo = std::min(lo, static_cast<int64_t>(static_cast<uint64_t>(v) - 1u));
    hi = std::max(hi, v);
  }
  return {lo, hi};
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same with the vector instructions of AVX2, four lanes in each of four accumulators, so
// that the comparisons of one block need not wait for those of the block before.
__attribute__((target("avx2"))) Extremes extremes_avx2(const int64_t* values, std::size_t n) {
  const __m256i one = _mm256_set1_epi64x(1);
  __m256i lo[4], hi[4];
  for (int k = 0; k < 4; ++k) {
    lo[k] = _mm256_set1_epi64x(std::numeric_limits<int64_t>::max());
    hi[k] = _mm256_set1_epi64x(std::numeric_limits<int64_t>::min());
  }
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    for (int k = 0; k < 4; ++k) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i + 4 * k));
      __m256i w = _mm256_sub_epi64(v, one);
      lo[k] = _mm256_blendv_epi8(lo[k], w, _mm256_cmpgt_epi64(lo[k], w));
      hi[k] = _mm256_blendv_epi8(hi[k], v, _mm256_cmpgt_epi64(v, hi[k]));
    }
  }
  alignas(32) int64_t l[16], h[16];
  for (int k = 0; k < 4; ++k) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(l + 4 * k), lo[k]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(h + 4 * k), hi[k]);
  }
  Extremes e{l[0], h[0]};
  for (int k = 1; k < 16; ++k) {
    e.lo = std::min(e.lo, l[k]);
    e.hi = std::max(e.hi, h[k]);
  }
  return extremes_of(values + i, n - i, e.lo, e.hi);
}
#endif

Extremes extremes_block(const int64_t* values, std::size_t n) {
  Extremes e{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (__builtin_cpu_supports("avx2")) {
    e = extremes_avx2(values, n);
  } else {
    e = extremes_of(values, n, e.lo, e.hi);
  }
#else
  e = extremes_of(values, n, e.lo, e.hi);
#endif
  return e;
}

// One pass over the stored integers, without the GIL, with the missing dates left out; it
// waits for memory rather than for the comparisons, so more cores would not make it faster.
Extremes stored_extremes(const int64_t* values, std::size_t n) {
  py::gil_scoped_release released;
  Extremes e = extremes_block(values, n);
  e.lo = static_cast<int64_t>(static_cast<uint64_t>(e.lo) + 1u);
  return e;
}

// The stored integers of a datetime column as one contiguous array, or an empty object.
py::array_t<int64_t> stored_integers(py::object dates) {
  py::object values = dates.attr("array");
  if (!py::hasattr(values, "asi8")) return py::array_t<int64_t>();
  auto i8 = py::array_t<int64_t, py::array::c_style | py::array::forcecast>::ensure(values.attr("asi8"));
  if (!i8 || i8.ndim() != 1) return py::array_t<int64_t>();
  return i8;
}

// Seconds from the first to the last date, -1 when there are no dates. The stored integers
// are read directly, without the GIL; a column of another kind asks pandas.
double span_seconds(py::object dates, const std::string& resolution) {
  py::object nat = tbm::import_attr("pandas", "NaT");
  if (py::len(dates) == 0) return -1;
  py::array_t<int64_t> i8 = stored_integers(dates);
  if (i8) {
    Extremes e = stored_extremes(i8.data(), static_cast<std::size_t>(i8.size()));
    if (e.hi == std::numeric_limits<int64_t>::min()) return -1;
    return (static_cast<double>(e.hi) - static_cast<double>(e.lo)) * resolution_seconds(resolution);
  }
  py::object first = dates.attr("min")();
  py::object last = dates.attr("max")();
  if (first.is(nat) || last.is(nat)) return -1;
  return (last - first).attr("total_seconds")().cast<double>();
}

// One row per period from the first to the last date: refused when those rows would not
// fit into the free memory, and asked once when they are far more than the frame has.
void check_result_size(py::object self, const std::string& amount, py::object df, py::object dates,
                       const std::string& resolution) {
  double n = amount.empty() ? 1.0 : std::stod(amount);
  double period = n * unit_seconds(tbm::to_str(self.attr("frequency_type").attr("value")));
  if (period <= 0) return;
  double span = span_seconds(dates, resolution);
  if (span < 0) return;
  double rows = std::floor(span / period) + 1;
  // every column of the result holds one value of 8 bytes per row (numbers, dates or
  // references to objects), the index and the frame copies of the code come on top
  double columns = static_cast<double>(py::len(df.attr("columns"))) + 1;
  double needed = rows * columns * 8.0 * 2.0;
  py::object free_bytes = self_module().attr("available_memory")();
  auto rows_text = [&] {
    return "The new frequency <b>" + tbm::html_escape(tbm::to_str(self.attr("frequency_type").attr("label"))) +
           "</b> would give about " + amount_text(rows) + " rows between the first and the last date of column <b>" +
           tbm::escaped(self.attr("datetime_column").attr("value")).cast<std::string>() + "</b>";
  };
  if (!free_bytes.is_none() && needed > free_bytes.cast<double>()) {
    tbm::raise_tabloom_error(rows_text() + ". They need about " + gigabytes(needed) + " of memory, but only " +
                             gigabytes(free_bytes.cast<double>()) +
                             " are free.<br>Please choose a larger amount or a longer unit of the frequency");
  }
  size_t input_rows = py::len(df);
  if (!tbm::far_larger_than_input(rows, static_cast<double>(input_rows))) return;
  self.attr("ask_once")(rows_text() + ", from " + tbm::thousands(py::int_(input_rows)) +
                        (input_rows == 1 ? " row" : " rows") +
                        " now.<br>Execute again to go on, or choose a larger amount or a longer unit of the frequency");
}

bool resample_is_valid(py::object self) {
  if (tbm::truthy(self.attr("_no_datetime_columns"))) return false;
  std::string amount = amount_code(self);
  py::object df = self.attr("get_df")();
  py::object dates = df[self.attr("datetime_column").attr("value")];
  // a label that names several columns gives a frame: pandas says what it makes of that
  if (!py::isinstance(dates, tbm::import_attr("pandas", "Series"))) return true;
  py::object array = dates.attr("array");
  std::string resolution = py::hasattr(array, "unit") ? tbm::to_str(array.attr("unit")) : std::string();
  check_resolution(self, amount, resolution);
  check_result_size(self, amount, df, dates, resolution);
  return true;
}

py::object resample_exception_message(py::object self, py::object exception) {
  if (tbm::truthy(self.attr("_no_datetime_columns"))) return py::none();
  std::string text = tbm::to_str(exception);
  bool duplicates = text.find("cannot reindex from a duplicate axis") != std::string::npos ||
                    text.find("cannot reindex on an axis with duplicate labels") != std::string::npos;
  bool too_long = tbm::isinstance_of(exception, "pandas.errors", "OutOfBoundsTimedelta") ||
                  PyErr_GivenExceptionMatches(exception.get_type().ptr(), PyExc_OverflowError);
  if (!duplicates && !too_long) return py::none();
  std::string column = tbm::escaped(self.attr("datetime_column").attr("value")).cast<std::string>();
  // the frequency as the dialog shows it: its amount (when one is typed) and its unit
  std::string amount = amount_code(self);
  std::string unit = (amount.empty() ? std::string() : amount + " ") +
                     tbm::escaped(self.attr("frequency_type").attr("label")).cast<std::string>();
  if (!duplicates) {
    return helper("notification")("The frequency <b>" + unit +
                                      "</b> is longer than the durations pandas can count (about 292 years).<br>"
                                      "Please type a smaller amount of the frequency",
                                  "type"_a = "error");
  }
  std::string message =
      "You tried to apply a FILL calculation but this is not possible because the column <b>" + column +
      "</b> contains duplicate values when grouped by the frequency <b>" + unit +
      "</b>.<br><br>\n"
      "                Please try one of the following solutions:<br>\n"
      "                1) choose an AGG calculation<br>\n"
      "                2) choose a higher frequency<br>\n"
      "                3) clean the datetime column from the duplicate values<br>";
  return helper("notification")(message, "type"_a = "error");
}

}  // namespace

PYBIND11_MODULE(resample_step, m) {
  m.doc() = "Change the frequency of a datetime column: expand and fill, or group by and aggregate.";
  py::list calculations;
  for (const auto& c : kCalculations) calculations.append(py::make_tuple(c.label, c.code));
  m.attr("CALCULATION_OPTIONS") = calculations;
  py::list units;
  for (const auto& u : kUnits) units.append(py::make_tuple(u.label, u.code));
  m.attr("FREQUENCY_OPTIONS") = units;
  m.def("available_memory", &available_memory,
        "Bytes of memory that can still be allocated, or None when unknown (used to refuse resamplings whose "
        "result would not fit).");

  tbm::PyClass("ResampleStep", {tbm::import_attr("tabloom.helper", "Transformation")})
      .doc(kDoc)
      .def("__init__", &resample_init)
      .def("render", &resample_render)
      .def("get_code", &resample_code)
      .def("get_description", [](py::object) { return std::string("Change datetime frequency"); })
      .def("is_valid_transformation", &resample_is_valid)
      .def("get_exception_message", &resample_exception_message, py::arg("exception"))
      .def("get_transformation_insight", &resample_insight)
      .build(m);
}
