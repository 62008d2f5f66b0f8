// Code functions, usage log and background execution shared by every module.
#include "tbm/tbm.h"
#include "tbm/finite.h"
#include "tbm/notice_text.h"

#include <cctype>
#include <functional>
#include <unordered_map>
#include <vector>

namespace {

// the package's logger, looked up once when the module loads (getLogger takes a lock each call)
py::object logger() { return tbm::import_attr("tabloom.helper.utils", "_logger"); }

std::string replace_placeholders(const std::string& code, py::object old_df_name, py::object new_df_name) {
  return tbm::replace_code_placeholder(code, old_df_name, new_df_name);
}

py::object exec_code(const std::string& code, py::object symbols, py::object result_name,
                     bool manipulate_symbols) {
  py::dict ns;
  if (symbols.is_none()) {
    ns = py::dict();
  } else if (manipulate_symbols) {
    ns = symbols.cast<py::dict>();
  } else {
    ns = tbm::dict_copy(symbols);  // a shallow copy: the caller's namespace gains no binding
  }
  if (!ns.contains("pd")) ns["pd"] = tbm::import_module("pandas");
  if (!ns.contains("np")) ns["np"] = tbm::import_module("numpy");
  if (tbm::truthy(tbm::import_attr("tabloom.helper.utils", "DEBUG_CODE"))) {
    tbm::import_attr("IPython.display", "display")(
        tbm::import_attr("IPython.display", "Code")(code, py::arg("language") = "python"));
  }
  py::object compiled = tbm::builtin("compile")(code, "<tabloom code>", "exec");
  tbm::builtin("exec")(compiled, ns);
  if (result_name.is_none()) return py::none();
  if (!ns.contains(result_name)) {
    tbm::raise_tabloom_error("The code did not create the variable " +
                             tbm::html_escape(tbm::to_str(result_name)) + ".");
  }
  return ns[result_name];
}

py::list get_dataframe_variable_names(py::object df, py::object symbols) {
  py::list names;
  if (symbols.is_none()) return names;
  for (auto item : symbols.cast<py::dict>()) {
    if (!item.second.is(df)) continue;
    if (!PyUnicode_Check(item.first.ptr())) continue;
    std::string name = tbm::to_str(item.first);
    // IPython's output history (_, __, _5, _oh entries) is no variable of the user's
    if (name.empty() || name[0] == '_') continue;
    names.append(item.first);
  }
  return names;
}

py::object safe_cast(py::object value, py::object to_type, py::object default_value) {
  try {
    return to_type(value);
  } catch (py::error_already_set&) {
    return default_value;
  }
}

// The background jobs that run now. The interpreter's shutdown stops a daemon thread wherever
// it is, also inside a C++ job that then frees its objects without the GIL: the process
// crashed on its way out while a job ran. At exit, the running jobs get a while to end.
py::set running_jobs() { return tbm::import_attr("tabloom.helper.utils", "_running_jobs"); }

constexpr double kExitWaitSeconds = 10.0;

double monotonic() { return tbm::import_attr("time", "monotonic")().cast<double>(); }

void run_job(py::object fn, py::tuple args) {
  try {
    fn(*args);
  } catch (py::error_already_set& e) {
    py::object lines = tbm::import_attr("traceback", "format_exception")(e.value());
    logger().attr("error")("tabloom background job failed:\n%s", py::str("").attr("join")(lines));
  }
  py::object thread = tbm::import_attr("threading", "current_thread")();
  running_jobs().attr("discard")(thread);
  py::module_ m = tbm::import_module("tabloom.helper.utils");
  py::set warm_ups = m.attr("_warm_up_jobs");
  if (!warm_ups.contains(thread)) {
    m.attr("_last_activity") = monotonic();
    m.attr("_warm_up_wake").attr("set")();
  }
  warm_ups.attr("discard")(thread);
}

// Starts fn(*args) on a daemon thread, kept in `jobs` while it runs.
void start_job(py::set jobs, py::object fn, py::tuple args) {
  py::object thread = tbm::import_attr("threading", "Thread")(
      py::arg("target") = tbm::import_attr("tabloom.helper.utils", "_run_job"),
      py::arg("args") = py::make_tuple(fn, args), py::arg("daemon") = true);
  jobs.add(thread);
  thread.attr("start")();
}

void execute_asynchronously(py::object fn, py::args args) { start_job(running_jobs(), fn, py::tuple(args)); }

void wait_for_running_jobs() {
  py::object clock = tbm::import_attr("time", "monotonic");
  double deadline = clock().cast<double>() + kExitWaitSeconds;
  for (auto thread : py::list(running_jobs())) {
    double left = deadline - clock().cast<double>();
    if (left <= 0) return;
    thread.attr("join")(left);
  }
}

// plotly's figure widget takes a while to import the first time; nbformat, which plotly's
// renderers import, takes a few seconds more (its JSON-schema format package compiles a URI
// grammar) and is left deferred by that import, and so do the static images' libraries. Once an
// interface is drawn, or once the cell that imported the package has run, all of them are
// imported in the background, so that neither the first chart a user opens nor a figure shown
// later waits.
//
// The warm-up gives way to the user's work: each of its steps starts only while no cell runs
// (the gate `_no_cell_running`, cleared by the shell's pre_run_cell and set again by its
// post_run_cell) and no background job runs (a view computing what the user waits for; a job
// that runs long holds the warm-up up for some seconds at most). The interpreter runs one thread
// at a time: a step under way when the user's cell comes makes that cell wait, about as long
// as the step lasts. So the light steps that a first chart needs come first, and the long ones,
// which later views need, start only after a rest since the last cell or job
// ended (the user reads what the kernel showed), each library in a step of its own.
//
// It is no job the exit waits for: at exit the gate closes, and a warm-up that waits at it (or
// comes to it) stays there, blocked without the GIL, which the shutdown leaves alone. Only a
// step under way (an import, `_warm_up_step`) is let end first, as a job is. Nor does it wait
// with a time limit of its own (a thread that wakes during the shutdown is stopped where it
// is, inside this C++ code): it waits for the event `_warm_up_wake`, which the end of a cell or
// of a job sets, and so does a timer (`_warm_up_timer`), which the exit cancels.

// Whether a background job other than the warm-up runs.
bool job_running() {
  py::set warm_ups = tbm::import_attr("tabloom.helper.utils", "_warm_up_jobs");
  for (auto job : running_jobs()) {
    if (!warm_ups.contains(job)) return true;
  }
  return false;
}

// Sleeps until the wake event is set: by the end of a cell or a job, or after `seconds`.
void nap(py::module_ m, double seconds) {
  py::object timer = tbm::import_attr("threading", "Timer")(seconds, m.attr("_warm_up_wake").attr("set"));
  timer.attr("daemon") = true;
  m.attr("_warm_up_timer") = timer;
  timer.attr("start")();
  m.attr("_warm_up_wake").attr("wait")();
  timer.attr("cancel")();
  m.attr("_warm_up_timer") = py::none();
}

// Waits until no cell runs, no job runs (for _WARM_UP_JOB_WAIT seconds at most) and `rest`
// seconds have passed since the last cell or job ended.
void wait_for_a_rest(double rest) {
  py::module_ m = tbm::import_module("tabloom.helper.utils");
  py::object gate = m.attr("_no_cell_running");
  const double job_wait = m.attr("_WARM_UP_JOB_WAIT").cast<double>();
  double jobs_since = -1;
  for (;;) {
    gate.attr("wait")();
    // cleared before the look: an end from now on wakes the nap below
    m.attr("_warm_up_wake").attr("clear")();
    double now = monotonic();
    if (job_running()) {
      if (jobs_since < 0) jobs_since = now;
      if (now - jobs_since < job_wait) {
        nap(m, job_wait - (now - jobs_since));
        continue;
      }
    }
    double rested = now - m.attr("_last_activity").cast<double>();
    if (rested < rest) {
      nap(m, rest - rested);
      continue;
    }
    if (tbm::truthy(gate.attr("is_set")())) return;  // no cell started meanwhile
  }
}

void warm_step_after(double rest, const std::function<void()>& step) {
  py::module_ m = tbm::import_module("tabloom.helper.utils");
  wait_for_a_rest(rest);
  m.attr("_warm_up_step") = tbm::import_attr("threading", "current_thread")();
  try {
    step();
  } catch (py::error_already_set& e) {
    m.attr("_warm_up_step") = py::none();
    if (PyObject_IsInstance(e.value().ptr(), PyExc_Exception) != 1) throw;
    logger().attr("debug")("tabloom warm-up step failed: %s", e.value());
    return;
  } catch (...) {
    m.attr("_warm_up_step") = py::none();
    throw;
  }
  m.attr("_warm_up_step") = py::none();
}

void warm_step(const std::function<void()>& step) { warm_step_after(0.0, step); }

// An import of a library that may be missing (the view that needs it says so when it is used).
void import_if_there(const char* name) {
  try {
    tbm::import_module(name);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ImportError)) throw;
  }
}

void warm_static_images() { tbm::import_attr("tabloom.datascope.bin_explorer", "_warm_static_images")(); }

// What the static images of large columns import (matplotlib), one module a step; a module
// that is not installed is left to the image's own import, which says what is missing.
constexpr const char* kStaticImageModules[] = {"matplotlib", "matplotlib.figure"};

// A process's first figure widget checks plotly's default template, which imports the classes
// of every kind of trace, and the validators of its traces: a good part of the first chart's
// time. The template checked the same way and one figure of the views' kinds of traces, made
// and dropped (no widget: the page hears of nothing).
void warm_trace_kinds() {
  py::object templates = tbm::import_attr("plotly.io", "templates");
  py::object name = templates.attr("default");
  if (!name.is_none()) {
    (void)tbm::import_attr("plotly.graph_objects", "Layout")(py::arg("template") = templates[name]);
  }
  // the views hand plotly pandas columns (numbers, texts, times), which it reads through narwhals
  py::object series = tbm::import_attr("pandas", "Series");
  py::object numbers = series(py::make_tuple(0.0, 1.0));
  py::object texts = series(py::make_tuple("a", "b"));
  py::object times = tbm::import_attr("pandas", "to_datetime")(series(py::make_tuple("2000-01-01", "2000-01-02")))
                         .attr("dt")
                         .attr("tz_localize")("UTC");
  py::list traces;
  traces.append(tbm::import_attr("plotly.graph_objects", "Histogram")(py::arg("x") = numbers));
  traces.append(tbm::import_attr("plotly.graph_objects", "Bar")(py::arg("x") = texts, py::arg("y") = numbers));
  traces.append(tbm::import_attr("plotly.graph_objects", "Scatter")(py::arg("x") = times, py::arg("y") = numbers));
  py::list row;
  row.append(1);
  py::list z;
  z.append(row);
  traces.append(tbm::import_attr("plotly.graph_objects", "Heatmap")(py::arg("z") = z));
  py::dict layout;
  layout["barmode"] = "stack";
  (void)tbm::import_attr("plotly.graph_objects", "Figure")(py::arg("data") = traces, py::arg("layout") = layout)
      .attr("to_plotly_json")();
}

// The summaries' tables are pandas Stylers: the first one imports the styler and jinja2 and
// compiles the table templates. One small table rendered and dropped.
void warm_first_styled_table() {
  py::dict columns;
  columns["Count"] = py::make_tuple(1, 2);
  py::object styler = tbm::import_attr("pandas", "DataFrame")(columns).attr("style");
  styler = styler.attr("hide")(py::arg("axis") = "index");
  styler.attr("format_index")(py::arg("escape") = "html", py::arg("axis") = 1);
  styler.attr("format")(py::arg("escape") = "html");
  py::list subset;
  subset.append("Count");
  styler.attr("bar")(py::arg("subset") = subset, py::arg("color") = "#90caf9", py::arg("align") = "mid");
  (void)styler.attr("to_html")();
}

// What the first call of the interface (its new-version notice: requests and its transport
// modules) and of the exploration views imports.
constexpr const char* kFirstViewModules[] = {"tabloom.version", "tabloom.datascope.__modules__"};

// The rest, in seconds, before each long step, and before nbformat's one step, which is longer
// than any other and serves the fewest views.
double long_step_rest() { return tbm::import_attr("tabloom.helper.utils", "_WARM_UP_REST").cast<double>(); }
double nbformat_rest() { return tbm::import_attr("tabloom.helper.utils", "_WARM_UP_NBFORMAT_REST").cast<double>(); }

// First what the first views need, in short steps: the modules of the first views, plotly's
// figure widget, a first figure of the views' kinds of traces, pandas' styled tables (the
// summaries' tables; their templates compile on first use). Then, after a short rest (the
// user reading what the cell showed), the static images of large columns (matplotlib and its
// first image, which the first summary of a large column would otherwise wait for), one step
// each, so that a cell that comes meanwhile waits for one import at most. Last nbformat, which
// serves only figures shown through plotly's renderers and whose one step is long: it waits,
// besides, until a further cell has ended (`follows_cells`: a shell's cells are heard), so that
// it does not share the interpreter with the first view the user asks for.
void warm_plotting_job(bool follows_cells) {
  py::module_ m = tbm::import_module("tabloom.helper.utils");
  for (const char* name : kFirstViewModules) warm_step([name] { import_if_there(name); });
  warm_step([] { (void)tbm::plotly_figure_widget(); });
  warm_step([] { tbm::import_attr("tabloom.helper.figure_widget", "_warm_first_figure")(); });
  warm_step(&warm_trace_kinds);
  warm_step(&warm_first_styled_table);
  for (const char* name : kStaticImageModules) {
    warm_step_after(long_step_rest(), [name] { import_if_there(name); });
  }
  warm_step_after(long_step_rest(), &warm_static_images);
  if (follows_cells) m.attr("_a_cell_ended").attr("wait")();
  warm_step_after(nbformat_rest(), &tbm::load_deferred_nbformat);
  // the exit may have closed the gate meanwhile: then this job ends only with the process
  m.attr("_no_cell_running").attr("wait")();
}

void cell_started(py::object /*info*/) {
  tbm::import_attr("tabloom.helper.utils", "_no_cell_running").attr("clear")();
}

void cell_ended(py::object /*result*/) {
  py::module_ m = tbm::import_module("tabloom.helper.utils");
  m.attr("_last_activity") = monotonic();
  m.attr("_a_cell_ended").attr("set")();
  m.attr("_no_cell_running").attr("set")();
  m.attr("_warm_up_wake").attr("set")();
}

// The user's work in an interface (a step's Execute) counts as a cell does for the rest of the
// warm-up: its long steps (imports of seconds, which the interpreter would share with what the
// user does next) start only a while after it.
void user_worked() { tbm::import_module("tabloom.helper.utils").attr("_last_activity") = monotonic(); }

void stop_warm_up() {
  py::module_ m = tbm::import_module("tabloom.helper.utils");
  m.attr("_no_cell_running").attr("clear")();
  py::object timer = m.attr("_warm_up_timer");
  if (!timer.is_none()) timer.attr("cancel")();
  py::object step = m.attr("_warm_up_step");
  if (!step.is_none()) step.attr("join")(kExitWaitSeconds);
}

// The shell's cells open and close the gate (once per shell); false without a shell.
bool follow_cells(py::object ip) {
  if (ip.is_none() || !py::hasattr(ip, "events")) return false;
  py::module_ m = tbm::import_module("tabloom.helper.utils");
  py::object callbacks = ip.attr("events").attr("callbacks");
  const std::pair<const char*, const char*> hooks[] = {{"pre_run_cell", "_cell_started"},
                                                       {"post_run_cell", "_cell_ended"}};
  for (const auto& hook : hooks) {
    py::object callback = m.attr(hook.second);
    if (!tbm::truthy(callbacks[hook.first].attr("__contains__")(callback))) {
      ip.attr("events").attr("register")(hook.first, callback);
    }
  }
  return true;
}

// Whether IPython runs as a kernel, that is with a front end (a terminal shell has no kernel).
bool in_kernel(py::object ip) { return !ip.is_none() && !py::getattr(ip, "kernel", py::none()).is_none(); }

void warm_plotting_imports() {
  py::module_ m = tbm::import_module("tabloom.helper.utils");
  if (tbm::truthy(m.attr("_plotting_warm_started"))) return;
  if (tbm::truthy(tbm::import_attr("tabloom._environment", "DEACTIVATE_ASYNC_CALLS"))) return;
  m.attr("_plotting_warm_started") = true;
  bool follows = follow_cells(tbm::import_attr("IPython", "get_ipython")());
  m.attr("_a_cell_ended").attr("clear")();
  // also where a chart imported the figure widget already: nbformat may still be deferred
  start_job(m.attr("_warm_up_jobs"), m.attr("_warm_plotting_job"), py::make_tuple(follows));
}

// The cell that imported tabloom has run: the kernel now waits for the user's next cell, and
// the plotting imports go on meanwhile, so that a first chart of a fresh kernel (tbm.plot
// before any interface was drawn) does not wait for them; a kernel's pages get the charts'
// front-end code once they are quiet. Once per process.
void warm_after_cell(py::object /*result*/) {
  py::object ip = tbm::import_attr("IPython", "get_ipython")();
  py::module_ m = tbm::import_module("tabloom.helper.utils");
  // the shell goes through a copy of its callbacks, so this one may leave during the call
  if (!ip.is_none()) ip.attr("events").attr("unregister")("post_run_cell", m.attr("_warm_after_cell"));
  warm_plotting_imports();
  // only a kernel has pages (a terminal shell has none)
  if (in_kernel(ip)) {
    tbm::import_attr("tabloom.helper.figure_widget", "warm_pages")(py::arg("when_quiet") = true);
  }
}

void warm_plotting_imports_when_idle() {
  if (tbm::truthy(tbm::import_attr("tabloom._environment", "DEACTIVATE_ASYNC_CALLS"))) return;
  py::object ip = tbm::import_attr("IPython", "get_ipython")();
  if (ip.is_none() || !py::hasattr(ip, "events")) return;  // no notebook: nothing to warm for
  // a terminal shell draws no chart of the page: importing tabloom there costs the import alone
  if (!in_kernel(ip)) return;
  py::module_ m = tbm::import_module("tabloom.helper.utils");
  if (tbm::truthy(m.attr("_plotting_warm_started"))) return;
  py::object callback = m.attr("_warm_after_cell");
  py::object events = ip.attr("events");
  if (tbm::truthy(events.attr("callbacks")["post_run_cell"].attr("__contains__")(callback))) return;
  events.attr("register")("post_run_cell", callback);
}

// The names that the top level of an export view's module offers.
void bind_export_view_names(py::module_ m) {
  m.attr("widgets") = tbm::import_module("ipywidgets");
  for (const char* name : {"Viewable", "notification", "VSpace", "log_action"}) {
    m.attr(name) = tbm::import_attr("tabloom.helper", name);
  }
  for (const char* name : {"Text", "Button"}) m.attr(name) = tbm::import_attr("tabloom.widgets", name);
}

// Every usage-log function ends here; nothing it does may reach the caller.
void send_event(const std::string& kind, py::object category, py::object view, py::object action,
                py::dict properties) {
  try {
    py::dict props(properties);
    props["category"] = category;
    props["view"] = view;
    props["action"] = action;
    logger().attr("debug")("usage event %s: %s / %s / %s", kind, category, view, action);
    tbm::import_attr("tabloom.analytics", "track")(py::str(kind), props);
  } catch (py::error_already_set&) {
    PyErr_Clear();
  } catch (...) {
  }
}

py::object view_name(py::handle obj) {
  if (PyUnicode_Check(obj.ptr())) return py::reinterpret_borrow<py::object>(obj);
  return py::type::of(obj).attr("__name__");
}

// Whether a usage event reaches anybody: the analytics service, once set up, or the debug log.
// A failing check says yes: the event then takes its usual way, where every failure is dropped.
bool usage_events_heard() {
  try {
    if (tbm::truthy(tbm::import_attr("tabloom.analytics", "is_set_up")())) return true;
    return tbm::truthy(logger().attr("isEnabledFor")(10));  // logging.DEBUG
  } catch (py::error_already_set&) {
    PyErr_Clear();
    return true;
  }
}

void log_action(py::object category, py::object view, py::object action, py::kwargs props) {
  send_event("action", category, view, action, props);
}

void log_view(py::object category, py::object viewable, py::object action, py::kwargs props) {
  try {
    send_event("view", category, view_name(viewable), action, props);
  } catch (...) {
    PyErr_Clear();
  }
}

void log_error(py::object category, py::object obj, py::object text, py::kwargs props) {
  try {
    py::object view = view_name(obj);
    logger().attr("info")("tabloom %s in %s: %s", category, view, text);
    send_event("error", category, view, text, props);
  } catch (...) {
    PyErr_Clear();
  }
}

void log_jupyter_action(py::object category, py::object view, py::object action, py::kwargs props) {
  send_event("jupyter", category, view, action, props);
}

void log_setup(py::object category, py::object view, py::object action, py::kwargs props) {
  send_event("setup", category, view, action, props);
}

// ---- message and layout widgets ----------------------------------------------------

// A notice: the HTML message (composed by the caller, data already escaped) styled by type;
// a long label or value in it is shortened, whole on hover.
py::object notification(py::object message, const std::string& type) {
  static const char* const kTypes[] = {"info", "warning", "error", "success"};
  std::string kind = "info";
  for (const char* t : kTypes) {
    if (type == t) kind = t;
  }
  std::string html = "<div class=\"tabloom-notification tabloom-notification-" + kind + "\">" +
                     tbm::shorten_long_texts(tbm::to_str(message)) + "</div>";
  py::object w = tbm::ipywidget("HTML")(py::arg("value") = html);
  w.attr("add_class")("tabloom-notification-box");
  return w;
}

// A title that reveals its HTML body on demand (native <details>, no custom view needed).
py::object collapsible_notification(py::object title, py::object html, const std::string& type) {
  std::string kind = type.empty() ? "info" : type;
  std::string body = "<details class=\"tabloom-notification tabloom-notification-" + tbm::html_escape(kind) +
                     "\"><summary>" + tbm::shorten_long_texts(tbm::to_str(title)) + "</summary>" +
                     tbm::shorten_long_texts(tbm::to_str(html)) + "</details>";
  py::object w = tbm::ipywidget("HTML")(py::arg("value") = body);
  w.attr("add_class")("tabloom-collapsible-notification");
  return w;
}

// Empty widget of the height named by size.
py::object vspace(const std::string& size) {
  static const std::pair<const char*, const char*> kHeights[] = {
      {"xxs", "2px"}, {"xs", "4px"}, {"sm", "8px"}, {"md", "12px"}, {"lg", "16px"},
      {"xl", "24px"}, {"xxl", "32px"}, {"xxxl", "48px"}};
  std::string height;
  for (const auto& h : kHeights) {
    if (size == h.first) height = h.second;
  }
  if (height.empty()) {
    tbm::raise_value_error("VSpace size must be one of xxs, xs, sm, md, lg, xl, xxl, xxxl but it is " + size);
  }
  py::object layout = tbm::ipywidget("Layout")(py::arg("height") = height, py::arg("min_height") = height);
  py::object w = tbm::ipywidget("Box")(py::arg("layout") = layout);
  w.attr("add_class")("tabloom-vspace-" + size);
  return w;
}

std::string trimmed(const std::string& text) {
  const char* space = " \t\r\n";
  size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

bool is_id_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

// A Styler's table with its cells' styles in their own style attributes instead of a style
// sheet before the table. Every sheet in a page costs the browser on each restyle of every
// element, whatever the sheet holds, and a session of summaries would add one per table. The
// cell rules pandas writes all select single ids (`#T_<uuid>_row0_col0, ... { props }`), so
// each cell gets the same declarations in the same order, and the cascade is unchanged. Any
// other sheet (table styles, rules that select more than an id) is left as pandas wrote it.
std::string inline_cell_styles(const std::string& html) {
  const std::string open = "<style type=\"text/css\">";
  const std::string close = "</style>";
  size_t start = html.find_first_not_of(" \t\r\n");
  if (start == std::string::npos || html.compare(start, open.size(), open) != 0) return html;
  size_t end = html.find(close, start);
  if (end == std::string::npos) return html;
  const std::string css = html.substr(start + open.size(), end - start - open.size());
  std::unordered_map<std::string, std::string> styles;
  size_t pos = 0;
  for (;;) {
    size_t brace = css.find('{', pos);
    if (brace == std::string::npos) {
      if (!trimmed(css.substr(pos)).empty()) return html;
      break;
    }
    size_t shut = css.find('}', brace);
    if (shut == std::string::npos) return html;
    std::string body = css.substr(brace + 1, shut - brace - 1);
    if (body.find('{') != std::string::npos) return html;
    // the declarations as one line, as pandas wrote them
    std::string declarations;
    size_t line_start = 0;
    while (line_start <= body.size()) {
      size_t line_end = body.find('\n', line_start);
      if (line_end == std::string::npos) line_end = body.size();
      std::string line = trimmed(body.substr(line_start, line_end - line_start));
      if (!line.empty()) {
        if (!declarations.empty()) declarations += ' ';
        declarations += line;
        if (line.back() != ';') declarations += ';';
      }
      line_start = line_end + 1;
    }
    std::string selectors = css.substr(pos, brace - pos);
    size_t from = 0;
    while (from <= selectors.size()) {
      size_t comma = selectors.find(',', from);
      if (comma == std::string::npos) comma = selectors.size();
      std::string selector = trimmed(selectors.substr(from, comma - from));
      if (selector.size() < 2 || selector[0] != '#') return html;
      for (size_t i = 1; i < selector.size(); ++i) {
        if (!is_id_char(selector[i])) return html;
      }
      std::string& style = styles[selector.substr(1)];
      if (!declarations.empty()) {
        if (!style.empty()) style += ' ';
        style += declarations;
      }
      from = comma + 1;
    }
    pos = shut + 1;
  }
  size_t rest = end + close.size();
  if (rest < html.size() && html[rest] == '\n') ++rest;
  std::string table = html.substr(rest);
  // each styled element's id attribute gains the style attribute beside it; an element that
  // has a style attribute of its own keeps the sheet as it was
  struct Insertion {
    size_t at;
    std::string text;
  };
  std::vector<Insertion> insertions;
  const std::string marker = " id=\"";
  for (size_t at = table.find(marker); at != std::string::npos; at = table.find(marker, at + 1)) {
    size_t value = at + marker.size();
    size_t quote = table.find('"', value);
    if (quote == std::string::npos) break;
    auto found = styles.find(table.substr(value, quote - value));
    if (found == styles.end() || found->second.empty()) continue;
    size_t tag_start = table.rfind('<', at);
    size_t tag_end = table.find('>', quote);
    if (tag_start == std::string::npos || tag_end == std::string::npos) return html;
    if (table.substr(tag_start, tag_end - tag_start).find(" style=") != std::string::npos) return html;
    insertions.push_back({quote + 1, " style=\"" + tbm::html_escape(found->second) + "\""});
  }
  std::string out;
  out.reserve(table.size() + insertions.size() * 64);
  size_t copied = 0;
  for (const auto& insertion : insertions) {
    out.append(table, copied, insertion.at - copied);
    out += insertion.text;
    copied = insertion.at;
  }
  out.append(table, copied, std::string::npos);
  return out;
}

// The HTML of a pandas Styler's table. Labels and cell values come from the data, so they are
// escaped; formats the caller set on the styler are kept (escaping is added only to the
// default cell display). The cells' styles come inline (see inline_cell_styles).
std::string styled_df_html(py::object styler) {
  // the styler computes its cells' styles here: the data bars of huge numbers (1e300) overflow
  // pandas' arithmetic of their lengths, which still gives every bar its length
  tbm::QuietFloatErrors quiet;
  py::object copy = tbm::import_attr("copy", "copy")(styler);
  copy.attr("format_index")(py::arg("escape") = "html", py::arg("axis") = 0);
  copy.attr("format_index")(py::arg("escape") = "html", py::arg("axis") = 1);
  if (py::len(copy.attr("_display_funcs")) == 0) copy.attr("format")(py::arg("escape") = "html");
  return inline_cell_styles(tbm::to_str(copy.attr("to_html")()));
}

// A pandas Styler as an HTML widget (styled_df_html).
py::object return_styled_df_as_widget(py::object styler) {
  py::object w = tbm::ipywidget("HTML")(py::arg("value") = styled_df_html(styler));
  w.attr("add_class")("tabloom-styled-df");
  return w;
}

}  // namespace

PYBIND11_MODULE(utils, m) {
  m.doc() = "Code functions, usage log and background execution of tabloom.";
  m.attr("DF_OLD") = tbm::DF_OLD;
  m.attr("DF_NEW") = tbm::DF_NEW;
  m.attr("DEBUG_CODE") = false;
  m.attr("_logger") = tbm::import_attr("logging", "getLogger")("tabloom");

  m.def("string_to_code", [](py::handle v) { return tbm::string_to_code(v); }, py::arg("value"),
        "The source text of a Python literal that evaluates back to `value`.");
  m.def("list_to_string", [](py::handle v, bool q) { return tbm::list_to_string(v, q); },
        py::arg("values"), py::arg("quoted") = true,
        "The values joined by ', ': as code literals when `quoted`, else as their text.");
  m.def("replace_code_placeholder", &replace_placeholders, py::arg("code"),
        py::arg("old_df_name") = py::none(), py::arg("new_df_name") = py::none(),
        "Replaces DF_OLD and DF_NEW by the given names; a placeholder without a name stays.");
  m.def("exec_code", &exec_code, py::arg("code"), py::arg("symbols") = py::none(),
        py::arg("result_name") = py::none(), py::arg("manipulate_symbols") = false,
        "Runs code in `symbols` (a copy unless `manipulate_symbols`), with pd and np bound, "
        "and returns the object bound to `result_name`.");
  m.def("get_dataframe_variable_names", &get_dataframe_variable_names, py::arg("df"), py::arg("symbols"),
        "The names in `symbols` that hold this very object.");
  m.def("safe_cast", &safe_cast, py::arg("value"), py::arg("to_type"), py::arg("default") = py::none(),
        "to_type(value), or `default` when the conversion fails.");
  m.def("execute_asynchronously", &execute_asynchronously, py::arg("fn"),
        "Runs fn(*args) once on a background thread and returns at once.");
  m.def("_run_job", &run_job);
  m.attr("_running_jobs") = py::set();
  m.def("_wait_for_running_jobs", &wait_for_running_jobs,
        "Waits a while for the running background jobs to end (at the interpreter's exit).");
  tbm::import_attr("atexit", "register")(m.attr("_wait_for_running_jobs"));
  m.attr("_plotting_warm_started") = false;
  m.attr("_warm_up_jobs") = py::set();
  m.attr("_no_cell_running") = tbm::import_attr("threading", "Event")();
  m.attr("_no_cell_running").attr("set")();
  m.attr("_a_cell_ended") = tbm::import_attr("threading", "Event")();
  m.def("_cell_started", &cell_started, py::arg("info") = py::none());
  m.def("_cell_ended", &cell_ended, py::arg("result") = py::none());
  m.def("_user_worked", &user_worked,
        "Marks the user's work in an interface: the warm-up's long steps rest after it as after a cell.");
  m.attr("_warm_up_step") = py::none();
  m.attr("_last_activity") = monotonic();
  // the rest before each long step of the warm-up and before nbformat's, and the longest wait
  // for a job (seconds)
  m.attr("_WARM_UP_REST") = 1.5;
  m.attr("_WARM_UP_NBFORMAT_REST") = 5.0;
  m.attr("_WARM_UP_JOB_WAIT") = 10.0;
  m.def("_wait_for_a_rest", &wait_for_a_rest, py::arg("rest") = 0.0,
        "Returns once no cell and no background job runs (a job for some seconds at most) and `rest`\n"
        "seconds have passed since the last cell or job ended: where each step of the warm-up starts.");
  m.attr("_warm_up_wake") = tbm::import_attr("threading", "Event")();
  m.attr("_warm_up_timer") = py::none();
  m.def("_stop_warm_up", &stop_warm_up,
        "At the interpreter's exit: the warm-up goes no further than the step under way.");
  tbm::import_attr("atexit", "register")(m.attr("_stop_warm_up"));
  m.def("_warm_plotting_job", &warm_plotting_job, py::arg("follows_cells") = false);
  m.def("_bind_export_view_names", &bind_export_view_names, py::arg("module"),
        "Binds widgets, Viewable, notification, VSpace, log_action, Text and Button in the module.");
  m.def("warm_plotting_imports", &warm_plotting_imports,
        "Imports plotly's figure widget on a background thread, once per process.");
  m.def("_warm_after_cell", &warm_after_cell, py::arg("result") = py::none());
  m.def("warm_plotting_imports_when_idle", &warm_plotting_imports_when_idle,
        "In a notebook, warms the plotting imports once the running cell has ended.");
  m.def("log_action", &log_action, py::arg("category"), py::arg("view"), py::arg("action"));
  // a log_action put in place of this one (by a test or a plugin) hears every event
  m.attr("_own_log_action") = m.attr("log_action");
  m.def("usage_events_heard", &usage_events_heard,
        "Whether usage events go anywhere: to the analytics service once it is set up, or to the debug log.");
  m.def("log_view", &log_view, py::arg("category"), py::arg("viewable"), py::arg("action"));
  m.def("log_error", &log_error, py::arg("category"), py::arg("obj"), py::arg("text"));
  m.def("log_jupyter_action", &log_jupyter_action, py::arg("category"), py::arg("view"), py::arg("action"));
  m.def("log_setup", &log_setup, py::arg("category"), py::arg("view"), py::arg("action"));
  m.def("notification", &notification, py::arg("message"), py::arg("type") = "info",
        "A notice widget: the HTML message styled by type (info, warning, error, success).");
  m.def("collapsible_notification", &collapsible_notification, py::arg("title"), py::arg("html"),
        py::arg("type") = "info", "A widget that shows the title and reveals the HTML on demand.");
  m.def("VSpace", &vspace, py::arg("size") = "md", "An empty widget of the named height (xxs .. xxxl).");
  m.def("styled_df_html", &styled_df_html, py::arg("styler"),
        "The HTML of the pandas Styler's table, labels and default cell texts escaped, each cell's\n"
        "styles in its own style attribute (no style sheet) where pandas' rules allow.");
  m.def("return_styled_df_as_widget", &return_styled_df_as_widget, py::arg("styler"),
        "A widget that renders the pandas Styler; labels and default cell texts are escaped.");
}
