// The embedding layer of the exploration views: decorators that turn a view body into a
// widget (at once or in the background), embeddable widget bases, lazy content pairs, the row
// sampler and the column reducer, function hints and the loading widget.
//
// Whatever a body, a lazy load or an init_embeddable raises ends here as an error notice in
// the place of its result: never a traceback in the notebook, never an endless loader. A
// result for a widget that was closed meanwhile is dropped.
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.datascope.base";

// Names are resolved through the Python module rather than as C++ symbols, so the runners and
// classes reached this way must be registered in PYBIND11_MODULE below under exactly the string
// used here.
py::object self_attr(const char* name) { return tbm::import_attr(kMod, name); }
py::object helper(const char* name) { return tbm::import_attr("tabloom.helper", name); }

bool async_calls_off() { return tbm::truthy(tbm::import_attr("tabloom._environment", "DEACTIVATE_ASYNC_CALLS")); }

// A widget whose comm was closed no longer shows anything: results for it are dropped.
bool is_closed(py::handle widget) { return py::hasattr(widget, "comm") && widget.attr("comm").is_none(); }

// A body's result as the list of widgets to show: a tuple or list in its order, None as nothing.
py::list as_children(py::handle result) {
  if (result.is_none()) return py::list();
  // Calling list() makes a new list, so a caller that appends to it does not alter the list the
  // body returned.
  if (py::isinstance<py::tuple>(result) || py::isinstance<py::list>(result)) return tbm::builtin("list")(result);
  py::list one;
  one.append(result);
  return one;
}

// Falls back step by step so that naming a callable for a log or notice does not itself fail: an
// instance with a __call__ method but no name is reported by its type. A body under several
// decorators still gives its own name, since wrap_with copies __qualname__ onto each partial.
std::string callable_name(py::handle fn) {
  if (py::hasattr(fn, "__qualname__")) return tbm::to_str(fn.attr("__qualname__"));
  if (py::hasattr(fn, "__name__")) return tbm::to_str(fn.attr("__name__"));
  return tbm::to_str(py::type::of(fn).attr("__name__"));
}

// True for exceptions a view may turn into a notice (not KeyboardInterrupt / SystemExit).
bool is_ordinary(const py::error_already_set& e) {
  // KeyboardInterrupt and SystemExit derive from BaseException but not from Exception, so the test
  // gives 0 and the caller rethrows. A failed test gives -1 and counts as not ordinary too.
  return PyObject_IsInstance(e.value().ptr(), PyExc_Exception) == 1;
}

// The error notice of an exception: its type and message, escaped (a TabloomError carries
// HTML that its raiser composed from escaped parts, so its message is shown as it is).
py::object error_notice(py::handle exc, const std::string& where) {
  std::string type = tbm::to_str(py::type::of(exc).attr("__name__"));
  std::string message = tbm::exception_message(exc);
  bool tabloom_error = PyObject_IsInstance(exc.ptr(), tbm::tabloom_error_class().ptr()) == 1;
  // The log gets the plain message and only the notice gets the escaped one: a ValueError with the
  // message "a<b" is logged as "ValueError: a<b", while its HTML carries "a&lt;b".
  helper("log_error")("exploration", py::str(where), py::str(type + ": " + message));
  std::string html = "<b>" + tbm::html_escape(type) + "</b>: " + (tabloom_error ? message : tbm::html_escape(message));
  py::object w = helper("notification")(html, py::arg("type") = "error");
  w.attr("add_class")("tabloom-exploration-error");
  return w;
}

// Shows the notice in a box (when the target is one and still open).
void show_error_in(py::handle target, py::handle exc, const std::string& where) {
  // The notice is built before the target is checked because error_notice also writes the log: a
  // failure whose box was closed meanwhile is still recorded, though nothing is shown. Assigning
  // children further down replaces everything in the box, including a loading widget or half-built
  // content.
  py::object notice = error_notice(exc, where);
  if (target.is_none() || is_closed(target) || !py::hasattr(target, "children")) return;
  py::list children;
  children.append(notice);
  target.attr("children") = children;
}

py::object new_box(const char* css_class) {
  py::object box = tbm::ipywidget("VBox")();
  box.attr("add_class")(css_class);
  return box;
}

// ---- loading widget and hints --------------------------------------------------------------

std::string css_spinner() { return "<i class=\"fa fa-spinner fa-spin tabloom-spinner\" aria-hidden=\"true\"></i>"; }

py::object get_loading_widget() {
  py::object w = tbm::ipywidget("HTML")(py::arg("value") = css_spinner() + " Loading ...");
  w.attr("add_class")("tabloom-loading");
  return w;
}

// The frame's variable name for a hint: the frame keeper's current name, else the notebook
// variable that user_exposed_function found, else "df".
std::string hint_df_name(py::dict kwargs) {
  // A key that is present but None counts as not given. With frame_keeper=None and
  // df_variable_name="sales" the hint reads "sales"; with both None it reads "df".
  if (kwargs.contains("frame_keeper") && !kwargs["frame_keeper"].is_none()) {
    return tbm::to_str(kwargs["frame_keeper"].attr("get_current_df_name")());
  }
  if (kwargs.contains("df_variable_name") && !kwargs["df_variable_name"].is_none()) {
    return tbm::to_str(kwargs["df_variable_name"]);
  }
  return "df";
}

py::object get_function_hint(py::object text, py::kwargs kwargs) {
  // The variable name is put in before the whole text is escaped below, so the name is escaped
  // along with the code. Escaping first would let the name into the HTML as it is.
  std::string code = tbm::replace_code_placeholder(tbm::to_str(text), hint_df_name(kwargs), "");
  py::object w = tbm::ipywidget("HTML")(
      py::arg("value") = "<div class=\"tabloom-function-hint\"><code>" + tbm::html_escape(code) + "</code></div>");
  w.attr("add_class")("tabloom-function-hint-box");
  return w;
}

// ---- decorators ------------------------------------------------------------------------------

// fn with the name, documentation and __wrapped__ of the body: functools.partial of the
// runner, so the body stays visible to the garbage collector.
py::object wrap_with(const char* runner, py::object fn) {
  // The partial binds fn as the runner's first positional argument: with the runner
  // "_plain_blocking", wrapped(df, x=1) becomes _plain_blocking(fn, df, x=1). Each runner
  // therefore takes fn first and the caller's arguments after it. The runner is looked up when the
  // body is decorated, not at each call.
  py::object wrapped = tbm::partial(self_attr(runner), fn);
  // Copying the metadata is optional: if it fails, the wrapper still works and only lacks the
  // body's name and documentation.
  try {
    tbm::import_attr("functools", "update_wrapper")(wrapped, fn);
  } catch (py::error_already_set&) {
    PyErr_Clear();
  }
  return wrapped;
}

// The box exists before the body runs, so success and failure both return the same kind of widget,
// and the caller can embed it without checking which it was.
py::object plain_blocking_run(py::object fn, py::args args, py::kwargs kwargs) {
  py::object box = new_box("tabloom-embeddable");
  try {
    box.attr("children") = as_children(fn(*args, **kwargs));
  } catch (py::error_already_set& e) {
    if (!is_ordinary(e)) throw;
    show_error_in(box, e.value(), callable_name(fn));
  }
  return box;
}

void plain_async_job(py::object box, py::object fn, py::tuple args, py::dict kwargs) {
  try {
    py::object result = fn(*args, **kwargs);
    // The check comes after the body because the user may close the box while the body is running.
    // The body has run in full by then; only its result is dropped.
    if (is_closed(box)) return;
    box.attr("children") = as_children(result);
  } catch (py::error_already_set& e) {
    if (!is_ordinary(e)) throw;
    show_error_in(box, e.value(), callable_name(fn));
  }
}

// The job is passed as a Python callable with its arguments in one tuple, whose order must match
// the job's parameters. Jobs handle ordinary exceptions themselves, since in the background the
// code that started them has already moved on and cannot catch anything.
void run_now_or_in_background(py::object job, py::tuple args) {
  if (async_calls_off()) {
    job(*args);
  } else {
    helper("execute_asynchronously")(job, *args);
  }
}

py::object plain_async_run(py::object fn, py::args args, py::kwargs kwargs) {
  py::object box = new_box("tabloom-embeddable");
  py::list loading;
  loading.append(get_loading_widget());
  // The loading widget must be in place before the job starts. With asynchronous calls off, the
  // job has already filled the box when the next call returns, and setting the loading widget
  // afterwards would overwrite the result.
  box.attr("children") = loading;
  // The body's arguments travel as one tuple and one dict instead of being spread, so they cannot
  // mix with the job's own parameters box and fn.
  run_now_or_in_background(self_attr("_plain_async_job"),
                           py::make_tuple(box, fn, py::tuple(args), tbm::dict_copy(kwargs)));
  return box;
}

// The outlet and loading widget of an outlet view (a caller's own are kept).
std::pair<py::object, py::object> outlet_and_loading(py::dict kwargs) {
  // An outlet or loading passed as None is treated as missing. The dict is changed in place, so
  // the callers hand in a copy of their keywords; afterwards both keys are set, and
  // outlet_async_job relies on that when it reads the outlet back.
  py::object outlet = kwargs.contains("outlet") ? py::object(kwargs["outlet"]) : py::object(py::none());
  py::object loading = kwargs.contains("loading") ? py::object(kwargs["loading"]) : py::object(py::none());
  if (outlet.is_none()) outlet = new_box("tabloom-embeddable");
  if (loading.is_none()) loading = get_loading_widget();
  kwargs["outlet"] = outlet;
  kwargs["loading"] = loading;
  return {outlet, loading};
}

py::object outlet_blocking_run(py::object fn, py::args args, py::kwargs kwargs) {
  py::dict kw = tbm::dict_copy(kwargs);
  py::object outlet = outlet_and_loading(kw).first;
  try {
    // The body's return value is ignored: an outlet view shows its content by assigning to the
    // outlet it receives. The loading widget is only passed along here, not placed in the outlet,
    // because the body runs before anything is returned.
    fn(*args, **kw);
  } catch (py::error_already_set& e) {
    if (!is_ordinary(e)) throw;
    show_error_in(outlet, e.value(), callable_name(fn));
  }
  return outlet;
}

void outlet_async_job(py::object fn, py::tuple args, py::dict kwargs) {
  py::object outlet = kwargs["outlet"];
  // A box closed before the job starts saves running the body at all. There is no second check
  // after the call, since the body writes to the outlet itself and leaves no result to drop.
  if (is_closed(outlet)) return;
  try {
    fn(*args, **kwargs);
  } catch (py::error_already_set& e) {
    if (!is_ordinary(e)) throw;
    show_error_in(outlet, e.value(), callable_name(fn));
  }
}

py::object outlet_async_run(py::object fn, py::args args, py::kwargs kwargs) {
  py::dict kw = tbm::dict_copy(kwargs);
  auto parts = outlet_and_loading(kw);
  py::list loading;
  loading.append(parts.second);
  // This replaces whatever a caller's own outlet was showing. It has to happen before the job
  // starts, or a body that runs at once would have its content overwritten.
  parts.first.attr("children") = loading;
  run_now_or_in_background(self_attr("_outlet_async_job"), py::make_tuple(fn, py::tuple(args), kw));
  return parts.first;
}

// The first positional argument is taken as the frame whatever the body calls it, and the keyword
// df is looked at only when there are no positional arguments. Callers must check the type of the
// result, which may be None or something other than a frame.
py::object df_argument(py::args args, py::dict kwargs) {
  if (py::len(args) > 0) return args[0];
  if (kwargs.contains("df")) return kwargs["df"];
  return py::none();
}

py::object catch_empty_df_run(py::object fn, py::args args, py::kwargs kwargs) {
  py::object df = df_argument(args, kwargs);
  // The length of a frame is its number of rows: one with columns but no rows gets the notice,
  // while one with two index entries and no columns has length 2 and reaches the body. Arguments
  // that are not a DataFrame go through unchecked.
  if (tbm::isinstance_of(df, "pandas", "DataFrame") && py::len(df) == 0) {
    return helper("notification")("The dataframe has no rows.", py::arg("type") = "info");
  }
  return fn(*args, **kwargs);
}

// A call from notebook code: the notebook variable that holds this very frame names it in
// the function hint (unless a frame keeper or the caller names it).
py::object user_exposed_run(py::object fn, py::args args, py::kwargs kwargs) {
  py::dict kw = tbm::dict_copy(kwargs);
  // The two keys are treated differently: frame_keeper=None still allows the lookup, while
  // df_variable_name counts as given even when it is None. Passing df_variable_name=None thus
  // skips the lookup, and hint_df_name then falls back to "df".
  bool named = (kw.contains("frame_keeper") && !kw["frame_keeper"].is_none()) || kw.contains("df_variable_name");
  py::object df = df_argument(args, kw);
  if (!named && tbm::isinstance_of(df, "pandas", "DataFrame")) {
    // Finding the name is a convenience, so a failure here, such as IPython not being installed,
    // is swallowed and the view runs without it. Outside a notebook session get_ipython() returns
    // None and the lookup is skipped.
    try {
      py::object shell = tbm::import_attr("IPython", "get_ipython")();
      if (!shell.is_none()) {
        py::list names = helper("get_dataframe_variable_names")(df, shell.attr("user_ns"));
        // If several variables hold the frame, the first one reported is used. The name is added
        // to the keywords of the call, so the wrapped body has to accept df_variable_name.
        if (py::len(names) > 0) kw["df_variable_name"] = names[0];
      }
    } catch (py::error_already_set&) {
      PyErr_Clear();
    }
  }
  return fn(*args, **kw);
}

py::object log_function_run(py::object fn, py::args args, py::kwargs kwargs) {
  // Logged before the call, so a body that raises is recorded as well.
  helper("log_action")("exploration", py::str(callable_name(fn)), "call");
  return fn(*args, **kwargs);
}

// ---- embeddables ---------------------------------------------------------------------------

void set_content(py::object self, py::args widgets) {
  if (is_closed(self)) return;
  py::list children;
  // A single list or tuple is spread out: set_content([a, b]) shows the same as set_content(a, b).
  // Called without arguments, it empties the box.
  if (py::len(widgets) == 1 && (py::isinstance<py::list>(widgets[0]) || py::isinstance<py::tuple>(widgets[0]))) {
    children = tbm::builtin("list")(widgets[0]);
  } else {
    children = tbm::builtin("list")(widgets);
  }
  self.attr("children") = children;
}

void embeddable_setup(py::object self, py::dict kwargs) {
  // The widget's own constructor has to run before classes and attributes are set on it. Naming
  // Embeddable explicitly makes the lookup continue after Embeddable even for an AsyncEmbeddable,
  // so the blocking constructor embeddable_init is not run there as well.
  tbm::super_of(self_attr("Embeddable"), self).attr("__init__")();
  self.attr("add_class")("tabloom-embeddable");
  // The attribute is set even when no keeper was passed, so content code can read
  // self.frame_keeper and test it for None. The keyword is not removed from kwargs, so
  // init_embeddable receives it too and must accept it when callers pass it.
  self.attr("frame_keeper") = kwargs.contains("frame_keeper") ? py::object(kwargs["frame_keeper"]) : py::object(py::none());
  self.attr("loading") = get_loading_widget();
}

void run_init_embeddable(py::object self, py::tuple args, py::dict kwargs) {
  try {
    // The method is looked up on the instance, so a subclass's override is the one that runs. If
    // it raises after calling set_content, the notice replaces the content already shown.
    self.attr("init_embeddable")(*args, **kwargs);
  } catch (py::error_already_set& e) {
    if (!is_ordinary(e)) throw;
    show_error_in(self, e.value(), tbm::to_str(py::type::of(self).attr("__name__")));
  }
}

void embeddable_init(py::object self, py::args args, py::kwargs kwargs) {
  embeddable_setup(self, kwargs);
  run_init_embeddable(self, py::tuple(args), tbm::dict_copy(kwargs));
}

// The constructor may return before init_embeddable has run, or while it is running. A subclass
// must therefore set whatever its init_embeddable reads before it calls this constructor, and code
// after the constructor must not count on the content being there.
void async_embeddable_init(py::object self, py::args args, py::kwargs kwargs) {
  embeddable_setup(self, kwargs);
  py::list loading;
  loading.append(self.attr("loading"));
  self.attr("children") = loading;
  run_now_or_in_background(self_attr("_run_init_embeddable"),
                           py::make_tuple(self, py::tuple(args), tbm::dict_copy(kwargs)));
}

// ---- lazy content pairs ---------------------------------------------------------------------

void lazy_load(py::object placeholder, py::object fn, py::tuple args, py::dict kwargs) {
  // No state marks the content as loaded: each call of the callback runs fn again and replaces
  // what the placeholder shows. The closed check follows the call because the placeholder may be
  // closed while fn runs.
  py::object result = fn(*args, **kwargs);
  if (is_closed(placeholder)) return;
  placeholder.attr("children") = as_children(result);
}

py::tuple new_lazy_widget_decorator(py::object fn, py::args args, py::kwargs kwargs) {
  py::object placeholder = new_box("tabloom-lazy-content");
  py::list loading;
  loading.append(get_loading_widget());
  placeholder.attr("children") = loading;
  // Nothing of the function runs here. The partial holds the placeholder, the function and its
  // arguments until someone calls it, and the placeholder shows the loading widget until then.
  py::object callback = tbm::partial(self_attr("_lazy_load"), placeholder, fn, py::tuple(args),
                                     tbm::dict_copy(kwargs));
  return py::make_tuple(placeholder, callback);
}

py::tuple lazy_widget_old(py::object fn, py::object args, py::object kwargs) {
  // Accepts None or any iterable for args, so a list [1, 2] is passed on as two positional
  // arguments, and then delegates to the newer form, which leaves one place that builds the pair.
  py::tuple a = args.is_none() ? py::tuple() : py::tuple(tbm::builtin("tuple")(args));
  py::dict kw = kwargs.is_none() ? py::dict() : tbm::dict_copy(kwargs);
  return self_attr("new_lazy_widget_decorator")(fn, *a, **kw);
}

// ---- row sampler -----------------------------------------------------------------------------

std::string default_sample_notice(py::object rows, py::object max_rows) {
  return "The dataframe has " + tbm::thousands(rows) + " rows. To keep the plot responsive, it shows a random " +
         "sample of " + tbm::thousands(max_rows) + " rows.";
}

void rows_sampler_init(py::object self, py::object df, py::object max_rows, py::object notification_text,
                       py::object on_render, py::kwargs) {
  tbm::super_of(self_attr("RowsSampler"), self).attr("__init__")();
  self.attr("add_class")("tabloom-rows-sampler");
  self.attr("df") = df;
  self.attr("max_rows") = max_rows;
  py::list children;
  try {
    py::object frame = df;
    py::object rows = py::int_(py::len(df));
    // Sampling starts strictly above the limit: with max_rows 1000, a frame of 1000 rows is shown
    // whole and one of 1001 is cut to a sample of 1000. max_rows=None turns sampling off.
    if (!max_rows.is_none() && (rows > max_rows)) {
      // With a fixed integer as seed, pandas draws the same rows each time the same frame is
      // shown, so a plot does not change between runs.
      py::object seed = tbm::import_attr("tabloom.config", "get_option")("global.random_seed");
      frame = df.attr("sample")(py::arg("n") = max_rows, py::arg("random_state") = seed);
      // The default text is escaped, but a caller's notification_text is passed on as it is, so it
      // may contain markup and the caller has to escape any data placed in it.
      std::string text = notification_text.is_none() ? tbm::html_escape(default_sample_notice(rows, max_rows))
                                                     : tbm::to_str(notification_text);
      children.append(helper("notification")(text, py::arg("type") = "info"));
    }
    // Stored before on_render is called, so the sample remains readable on the widget even if
    // rendering fails. The children are assigned only once on_render has returned; on an error the
    // notice takes their place and the sampling message is not shown.
    self.attr("sample") = frame;
    for (auto w : as_children(on_render(frame))) children.append(w);
    self.attr("children") = children;
  } catch (py::error_already_set& e) {
    if (!is_ordinary(e)) throw;
    show_error_in(self, e.value(), "RowsSampler");
  }
}

// ---- column reducer ---------------------------------------------------------------------------

void columns_reducer_render(py::object self) {
  py::object outlet = self.attr("content_outlet");
  py::list chosen = tbm::builtin("list")(self.attr("selection").attr("value"));
  long max_columns = self.attr("max_columns").cast<long>();
  // The selection widget does not limit how many entries the user marks, so the limit is enforced
  // here at each render. With an unsuitable choice the earlier content gives way to the warning
  // and on_render is not called.
  if (static_cast<long>(py::len(chosen)) > max_columns || py::len(chosen) == 0) {
    std::string text = "Please choose between 1 and " + std::to_string(max_columns) + " " +
                       tbm::html_escape(tbm::to_str(self.attr("columns_name"))) + ".";
    py::list notice;
    notice.append(helper("notification")(text, py::arg("type") = "warning"));
    outlet.attr("children") = notice;
    return;
  }
  try {
    // on_render receives a plain list of column labels, not a frame; picking those columns out of
    // df is left to the callback.
    outlet.attr("children") = as_children(self.attr("on_render")(chosen));
  } catch (py::error_already_set& e) {
    if (!is_ordinary(e)) throw;
    show_error_in(outlet, e.value(), "ColumnsReducer");
  }
}

void columns_reducer_init(py::object self, py::object df, py::object max_columns, py::object on_render,
                          py::object columns_name, bool render_content_after_init, py::kwargs) {
  tbm::super_of(self_attr("ColumnsReducer"), self).attr("__init__")();
  self.attr("add_class")("tabloom-columns-reducer");
  self.attr("df") = df;
  self.attr("max_columns") = max_columns;
  self.attr("on_render") = on_render;
  self.attr("columns_name") = columns_name;
  self.attr("content_outlet") = new_box("tabloom-columns-reducer-content");
  py::list labels = tbm::builtin("list")(df.attr("columns"));
  long limit = max_columns.cast<long>();
  py::list options, initial;
  for (size_t i = 0; i < py::len(labels); ++i) {
    // Each option pairs the text to display with the original label, so on_render gets the label
    // in its own type: a column labelled with the integer 2020 is listed as "2020" but handed over
    // as the integer.
    options.append(py::make_tuple(tbm::to_str(labels[i]), labels[i]));
    // Preselects the leading columns up to the limit: with max_columns 3 and columns a to e, the
    // first render shows a, b and c. With no more columns than the limit, all are selected.
    if (static_cast<long>(i) < limit) initial.append(labels[i]);
  }
  self.attr("selection") = tbm::ipywidget("SelectMultiple")(
      py::arg("options") = options, py::arg("value") = py::tuple(initial));
  py::list children;
  // The chooser is shown only when there is something to leave out. Otherwise the selection widget
  // still exists unseen, because columns_reducer_render reads the chosen labels from it in either
  // case.
  if (static_cast<long>(py::len(labels)) > limit) {
    std::string text = "The dataframe has " + std::to_string(py::len(labels)) + " " +
                       tbm::html_escape(tbm::to_str(columns_name)) + ". Please choose at most " +
                       std::to_string(limit) + " of them:";
    children.append(tbm::ipywidget("HTML")(py::arg("value") = text));
    children.append(self.attr("selection"));
    // Changing the selection alone does nothing; the click handler calls render_content, so an
    // expensive view is rebuilt once per click rather than at each change.
    py::object button = tbm::import_attr("tabloom.widgets", "Button")(
        py::arg("description") = "Update", py::arg("style") = "primary",
        py::arg("on_click") = tbm::bound(self, "_on_update_click"));
    children.append(button);
  }
  children.append(self.attr("content_outlet"));
  self.attr("children") = children;
  // render_content_after_init=false delays the content only when the Update button exists to
  // request it later. At or below the limit there is no button, so rendering happens at once. A
  // frame without columns also comes through here and gets the warning to choose at least one.
  if (render_content_after_init || static_cast<long>(py::len(labels)) <= limit) self.attr("render_content")();
}

}  // namespace

PYBIND11_MODULE(base, m) {
  m.doc() = "Embedding layer of tabloom's exploration views.";
  py::module_ widgets = py::module_::import("ipywidgets");

  m.def("css_spinner", &css_spinner, "The HTML text of a small loading indicator.");
  m.def("get_loading_widget", &get_loading_widget, "A widget shown while a view is built.");
  m.def("get_function_hint", &get_function_hint, py::arg("text"),
        "A widget showing the equivalent public call; DF_OLD becomes the frame's variable name.");

  // The underscored names are the ones that wrap_with, run_now_or_in_background and the lazy pair
  // look up as strings; renaming one here without changing its lookup breaks the views when they
  // are decorated or called.
  m.def("_plain_blocking", &plain_blocking_run);
  m.def("_plain_async", &plain_async_run);
  m.def("_plain_async_job", &plain_async_job);
  m.def("_outlet_blocking", &outlet_blocking_run);
  m.def("_outlet_async", &outlet_async_run);
  m.def("_outlet_async_job", &outlet_async_job);
  m.def("_catch_empty_df", &catch_empty_df_run);
  m.def("_user_exposed", &user_exposed_run);
  m.def("_log_function", &log_function_run);
  m.def("_run_init_embeddable", &run_init_embeddable);
  m.def("_lazy_load", &lazy_load);
  m.def("_show_error_in",
        [](py::object target, py::object exc, const std::string& where) { show_error_in(target, exc, where); },
        py::arg("target"), py::arg("exc"), py::arg("where"),
        "Logs the exception and shows its notice in the box `target` (when it is one and open).");

  m.def("embeddable_plain_blocking", [](py::object fn) { return wrap_with("_plain_blocking", fn); }, py::arg("fn"),
        "Runs the body at once and shows its widget (a tuple's widgets in order) in one box.");
  m.def("embeddable_plain_async", [](py::object fn) { return wrap_with("_plain_async", fn); }, py::arg("fn"),
        "Returns a box with a loading widget at once; the body runs in the background and its "
        "widgets replace the loading widget.");
  m.def("embeddable_with_outlet_blocking", [](py::object fn) { return wrap_with("_outlet_blocking", fn); },
        py::arg("fn"), "Passes a box as `outlet` and a loading widget as `loading`, runs the body at once "
        "and returns the outlet.");
  m.def("embeddable_with_outlet_async", [](py::object fn) { return wrap_with("_outlet_async", fn); },
        py::arg("fn"), "As embeddable_with_outlet_blocking, with the body run in the background while the "
        "outlet shows the loading widget; each assignment of the body shows in place.");
  m.def("high_level_function", [](py::object fn) { return fn; }, py::arg("fn"), "Marks a top-level view.");
  m.def("maybe_show_notifications", [](py::object fn) { return fn; }, py::arg("fn"),
        "Marks a view whose notices reach the user.");
  m.def("user_exposed_function", [](py::object fn) { return wrap_with("_user_exposed", fn); }, py::arg("fn"),
        "Marks a notebook entry: the notebook variable of the frame names it in the function hint.");
  m.def("catch_empty_df", [](py::object fn) { return wrap_with("_catch_empty_df", fn); }, py::arg("fn"),
        "A frame without rows gets a notice; the body does not run.");
  m.def("log_function", [](py::object fn) { return wrap_with("_log_function", fn); }, py::arg("fn"),
        "Records each call in the usage log.");

  m.def("new_lazy_widget_decorator", &new_lazy_widget_decorator, py::arg("function"),
        "(placeholder, load callback): the callback fills the placeholder with function(*args, **kwargs).");
  m.def("lazy_widget_old", &lazy_widget_old, py::arg("function"), py::arg("args") = py::tuple(),
        py::arg("kwargs") = py::dict(), "The lazy content pair of function(*args, **kwargs).");

  tbm::PyClass("Embeddable", {widgets.attr("VBox")})
      .doc("A box widget whose content is built by `init_embeddable`, called with the constructor's "
           "arguments before the constructor returns.")
      .def("__init__", &embeddable_init)
      .def(
          "init_embeddable",
          [](py::object self, py::args, py::kwargs) {
            // In an Embeddable, run_init_embeddable catches this error, so a subclass that forgets
            // to override the method shows a notice with its class name instead of failing in its
            // constructor.
            tbm::raise_not_implemented(tbm::to_str(py::type::of(self).attr("__name__")) +
                                       " needs to implement init_embeddable");
          },
          "TO BE OVERRIDEN\n\nBuilds the content with `set_content`.")
      .def("set_content", &set_content, "Shows the widgets, one below the other.")
      .build(m);

  // Must come after Embeddable has been built, since its base class is read back from the module.
  tbm::PyClass("AsyncEmbeddable", {m.attr("Embeddable")})
      .doc("An embeddable whose `init_embeddable` runs in the background while it shows `loading`.")
      .def("__init__", &async_embeddable_init)
      .build(m);

  tbm::PyClass("RowsSampler", {widgets.attr("VBox")})
      .doc("Shows on_render(df), or above max_rows a notice and on_render of a random sample of "
           "max_rows rows (seeded with the option global.random_seed).")
      .def("__init__", &rows_sampler_init, py::kw_only(), py::arg("df"), py::arg("max_rows"),
           py::arg("notification_text") = py::none(), py::arg("on_render"))
      .build(m);

  tbm::PyClass("ColumnsReducer", {widgets.attr("VBox")})
      .doc("Lets the user choose at most max_columns columns of df and shows on_render(chosen labels).")
      .def("__init__", &columns_reducer_init, py::kw_only(), py::arg("df"), py::arg("max_columns"),
           py::arg("on_render"), py::arg("columns_name") = "columns", py::arg("render_content_after_init") = true)
      .def("render_content", &columns_reducer_render)
      .def("_on_update_click", [](py::object self, py::object) { self.attr("render_content")(); },
           py::arg("button"))
      .build(m);
}
