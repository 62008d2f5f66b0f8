// The interactive histogram of one numeric column: limit inputs, a bin-width slider and input,
// zoom with undo and reset, a plotly figure (or, for large columns and very wide ranges, a
// static SVG image drawn as seaborn draws it, from bins counted here in C++), and the code that
// draws the same histogram in a notebook.
//
// The view's model is the dictionary `_state`. Every handler is wrapped by
// `triggers_rendering`: while the rendering flag is set the event is dropped; otherwise it is
// counted (a new rendering id), applied, the code export is rewritten and the widgets are
// brought up to date, after which the figure is redrawn in the background. A render whose id is
// no longer the newest writes nothing.
//
// The arithmetic runs on Python numbers (math.ceil, math.log10, the interpreter's round), so
// that widths, limits and the code text are exactly what the interpreter computes.
#include "tbm/tbm.h"
#include "tbm/plotly_imports.h"
#include "tbm/finite.h"
#include "tbm/result_size.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr const char* kMod = "tabloom.datascope.bin_explorer";
constexpr long kMaxBins = 1000;           // a typed width that gives more bins is refused
constexpr long kStaticImageRows = 100000;  // more values than this: static image
constexpr long kStaticImageRange = 1000000000;

py::object math(const char* name) { return tbm::import_attr("math", name); }
py::object own(const char* name) { return tbm::import_attr(kMod, name); }

py::object ceil_(py::handle x) { return math("ceil")(x); }
py::object abs_(py::handle x) { return tbm::builtin("abs")(x); }
py::object max_(py::handle a, py::handle b) { return tbm::builtin("max")(a, b); }
py::object int_(py::handle x) { return tbm::builtin("int")(x); }
py::object checked(PyObject* result) {
  if (!result) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(result);
}
py::object pow10_checked(py::object exponent) {
  return checked(PyNumber_Power(py::int_(10).ptr(), exponent.ptr(), Py_None));
}
bool lt(py::handle a, py::handle b) { return py::reinterpret_borrow<py::object>(a) < py::reinterpret_borrow<py::object>(b); }
bool gt(py::handle a, py::handle b) { return py::reinterpret_borrow<py::object>(a) > py::reinterpret_borrow<py::object>(b); }
bool ne(py::handle a, py::handle b) { return py::reinterpret_borrow<py::object>(a).not_equal(b); }
bool is_finite_number(py::handle x) {
  try {
    return tbm::truthy(math("isfinite")(x));
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_TypeError) && !e.matches(PyExc_ValueError) && !e.matches(PyExc_OverflowError)) throw;
    return false;
  }
}

py::dict state_of(py::handle self) { return self.attr("_state"); }

// Limits near the largest float (+-1.7e308) lie further apart than any float reaches: such a
// distance is taken between the halved limits, and whatever is derived from it doubled.
// Halving and doubling a float are exact, so nothing is lost but the overflow.
struct Span {
  py::object size;  // the limits' distance, halved when `halved`
  bool halved;
};

Span span_of(py::handle low, py::handle high) {
  tbm::QuietFloatErrors quiet;  // numpy's scalars warn of the overflow the halves avoid
  py::object lo = py::reinterpret_borrow<py::object>(low), hi = py::reinterpret_borrow<py::object>(high);
  py::object size = abs_(hi - lo);
  if (is_finite_number(size)) return {size, false};
  py::object two = py::int_(2);
  return {abs_(hi / two - lo / two), true};
}

// The edge start + i*width, worked in halves where the plain sum passes the largest float.
double edge_at(double start, long i, double width) {
  const double plain = start + static_cast<double>(i) * width;
  if (std::isfinite(plain)) return plain;
  return 2.0 * (start * 0.5 + static_cast<double>(i) * (width * 0.5));
}

bool async_calls_off() { return tbm::truthy(tbm::import_attr("tabloom._environment", "DEACTIVATE_ASYNC_CALLS")); }

// ---- bin counting ------------------------------------------------------------------------

// Counts of the values between start and end (both included) in the bins of the edges
// start + i*width, i = 0..n: bin k holds edge[k] <= x < edge[k+1], the last bin also its right
// edge, as numpy.histogram counts over explicit edges. NaN never lies between the limits.
void count_block(const double* values, size_t size, const std::vector<double>& edges, double lo, double hi,
                 double start, double width, std::vector<int64_t>& counts) {
  const long n = static_cast<long>(counts.size());
  for (size_t i = 0; i < size; ++i) {
    const double x = values[i];
    if (!(x >= lo && x <= hi)) continue;
    double guess = (x - start) / width;
    if (!std::isfinite(guess)) guess = (x * 0.5 - start * 0.5) / (width * 0.5);
    long k = guess >= static_cast<double>(n) ? n - 1 : static_cast<long>(guess);
    if (k < 0) k = 0;
    if (k > n - 1) k = n - 1;
    while (k > 0 && x < edges[k]) --k;
    while (k < n - 1 && x >= edges[k + 1]) ++k;
    ++counts[k];
  }
}

py::array_t<int64_t> bin_counts(py::array_t<double, py::array::c_style | py::array::forcecast> values, double start,
                                double end, double width, long number_of_bins) {
  if (number_of_bins < 1) tbm::raise_value_error("number_of_bins must be at least 1");
  if (!(width > 0) || !std::isfinite(width)) tbm::raise_value_error("width must be a positive finite number");
  if (!std::isfinite(start) || std::isnan(end)) tbm::raise_value_error("start and end must be numbers");
  const size_t size = static_cast<size_t>(values.size());
  const double* data = values.data();
  std::vector<double> edges(static_cast<size_t>(number_of_bins) + 1);
  for (long i = 0; i <= number_of_bins; ++i) edges[i] = edge_at(start, i, width);
  const double lo = start;
  const double hi = std::min(end, edges.back());
  std::vector<int64_t> total(static_cast<size_t>(number_of_bins), 0);
  // The GIL is given back outside any destructor: a daemon thread that finds the interpreter
  // finalizing is ended by unwinding, which must not pass a noexcept frame.
  PyThreadState* released = PyEval_SaveThread();
  try {
    constexpr size_t kPerThread = size_t(1) << 20;
    unsigned hw = tbm::usable_cores();
    size_t threads = std::min<size_t>({static_cast<size_t>(hw), size_t(8), std::max<size_t>(1, size / kPerThread)});
    if (threads <= 1) {
      count_block(data, size, edges, lo, hi, start, width, total);
    } else {
      std::vector<std::vector<int64_t>> partial(threads, std::vector<int64_t>(total.size(), 0));
      std::vector<std::thread> workers;
      const size_t chunk = (size + threads - 1) / threads;
      auto block = [&](size_t t) {
        const size_t begin = std::min(size, t * chunk);
        const size_t len = std::min(size, begin + chunk) - begin;
        count_block(data + begin, len, edges, lo, hi, start, width, partial[t]);
      };
      size_t started = 0;
      try {
        for (; started < threads; ++started) workers.emplace_back(block, started);
      } catch (const std::system_error&) {
        // no more threads to be had: the remaining blocks are counted here
      }
      for (size_t t = started; t < threads; ++t) block(t);
      for (auto& w : workers) w.join();
      for (const auto& p : partial) {
        for (size_t k = 0; k < total.size(); ++k) total[k] += p[k];
      }
    }
  } catch (const std::exception& e) {
    PyEval_RestoreThread(released);
    tbm::raise(PyExc_RuntimeError, std::string("counting the bins failed: ") + e.what());
  }
  PyEval_RestoreThread(released);
  py::array_t<int64_t> out(static_cast<py::ssize_t>(total.size()));
  std::copy(total.begin(), total.end(), out.mutable_data());
  return out;
}

// ---- literals of the generated code ----------------------------------------------------------

// A double-quoted literal of the text: each character as the interpreter's own literal writes
// it (control characters, backslashes and quotes escaped), with double quotes.
std::string double_quoted(const std::string& text) {
  py::str s(text);
  std::string out = "\"";
  for (auto ch : s) {
    std::string c = tbm::to_str(ch);
    if (c == "\"") {
      out += "\\\"";
      continue;
    }
    std::string literal = tbm::string_to_code(ch);
    out += literal.substr(1, literal.size() - 2);
  }
  return out + "\"";
}

std::string column_literal(py::handle column) {
  if (PyUnicode_Check(column.ptr())) return double_quoted(tbm::to_str(column));
  return tbm::string_to_code(column);
}

std::string s(py::handle value) { return tbm::to_str(value); }

// ---- the event wrapper ------------------------------------------------------------------------

// Events that the view's own figure writes cause (plotly calls the range observer on the thread
// that changes the range) are no user events.
bool own_figure_write(py::handle self) {
  if (!py::hasattr(self, "_figure_writers")) return false;
  py::object ident = tbm::import_attr("threading", "get_ident")();
  return self.attr("_figure_writers").attr("__contains__")(ident).cast<bool>();
}

py::object triggers_rendering(py::object original_function) {
  py::options options;  // the wrapper carries no documentation string
  options.disable_function_signatures();
  py::object wrapper = py::cpp_function(
      [original_function](py::object self, py::args args, py::kwargs kwargs) {
        py::dict state = state_of(self);
        if (tbm::truthy(state["rendering"]) || own_figure_write(self)) return py::none();
        state["rendering_id"] = py::reinterpret_borrow<py::object>(state["rendering_id"]) + py::int_(1);
        py::object rendering_id = state["rendering_id"];
        original_function(self, *args, **kwargs);
        self.attr("_update_code_export")();
        self.attr("_update_gui")(rendering_id);
        return py::none();
      },
      py::name("new_function"), py::is_method(py::none()));
  return wrapper;
}

// ---- state and arithmetic -----------------------------------------------------------------------

py::object get_max_bin_width(py::object self, py::object range_size) {
  (void)self;
  py::object power = ceil_(math("log10")(range_size));
  py::object scale = pow10_checked(power - py::int_(1));
  py::object onesy = py::int_(1) * scale;
  py::object fivesy = py::float_(0.5) * scale;
  py::object two_point_fivesy = py::float_(0.25) * scale;
  for (py::object candidate : {onesy, fivesy, two_point_fivesy}) {
    if (range_size / candidate >= py::int_(5)) return candidate;
  }
  return onesy / py::int_(10);
}

py::object get_min_bin_width(py::object self, py::object range_size) {
  return self.attr("_get_max_bin_width")(range_size) / py::int_(10);
}

py::object round_relatively(py::object self, py::object target, py::object relative, py::object precision) {
  (void)self;
  if (relative.is_none()) relative = target;
  py::object magnitude = relative.equal(py::int_(0)) ? py::object(py::int_(0)) : ceil_(math("log10")(abs_(relative)));
  py::object rounding = precision - magnitude;
  return tbm::builtin("round")(target, rounding);
}

// A width too small for any number of bins over the limits gives infinity, which every limit refuses.
py::object calculate_new_number_of_bins(py::object self, py::object new_bin_width) {
  py::dict state = state_of(self);
  Span span = span_of(state["limit_min"], state["limit_max"]);
  py::object bins;
  {
    tbm::QuietFloatErrors quiet;
    bins = span.halved ? span.size / (new_bin_width / py::int_(2)) : span.size / new_bin_width;
  }
  if (!is_finite_number(bins)) return bins;
  return max_(ceil_(bins), py::int_(1));
}

void update_zoom_stack(py::object self) {
  py::dict state = state_of(self);
  py::list zoom_history = state["zoom_history"];
  py::object new_min = state["limit_min"];
  py::object new_max = state["limit_max"];
  py::list top;
  top.append(new_min);
  top.append(new_max);
  if (py::len(zoom_history) > 0 && py::object(zoom_history[py::len(zoom_history) - 1]).equal(top)) return;
  zoom_history.append(top);
  if (py::len(zoom_history) >= 2) state["undo_zoom_disabled"] = false;
}

void calculate_and_set_new_derived_state(py::object self) {
  py::dict state = state_of(self);
  py::object old_number_of_bins = state["number_of_bins"];
  Span span = span_of(state["limit_min"], state["limit_max"]);
  py::object range_ = span.size;
  // widths derived from the halved distance are doubled as floats, as the limits are
  auto whole = [&span](py::object width) {
    return span.halved ? py::object(py::float_(width) * py::int_(2)) : width;
  };
  py::object step_size = self.attr("_get_min_bin_width")(range_);
  py::object bin_width_rough = range_ / old_number_of_bins;
  py::object bin_width_rounded = max_(ceil_(bin_width_rough / step_size), py::int_(1)) * step_size;
  py::object new_bin_width = whole(self.attr("round_relatively")(bin_width_rounded));
  self.attr("_update_zoom_stack")();
  state["bin_width_value"] = new_bin_width;
  state["bin_width_min"] = whole(self.attr("_get_min_bin_width")(range_));
  state["bin_width_max"] = whole(self.attr("_get_max_bin_width")(range_));
  state["bin_width_step"] = whole(step_size);
  state["number_of_bins"] = self.attr("_calculate_new_number_of_bins")(new_bin_width);
}

// The series without missing and infinite values, and the number of infinite values left out.
std::pair<py::object, long> finite_series(py::object df, py::object column) {
  py::object series = df.attr("__getitem__")(column).attr("dropna")();
  py::object infinite = tbm::infinite_mask(series);
  long count = static_cast<long>(tbm::infinite_count(infinite));
  if (count > 0) series = series.attr("__getitem__")(infinite.attr("__invert__")());
  return {series, count};
}

// The data's lowest and highest value as the Min and Max boxes start with them: with as many
// decimals as the range of the values needs (kShownDigits digits of its magnitude), rounded
// outwards so that every value stays inside, as the zoom's limits and the bin width are rounded.
constexpr long kShownDigits = 4;

// A limit whose rounding passes the largest float keeps its own value.
std::pair<py::object, py::object> shown_limits(py::object low, py::object high) {
  Span span = span_of(low, high);
  if (!gt(span.size, py::int_(0))) return {low, high};
  py::object log10 = math("log10");
  py::object magnitude = log10(span.size);
  if (span.halved) magnitude = magnitude + log10(py::int_(2));
  py::object digits = py::int_(kShownDigits) - ceil_(magnitude);
  py::object step = checked(PyNumber_Power(py::float_(10.0).ptr(), (-digits).ptr(), Py_None));
  py::object round = tbm::builtin("round");
  tbm::QuietFloatErrors quiet;
  auto outwards = [&](py::object value, bool lower) {
    try {
      py::object shown = round(value, digits);
      if (lower && gt(shown, value)) shown = round(shown - step, digits);
      if (!lower && lt(shown, value)) shown = round(shown + step, digits);
      return is_finite_number(shown) ? shown : value;
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_OverflowError)) throw;
      return value;
    }
  };
  return {outwards(low, true), outwards(high, false)};
}

void init_embeddable(py::object self, py::object df, py::object column, py::kwargs) {
  self.attr("df") = df;
  self.attr("column") = column;
  auto [series, infinite] = finite_series(df, column);
  self.attr("_infinite_values") = py::int_(infinite);
  if (py::len(series) == 0) {
    self.attr("set_content")(
        tbm::import_attr("tabloom.helper", "notification")("There are no finite values to plot.", py::arg("type") = "info"));
    return;
  }
  py::object default_min = series.attr("min")();
  py::object default_max = series.attr("max")();
  if (default_max.equal(default_min)) default_max = default_min + py::int_(1);
  std::tie(default_min, default_max) = shown_limits(default_min, default_max);
  std::string backend = "plotly";
  Span span = span_of(default_min, default_max);
  if (static_cast<long>(py::len(series)) > kStaticImageRows || span.halved ||
      gt(span.size, py::int_(kStaticImageRange))) {
    backend = "seaborn";
  }
  py::list first;
  first.append(default_min);
  first.append(default_max);
  py::list zoom_history;
  zoom_history.append(first);
  py::dict state;
  state["series"] = series;
  state["plotting_backend"] = backend;
  state["rendering_id"] = 0;
  state["undo_zoom_disabled"] = true;
  state["zoom_history"] = zoom_history;
  state["limit_min"] = default_min;
  state["limit_max"] = default_max;
  state["bin_width_value"] = 1;
  state["bin_width_min"] = 0;
  state["bin_width_max"] = 10;
  state["bin_width_step"] = 1;
  state["number_of_bins"] = 20;
  state["code_export"] = "";
  state["rendering"] = true;
  self.attr("_state") = state;
  self.attr("_calculate_and_set_new_derived_state")();
  self.attr("_update_code_export")();
  self.attr("_init_gui")();
}

// ---- handlers ------------------------------------------------------------------------------------

void change_limits(py::object self, py::object change) {
  (void)change;
  py::object low = self.attr("min_value_input").attr("value");
  py::object high = self.attr("max_value_input").attr("value");
  if (!is_finite_number(low) || !is_finite_number(high) || !lt(low, high)) return;
  py::dict state = state_of(self);
  // the browser's figure cannot scale an axis longer than the largest float
  if (s(state["plotting_backend"]) == "plotly" && span_of(low, high).halved) return;
  state["limit_min"] = self.attr("min_value_input").attr("value");
  state["limit_max"] = self.attr("max_value_input").attr("value");
  self.attr("_calculate_and_set_new_derived_state")();
}

void change_bin_width(py::object self, py::object change) {
  py::object new_bin_width = change["new"];
  if (!is_finite_number(new_bin_width) || !gt(new_bin_width, py::int_(0))) return;
  py::object number_of_bins = self.attr("_calculate_new_number_of_bins")(new_bin_width);
  if (gt(number_of_bins, py::int_(kMaxBins))) return;
  py::dict state = state_of(self);
  state["bin_width_value"] = new_bin_width;
  state["number_of_bins"] = number_of_bins;
}

void zoom_histogram(py::object self, py::object xaxis, py::object xrange) {
  (void)xaxis;
  if (xrange.is_none() || py::len(xrange) < 2) return;
  py::object left = xrange[py::int_(0)];
  py::object right = xrange[py::int_(1)];
  if (!is_finite_number(left) || !is_finite_number(right)) return;
  py::object range_ = abs_(right - left);
  if (!is_finite_number(range_) || !gt(range_, py::int_(0))) return;
  py::object new_min = self.attr("round_relatively")(left, range_);
  py::object new_max = self.attr("round_relatively")(right, range_);
  if (!lt(new_min, new_max)) return;
  py::dict state = state_of(self);
  state["limit_min"] = new_min;
  state["limit_max"] = new_max;
  self.attr("_calculate_and_set_new_derived_state")();
}

void undo_zoom(py::object self, py::object button) {
  (void)button;
  py::dict state = state_of(self);
  py::list zoom_history = state["zoom_history"];
  if (py::len(zoom_history) < 2) return;
  zoom_history.attr("pop")();
  py::object last_range = zoom_history[py::len(zoom_history) - 1];
  state["limit_min"] = last_range[py::int_(0)];
  state["limit_max"] = last_range[py::int_(1)];
  if (py::len(zoom_history) <= 1) state["undo_zoom_disabled"] = true;
  self.attr("_calculate_and_set_new_derived_state")();
}

void reset_zoom(py::object self, py::object button) {
  (void)button;
  py::dict state = state_of(self);
  py::list zoom_history = state["zoom_history"];
  py::object first_range = zoom_history[0];
  state["limit_min"] = first_range[py::int_(0)];
  state["limit_max"] = first_range[py::int_(1)];
  zoom_history.attr("clear")();
  zoom_history.append(first_range);
  state["undo_zoom_disabled"] = true;
  self.attr("_calculate_and_set_new_derived_state")();
}

// ---- widgets ---------------------------------------------------------------------------------

py::object widget(const char* name) { return tbm::ipywidget(name); }

void add_classes(py::object w, std::initializer_list<const char*> classes) {
  for (const char* c : classes) w.attr("add_class")(c);
}

// Clears the rendering flag however the body ends.
template <typename F>
void with_rendering_flag(py::dict state, F&& body) {
  state["rendering"] = true;
  try {
    body();
  } catch (...) {
    state["rendering"] = false;
    throw;
  }
  state["rendering"] = false;
}

void init_gui(py::object self) {
  py::dict state = state_of(self);
  with_rendering_flag(state, [&] {
    py::object float_text = widget("FloatText");
    self.attr("min_value_input") = float_text(py::arg("value") = state["limit_min"], py::arg("description") = "Min:");
    self.attr("min_value_input").attr("observe")(self.attr("_change_limits"), py::arg("names") = "value");
    add_classes(self.attr("min_value_input"), {"tabloom-input", "tabloom-float-text", "tabloom-input-whole-number"});
    self.attr("max_value_input") = float_text(py::arg("value") = state["limit_max"], py::arg("description") = "Max:");
    self.attr("max_value_input").attr("observe")(self.attr("_change_limits"), py::arg("names") = "value");
    add_classes(self.attr("max_value_input"), {"tabloom-input", "tabloom-float-text", "tabloom-input-whole-number"});
    self.attr("bin_width_input") =
        float_text(py::arg("value") = state["bin_width_value"], py::arg("description") = "Bin width:");
    self.attr("bin_width_input").attr("observe")(self.attr("_change_bin_width"), py::arg("names") = "value");
    add_classes(self.attr("bin_width_input"), {"tabloom-input", "tabloom-float-text", "tabloom-input-whole-number"});
    self.attr("bin_width_slider") = widget("FloatSlider")(
        py::arg("description") = "Bin width:", py::arg("continuous_update") = false,
        py::arg("orientation") = "horizontal", py::arg("readout") = false, py::arg("value") = state["bin_width_value"],
        py::arg("min") = state["bin_width_min"], py::arg("max") = state["bin_width_max"],
        py::arg("step") = state["bin_width_step"]);
    self.attr("bin_width_slider").attr("observe")(self.attr("_change_bin_width"), py::arg("names") = "value");
    add_classes(self.attr("bin_width_slider"), {"tabloom-input-md", "tabloom-hide-label"});

    self.attr("copy_code_button") = tbm::import_attr("tabloom.widgets", "ClipboardTrigger")();
    self.attr("loader_outlet") = widget("VBox")();
    self.attr("_init_fig_widget")();

    py::object button = tbm::import_attr("tabloom.widgets", "Button");
    self.attr("undo_zoom_button") = button(py::arg("description") = "Undo zoom",
                                           py::arg("disabled") = state["undo_zoom_disabled"],
                                           py::arg("on_click") = self.attr("_undo_zoom"));
    self.attr("reset_zoom_button") =
        button(py::arg("description") = "Reset zoom", py::arg("on_click") = self.attr("_reset_zoom"));
    py::list top;
    top.append(self.attr("copy_code_button"));
    top.append(self.attr("undo_zoom_button"));
    top.append(self.attr("reset_zoom_button"));
    self.attr("top_buttons") =
        widget("HBox")(top, py::arg("layout") = widget("Layout")(py::arg("margin") = "0 0 0 42px"));
    // a narrow box moves a button to the next line instead of cutting its caption
    self.attr("top_buttons").attr("add_class")("tabloom-button-row");
    self.attr("limit_box") =
        widget("VBox")(py::make_tuple(self.attr("min_value_input"), self.attr("max_value_input")));
    self.attr("bin_width_box") =
        widget("VBox")(py::make_tuple(self.attr("bin_width_input"), self.attr("bin_width_slider")));

    py::list content;
    content.append(widget("HTML")(py::arg("value") = "<h4>Histogram</h4>"));
    long infinite = py::hasattr(self, "_infinite_values") ? self.attr("_infinite_values").cast<long>() : 0;
    if (infinite > 0) {
      content.append(tbm::import_attr("tabloom.helper", "notification")(
          infinite == 1 ? std::string("1 infinite value is not shown.")
                        : std::to_string(infinite) + " infinite values are not shown.",
          py::arg("type") = "info"));
    }
    content.append(self.attr("top_buttons"));
    content.append(self.attr("loader_outlet"));
    content.append(self.attr("fig_widget"));
    py::object fields = widget("HBox")(py::make_tuple(self.attr("limit_box"), self.attr("bin_width_box")));
    // the bin width goes under the limits where the box has no room for both at their width
    fields.attr("add_class")("tabloom-wrapping-row");
    content.append(fields);
    self.attr("set_content")(*content);
    self.attr("copy_code_button").attr("copy_string") = state["code_export"];
  });
}

// The range observer of the figure: the figure library keeps figures alive after they are
// closed, so it reaches the view through a weak reference.
void zoom_through(py::object view_ref, py::object xaxis, py::object xrange) {
  py::object view = view_ref();
  if (view.is_none()) return;
  view.attr("_zoom_histogram")(xaxis, xrange);
}

void init_fig_widget(py::object self) {
  py::dict state = state_of(self);
  if (s(state["plotting_backend"]) == "seaborn") {
    self.attr("fig_widget") = widget("Output")();
    // the image shrinks to its box, whatever width its axis labels gave it
    self.attr("fig_widget").attr("add_class")("tabloom-static-histogram");
    self.attr("_update_figure_widget")(0);
    return;
  }
  py::object width = state["bin_width_value"];
  py::dict xbins;
  xbins["start"] = py::reinterpret_borrow<py::object>(state["limit_min"]) - width;
  xbins["end"] = py::reinterpret_borrow<py::object>(state["limit_max"]) + width;
  xbins["size"] = width;
  py::object figure = tbm::summary_histogram(tbm::figure_widget(), state["series"], xbins);
  self.attr("fig_widget") = figure;
  figure.attr("layout").attr("xaxis").attr("on_change")(tbm::partial(own("_zoom_through"), tbm::weakref(self)),
                                                         "range");
  self.attr("histogram_trace") = figure.attr("data")[py::int_(0)];
}

void update_gui(py::object self, py::object rendering_id) {
  py::dict state = state_of(self);
  if (tbm::truthy(state["rendering"])) return;
  with_rendering_flag(state, [&] {
    self.attr("min_value_input").attr("value") = state["limit_min"];
    self.attr("max_value_input").attr("value") = state["limit_max"];
    self.attr("bin_width_input").attr("value") = state["bin_width_value"];
    py::object slider = self.attr("bin_width_slider");
    slider.attr("step") = state["bin_width_step"];
    if (gt(state["bin_width_min"], slider.attr("max"))) {
      slider.attr("max") = state["bin_width_max"];
      slider.attr("min") = state["bin_width_min"];
    } else {
      slider.attr("min") = state["bin_width_min"];
      slider.attr("max") = state["bin_width_max"];
    }
    slider.attr("value") = state["bin_width_value"];
    self.attr("undo_zoom_button").attr("disabled") = state["undo_zoom_disabled"];
    if (ne(state["rendering_id"], rendering_id)) return;
    if (async_calls_off()) {
      self.attr("_update_figure_widget")(rendering_id);
    } else {
      tbm::import_attr("tabloom.helper", "execute_asynchronously")(self.attr("_update_figure_widget"), rendering_id);
    }
  });
}

bool superseded(py::dict state, py::handle rendering_id) { return ne(state["rendering_id"], rendering_id); }

void update_figure_widget(py::object self, py::object rendering_id) {
  py::dict state = state_of(self);
  if (s(state["plotting_backend"]) == "seaborn") {
    self.attr("_create_seaborn_svg")(rendering_id);
  } else {
    if (superseded(state, rendering_id)) return;
    if (!py::hasattr(self, "_figure_writers")) self.attr("_figure_writers") = tbm::builtin("set")();
    py::object writers = self.attr("_figure_writers");
    py::object ident = tbm::import_attr("threading", "get_ident")();
    writers.attr("add")(ident);
    try {
      py::object figure = self.attr("fig_widget");
      py::object batch = figure.attr("batch_update")();
      batch.attr("__enter__")();
      try {
        py::list range;
        range.append(state["limit_min"]);
        range.append(state["limit_max"]);
        figure.attr("layout").attr("xaxis").attr("range") = range;
        py::dict xbins;
        xbins["start"] = state["limit_min"];
        xbins["end"] = state["limit_max"];
        xbins["size"] = state["bin_width_value"];
        self.attr("histogram_trace").attr("xbins") = xbins;
      } catch (py::error_already_set& e) {
        batch.attr("__exit__")(py::type::of(e.value()), e.value(), e.trace());
        throw;
      }
      batch.attr("__exit__")(py::none(), py::none(), py::none());
    } catch (...) {
      writers.attr("discard")(ident);
      throw;
    }
    writers.attr("discard")(ident);
  }
  if (superseded(state, rendering_id)) return;
  self.attr("copy_code_button").attr("copy_string") = state["code_export"];
}

// ---- static image and code export -------------------------------------------------------------

// matplotlib's axes overflow on their way to the page when the axis spans more than about 1e305
// (and no float holds a span past 1.8e308): the static image of n bins of the width whose
// edges span more than this is drawn in units of a power of ten, which its ticks multiply
// back. None for an axis drawn as it is.
constexpr double kLongestDrawnAxis = 1e303;

py::object drawn_unit(py::handle width, long n) {
  // the edges span n widths, which no float may hold
  const double magnitude = std::log10(static_cast<double>(n)) + std::log10(width.cast<double>());
  if (!(magnitude > std::log10(kLongestDrawnAxis)) || !std::isfinite(magnitude)) return py::none();
  py::object power = pow10_checked(py::int_(static_cast<long>(std::floor(magnitude)) - 1));
  return py::float_(power);
}

// The edges start + i*width (i = 0 .. n) as the image draws them: in units of `unit` (None: as
// they are). The exported code writes the same sums.
py::list drawn_edges(py::object start, py::object width, long n, py::object unit) {
  py::list edges;
  for (long i = 0; i <= n; ++i) {
    if (unit.is_none()) {
      edges.append(start + py::int_(i) * width);
    } else {
      edges.append(start / unit + py::int_(i) * (width / unit));
    }
  }
  return edges;
}

// A tick of an axis drawn in units of `unit`: the value it stands for.
py::str tick_in_units(py::object unit, double value, py::object position) {
  (void)position;
  return py::str("{:g}").format(py::float_(value) * unit);
}

// The static image of a histogram (SVG text): the bars of `counts` over the bins `edges` (in
// units of `unit` when it is not None), drawn with matplotlib as seaborn's histplot(x=left_edges,
// weights=counts, bins=edges, kde=False) draws them (the code export's call): the same numbers
// through the same steps, so the image is the one seaborn makes, without seaborn's import, which
// brings scipy's statistics along (most of a second before the first image of a process).
std::string histogram_svg(py::object left_edges, py::object counts, py::object edges, const std::string& xlabel,
                          py::object unit = py::none()) {
  py::module_ np = tbm::import_module("numpy");
  py::object rc = tbm::import_attr("matplotlib", "rcParams");
  py::object figure = tbm::import_attr("matplotlib.figure", "Figure")(py::arg("figsize") = py::make_tuple(5.12, 3.84));
  py::object ax = figure.attr("subplots")();
  py::object float64 = np.attr("float64");
  // seaborn's count: numpy's histogram of the left edges weighted by the counts, its bars
  // placed from the bins' centres and widths, and back
  py::tuple counted = np.attr("histogram")(np.attr("asarray")(left_edges, float64),
                                           py::arg("bins") = np.attr("asarray")(edges, float64),
                                           py::arg("weights") = np.attr("asarray")(counts));
  py::object heights = counted[0], bin_edges = counted[1];
  py::object width = np.attr("diff")(bin_edges);
  py::object below = bin_edges[tbm::builtin("slice")(py::none(), -1)];
  py::object centre = below + width / py::int_(2);
  py::object lefts = centre - width / py::int_(2);
  py::object widths = (lefts + width) - lefts;
  // filled bars of the axes' first colour at seaborn's opacity, edged as patches are
  py::object first_colour = rc["axes.prop_cycle"].attr("by_key")()["color"][py::int_(0)];
  py::object bars = ax.attr("bar")(lefts, heights, widths, np.attr("asarray")(0), py::arg("align") = "edge",
                                   py::arg("color") = "none",
                                   py::arg("facecolor") = tbm::import_attr("matplotlib.colors", "to_rgba")(first_colour, 0.75),
                                   py::arg("edgecolor") = rc["patch.edgecolor"]);
  py::object inf = np.attr("inf");
  for (auto bar : bars) {
    py::object sticky = bar.attr("sticky_edges");
    sticky.attr("x").attr("__setitem__")(tbm::builtin("slice")(py::none()), py::list());
    sticky.attr("y").attr("__setitem__")(tbm::builtin("slice")(py::none()), py::make_tuple(0, inf));
  }
  // the edge lines: a tenth of the narrowest bar's width in points, at most the patches' width
  py::object thinnest = np.attr("argmin")(widths);
  py::object left = lefts[thinnest];
  py::object narrowest = widths[thinnest];
  ax.attr("autoscale_view")();
  py::object transform = ax.attr("transData").attr("transform");
  py::list from, to;
  from.append(left + narrowest);
  from.append(left + narrowest);
  to.append(left);
  to.append(left);
  py::object points = (py::float_(72.0) / figure.attr("dpi")) * np.attr("abs")(transform(from) - transform(to));
  py::object along_x = points[py::int_(0)];
  py::object line_width = tbm::builtin("min")(py::float_(0.1) * along_x, inf);
  for (auto bar : bars) bar.attr("set_linewidth")(tbm::builtin("min")(line_width, bar.attr("get_linewidth")()));
  if (!unit.is_none()) {
    py::object tick = py::cpp_function(&tick_in_units, py::name("tick_in_units"), py::arg("unit"), py::arg("value"),
                                       py::arg("position"));
    ax.attr("xaxis").attr("set_major_formatter")(tbm::partial(tick, unit));
  }
  ax.attr("set_xlabel")(xlabel);
  ax.attr("set_ylabel")("Count");
  figure.attr("tight_layout")();
  py::object imgdata = tbm::import_attr("io", "BytesIO")();
  figure.attr("savefig")(imgdata, py::arg("format") = "svg");
  return imgdata.attr("getvalue")().attr("decode")("utf-8").cast<std::string>();
}

// The first static image of a process pays for matplotlib's imports and for its first drawing
// and text layout (more than the image itself): one small image drawn and dropped while the
// kernel is idle takes that out of the first large column's summary.
void warm_static_images() {
  py::list left, counts, edges;
  for (int i = 0; i < 2; ++i) {
    left.append(py::float_(static_cast<double>(i)));
    counts.append(py::int_(i + 1));
    edges.append(py::float_(static_cast<double>(i)));
  }
  edges.append(py::float_(2.0));
  (void)histogram_svg(left, counts, edges, "x");
}

void create_seaborn_svg(py::object self, py::object rendering_id) {
  py::dict state = state_of(self);
  if (superseded(state, rendering_id)) return;
  py::object start = state["limit_min"];
  py::object end = state["limit_max"];
  py::object nbins = int_(state["number_of_bins"]);
  py::object width = state["bin_width_value"];

  py::list loading;
  loading.append(widget("HTML")(py::arg("value") = s(own("css_spinner")()) + " Loading ..."));
  self.attr("loader_outlet").attr("children") = loading;

  py::object values = py::reinterpret_borrow<py::object>(state["series"]).attr("to_numpy")(py::arg("dtype") = "float64");
  py::object counts = own("bin_counts")(values, start, end, width, nbins);
  if (superseded(state, rendering_id)) return;

  long n = nbins.cast<long>();
  py::object unit = drawn_unit(width, n);
  py::list edges = drawn_edges(start, width, n, unit);
  py::object left_edges = edges[py::slice(0, n, 1)];
  std::string svg_string = histogram_svg(left_edges, counts, edges, s(self.attr("column")), unit);
  if (superseded(state, rendering_id)) return;

  // The image replaces the output's content through its `outputs` trait alone. Output's
  // clear_output() would enter the widget's capture context from this background thread, which
  // takes the parent of whatever cell the kernel runs meanwhile: that cell's output then lands
  // in the figure instead of its own cell (and the front end syncs it back over the image).
  py::object output = self.attr("fig_widget");
  py::dict data;
  data["image/svg+xml"] = svg_string;
  py::dict record;
  record["output_type"] = "display_data";
  record["data"] = data;
  output.attr("outputs") = py::make_tuple(record);
  self.attr("loader_outlet").attr("children") = py::list();
}

// The frame's variable name and the import line: from the frame keeper; a view without one
// (a notebook call) writes `df` and always imports.
std::pair<std::string, std::string> frame_name_and_import(py::object self, const char* module,
                                                          const std::string& import_line) {
  py::object keeper = py::hasattr(self, "frame_keeper") ? self.attr("frame_keeper") : py::object(py::none());
  if (keeper.is_none()) return {"df", import_line + "\n"};
  std::string name = s(keeper.attr("get_current_df_name")());
  bool imported = tbm::truthy(keeper.attr("user_imported")(tbm::import_module(module)));
  return {name, imported ? "" : import_line + "\n"};
}

void update_code_export(py::object self) {
  py::dict state = state_of(self);
  std::string col = column_literal(self.attr("column"));
  py::object start = state["limit_min"];
  py::object end = state["limit_max"];
  py::object width = state["bin_width_value"];
  std::string code;
  if (s(state["plotting_backend"]) == "seaborn") {
    auto [df_name, import_] = frame_name_and_import(self, "seaborn", "import seaborn as sns");
    py::object series = state["series"];
    py::object nbins = int_(state["number_of_bins"]);
    std::string filter_;
    if (ne(series.attr("min")(), start) || ne(series.attr("max")(), end)) {
      filter_ = ".loc[(" + df_name + "[" + col + "] >= " + s(start) + ") & (" + df_name + "[" + col + "] <= " +
                s(end) + ")]";
    }
    py::object unit = drawn_unit(width, nbins.cast<long>());
    if (!unit.is_none()) {
      // the image's own units: the same picture
      std::string u = s(unit);
      code = import_ + "# matplotlib draws no axis this long: the values in units of " + u + "\n" +
             "ax = sns.histplot(" + df_name + filter_ + "[" + col + "] / " + u + ",\n" + "                  bins=[" +
             s(start) + " / " + u + " + i*(" + s(width) + " / " + u + ") for i in range(" + s(nbins + py::int_(1)) +
             ")], kde=False)\n" + "ax.xaxis.set_major_formatter(lambda value, position: f\"{float(value) * " + u +
             ":g}\")";
    } else {
      code = import_ + "sns.histplot(" + df_name + filter_ + "[" + col + "],\n" + "             bins=[" + s(start) +
             " + i*" + s(width) + " for i in range(" + s(nbins + py::int_(1)) + ")], kde=False)";
    }
  } else {
    auto [df_name, import_] = frame_name_and_import(self, "plotly.graph_objs", "import plotly.graph_objs as go");
    std::string title = double_quoted("Histogram of " + s(self.attr("column")));
    code = import_ + "go.Figure(\n" + "    data=[go.Histogram(x=" + df_name + "[" + col + "], xbins={\"start\": " +
           s(start) + ", \"end\": " + s(end) + ", \"size\": " + s(width) + "})],\n" +
           "    layout=go.Layout(title=" + title + ", yaxis={\"title\": \"Count\"}, bargap=0.05),\n" + "    )";
  }
  state["code_export"] = code;
}

py::object module_getattr(const std::string& name) {
  py::module_ m = tbm::import_module("tabloom.datascope.bin_explorer");
  const char* module = name == "sns" ? "seaborn" : name == "plt" ? "matplotlib.pyplot" : nullptr;
  if (!module) {
    tbm::raise(PyExc_AttributeError, "module 'tabloom.datascope.bin_explorer' has no attribute '" + name + "'");
  }
  py::object value = tbm::import_module(module);
  m.attr(name.c_str()) = value;
  return value;
}

}  // namespace

PYBIND11_MODULE(bin_explorer, m) {
  m.doc() = "The interactive histogram of one numeric column.";
  m.attr("ceil") = math("ceil");
  m.attr("log") = math("log");
  m.attr("widgets") = tbm::import_module("ipywidgets");
  m.attr("go") = tbm::import_module("plotly.graph_objs");
  // seaborn (with scipy) and matplotlib take long to import and only the code export names
  // them: `sns` and `plt` are bound when first read
  m.def("__getattr__", &module_getattr, py::arg("name"));
  m.attr("AsyncEmbeddable") = tbm::import_attr("tabloom.datascope.base", "AsyncEmbeddable");
  m.attr("css_spinner") = tbm::import_attr("tabloom.datascope.base", "css_spinner");
  m.attr("ClipboardTrigger") = tbm::import_attr("tabloom.widgets", "ClipboardTrigger");
  m.attr("Button") = tbm::import_attr("tabloom.widgets", "Button");

  m.def("triggers_rendering", &triggers_rendering, py::arg("original_function"),
        "Makes sure that only the latest state change is rendered and that the state cannot be changed\n"
        "while the graph is being rendered.\n\n"
        ":param original_function: the function changing state");
  m.def("bin_counts", &bin_counts, py::arg("values"), py::arg("start"), py::arg("end"), py::arg("width"),
        py::arg("number_of_bins"),
        "Counts of the values between start and end (both included) in the bins of the edges\n"
        "start + i*width, i = 0 .. number_of_bins, as numpy.histogram counts them over those edges.");
  m.def("_warm_static_images", &warm_static_images,
        "Draws one small static histogram and drops it: the imports and first drawing of the static images.");
  m.def("_zoom_through", &zoom_through, py::arg("view_ref"), py::arg("xaxis"), py::arg("xrange"));

  py::object wrap = m.attr("triggers_rendering");
  tbm::PyClass cls("BinExplorer", {m.attr("AsyncEmbeddable")});
  cls.def("_get_max_bin_width", &get_max_bin_width, py::arg("range_size"),
          "Computes a bin width which results in 5 to 12 bins.\n\n"
          "The width is 1, 2.5 or 5 scaled to the magnitude of range_size.")
      .def("_get_min_bin_width", &get_min_bin_width, py::arg("range_size"))
      .def("round_relatively", &round_relatively, py::arg("target"), py::arg("relative") = py::none(),
           py::arg("precision") = 2,
           "Rounds the target to precision digits based on the magnitude of the relative.\n\n"
           "Examples: target 0.123 with relative 1 gives 0.12; with relative 10 it gives 0.1.");
  cls.def("_change_limits", &change_limits, py::arg("change"))
      .def("_change_bin_width", &change_bin_width, py::arg("change"))
      .def("_zoom_histogram", &zoom_histogram, py::arg("xaxis"), py::arg("xrange"))
      .def("_undo_zoom", &undo_zoom, py::arg("button"))
      .def("_reset_zoom", &reset_zoom, py::arg("button"))
      .def("_init_gui", &init_gui)
      .def("_init_fig_widget", &init_fig_widget)
      .def("_update_code_export", &update_code_export)
      .def("_create_seaborn_svg", &create_seaborn_svg, py::arg("rendering_id"))
      .def("_update_figure_widget", &update_figure_widget, py::arg("rendering_id"))
      .def("_update_gui", &update_gui, py::arg("rendering_id"))
      .def("init_embeddable", &init_embeddable, py::arg("df"), py::arg("column"))
      .def("_calculate_new_number_of_bins", &calculate_new_number_of_bins, py::arg("new_bin_width"))
      .def("_update_zoom_stack", &update_zoom_stack)
      .def("_calculate_and_set_new_derived_state", &calculate_and_set_new_derived_state);
  py::object built = cls.build(m);
  for (const char* handler : {"_change_limits", "_change_bin_width", "_zoom_histogram", "_undo_zoom", "_reset_zoom"}) {
    py::object inner = built.attr("__dict__")[handler];
    py::setattr(built, handler, wrap(inner));
  }
  (void)kMod;
}
