// The display hook of pandas data frames: the static table with a toggle row above it that
// switches to the tabloom interface, which is built in the background.
//
// Module bindings (display, widgets, pd, the log functions, _config, Button) are looked up
// on this module at each use, so that they can be replaced at run time.
#include "tbm/tbm.h"

namespace {

// Replaces the `_ipython_display_` hook on the DataFrame class. A display builds the static table
// as an Output widget, wraps it with a ToggleRow in boxes, and publishes the boxes with the
// frame's text and HTML. Only then does it look up the frame's variable name and start the build.
// The build ends in the row's `register_ui`, with the interface or, after an ordinary exception,
// an error notice, and this ends the loading state. Clicks and the build change the row under its
// `_lock`, while the view chosen by a click is also kept in `_config`, where later displays read
// it.
constexpr const char* kMod = "tabloom.setup.ipython_display";
// render adds this class to one view and removes it from the other. Both views stay in the widget
// tree, so switching back needs no rebuild.
constexpr const char* kHidden = "tabloom-hidden";
constexpr const char* kLoadingText = "tabloom is loading ...";

py::module_ self_module() { return tbm::import_module(kMod); }

// A module binding; one that could not be made at import (its module had not been built
// yet) is made at the first use.
py::object binding(const char* name, const char* from_module) {
  py::module_ m = self_module();
  if (py::hasattr(m, name)) return m.attr(name);
  // A failed import propagates before anything is stored, so the next call tries again. After a
  // success the stored value is found by the hasattr test above.
  py::object value = tbm::import_attr(from_module, name);
  m.attr(name) = value;
  return value;
}

py::object widgets() { return self_module().attr("widgets"); }
py::object config() { return self_module().attr("_config"); }

void log_jupyter(const char* category, const char* action) {
  self_module().attr("log_jupyter_action")(category, "JupyterCell", action);
}

// "text/plain" and "text/html" of the frame, in this order.
py::dict static_bundle(py::handle df) {
  py::dict bundle;
  bundle["text/plain"] = df.attr("__repr__")();
  // pandas returns None here when its notebook HTML option is off; the key is then still present,
  // with None as its value.
  bundle["text/html"] = df.attr("_repr_html_")();
  return bundle;
}

// Holds the row's lock for the lifetime of the guard.
class RowLock {
 public:
  // The guard keeps its own reference to the lock, so acquire and release act on the same object.
  // The lock is re-entrant: register_ui and the click handlers hold it while they call render,
  // which takes it again on the same thread.
  explicit RowLock(py::handle row) : lock_(row.attr("_lock")) { lock_.attr("acquire")(); }
  // A destructor must not throw, least of all while another exception unwinds the stack, so a
  // Python error from release is swallowed.
  ~RowLock() {
    try {
      lock_.attr("release")();
    } catch (py::error_already_set&) {
    }
  }
  // A copy would release the lock a second time for a single acquire.
  RowLock(const RowLock&) = delete;
  RowLock& operator=(const RowLock&) = delete;

 private:
  py::object lock_;
};

// ---------------------------------------------------------------------------------------
// Hooks

void pandas_display_df(py::object df, py::args, py::kwargs) {
  log_jupyter("other", "pandas display(df)");
  // With raw, display takes the dict as ready data keyed by MIME type. Without it, the dict itself
  // would be formatted and shown as an object.
  self_module().attr("display")(static_bundle(df), py::arg("raw") = true);
}

py::object get_df_html_output(py::object df) {
  // The bundle goes into the widget's outputs (what displaying it inside the widget's
  // context leads to in a widget front end) and is not published as a message of its own:
  // a front end without widgets then shows the table once, from the cell's bundle.
  py::dict output;
  // The dict has the shape of a notebook output: a type, the data by MIME type, and metadata,
  // which belongs to the format even when empty.
  output["output_type"] = "display_data";
  output["data"] = static_bundle(df);
  output["metadata"] = py::dict();
  py::object out = tbm::ipywidget("Output")();
  out.attr("outputs") = py::make_tuple(output);
  return out;
}

void display_rich_df(py::object df, py::object app) {
  py::dict view;
  // The front end finds the widget by this id, so `app` must already exist and must stay open
  // while the output is shown.
  view["model_id"] = app.attr("_model_id");
  py::dict bundle;
  bundle["text/plain"] = df.attr("__repr__")();
  bundle["text/html"] = df.attr("_repr_html_")();
  // A front end picks the richest type it supports: with widgets it shows `app`, otherwise it
  // falls back to the HTML or the text of the same message.
  bundle["application/vnd.jupyter.widget-view+json"] = view;
  self_module().attr("display")(bundle, py::arg("raw") = true);
}

void tabloom_display_df(py::object df, py::args, py::kwargs) {
  py::module_ m = self_module();
  py::object get_kernel_names = tbm::import_attr("tabloom.setup.kernel_names", "get_kernel_names");
  // The flag is read once, so the log entry and the new row agree on the starting view.
  bool show_tabloom_ui = tbm::truthy(config().attr("SHOW_TABLOOM_UI"));
  log_jupyter("other", show_tabloom_ui ? "tabloom display(df) - UI" : "tabloom display(df) - static");

  py::object df_html_output = m.attr("get_df_html_output")(df);
  // The outlet starts with the static table alone. The ToggleRow constructor then replaces its
  // children with the table and the interface's own outlet, which is why the row receives the
  // outlet as an argument.
  py::object df_outlet = tbm::ipywidget("VBox")(py::make_tuple(df_html_output));
  py::object toggle_row =
      m.attr("ToggleRow")(df, df_outlet, df_html_output, py::arg("show_tabloom_ui") = show_tabloom_ui);
  py::object app_outlet = tbm::ipywidget("VBox")(py::make_tuple(toggle_row, df_outlet));
  // Publishing comes before the name lookup and the build, so the table does not wait for either
  // of them.
  m.attr("display_rich_df")(df, app_outlet);

  py::object symbols = get_kernel_names();
  py::list names = m.attr("get_dataframe_variable_names")(df, symbols);
  // A frame bound to no variable gets None; with several names the first one counts, so ["df",
  // "data"] gives "df".
  py::object df_name = names.empty() ? py::object(py::none()) : py::object(names[0]);
  m.attr("lazy_load_tabloom_ui")(df, toggle_row, symbols, df_name);
}

// ---------------------------------------------------------------------------------------
// Background build

// The notice that takes the interface's place when it could not be built.
py::object build_error_notice(py::handle exc) {
  std::string message;
  // The two kinds of error differ in escaping. The message of a tabloom error may carry markup and
  // goes in unchanged, while any other text is escaped: a ValueError with the text "a<b" ends as
  // "ValueError: a&lt;b".
  if (py::isinstance(exc, tbm::tabloom_error_class())) {
    message = tbm::exception_message(exc);  // already HTML
  } else {
    message = "tabloom could not build the interface of this dataframe.<br>" +
              tbm::html_escape(tbm::to_str(py::type::handle_of(exc).attr("__name__")) + ": " + tbm::to_str(exc));
  }
  try {
    return tbm::import_attr("tabloom.helper", "notification")(message, py::arg("type") = "error");
  } catch (py::error_already_set&) {
    // the notice must appear even when the notification widget itself is unavailable
    py::object html = tbm::ipywidget("HTML")(message);
    html.attr("add_class")("tabloom-error");
    return html;
  }
}

// Callers log before they register the notice, so an exception escaping from here would leave the
// row in its loading state.
void log_build_failure(const py::error_already_set& e) {
  try {
    py::object lines = tbm::import_attr("traceback", "format_exception")(e.value());
    // The traceback is passed as an argument of the format string, so percent signs inside it are
    // not read as format directives.
    tbm::import_attr("logging", "getLogger")("tabloom").attr("error")(
        "tabloom could not build the interface of a displayed dataframe:\n%s", py::str("").attr("join")(lines));
  } catch (...) {
    // a failure to log leaves the notice in place
    PyErr_Clear();
  }
}

// Runs on the background thread: builds the interface and hands it (or the error notice
// that replaces it) to the toggle row.
void load_tabloom_ui(py::object create_dataframe_ui, py::object df, py::object toggle_row, py::object symbols,
                     py::object df_name) {
  py::object ui;
  try {
    ui = create_dataframe_ui(df, py::arg("symbols") = symbols, py::arg("origin") = "ipython_display",
                             py::arg("df_name") = df_name);
  } catch (py::error_already_set& e) {
    // KeyboardInterrupt and SystemExit do not derive from Exception. They pass through, and no
    // notice is registered for them.
    if (!e.matches(PyExc_Exception)) throw;
    log_build_failure(e);
    ui = build_error_notice(e.value());
  }
  // This stands outside the try block, so an error while installing the widget is not reported as
  // a failed build.
  toggle_row.attr("register_ui")(ui);
}

void lazy_load_tabloom_ui(py::object df, py::object toggle_row, py::object symbols, py::object df_name) {
  py::object create_dataframe_ui;
  try {
    // The import runs on the displaying thread, before a job exists. If it fails, the notice goes
    // straight to the row and no background work is started.
    create_dataframe_ui = tbm::import_attr("tabloom.zavirozi", "create_dataframe_ui");
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    log_build_failure(e);
    toggle_row.attr("register_ui")(build_error_notice(e.value()));
    return;
  }
  // The partial binds all five arguments, so the job can be called with none.
  py::object job = tbm::partial(self_module().attr("_load_tabloom_ui"), create_dataframe_ui, df, toggle_row,
                                symbols, df_name);
  tbm::import_attr("tabloom.helper", "execute_asynchronously")(job);
}

void extend_pandas_ipython_display() {
  py::module_ m = self_module();
  // The hook is set on the class, so it also applies to frames that already exist.
  py::setattr(m.attr("pd").attr("DataFrame"), "_ipython_display_", m.attr("tabloom_display_df"));
}

void reset_pandas_ipython_display() {
  py::module_ m = self_module();
  // The attribute is replaced, not deleted: displays still pass through this module and are
  // logged, but without a toggle row.
  py::setattr(m.attr("pd").attr("DataFrame"), "_ipython_display_", m.attr("pandas_display_df"));
}

// ---------------------------------------------------------------------------------------
// ToggleRow

void row_init(py::object self, py::object df, py::object df_outlet, py::object static_html, py::object tabloom_ui,
              py::object show_tabloom_ui) {
  // The base constructor must run first, because the widget machinery has to be set up before
  // attributes and children are assigned.
  tbm::super_of(kMod, "ToggleRow", self).attr("__init__")();
  // a button click (main thread) and register_ui (background build) change the same row
  self.attr("_lock") = tbm::import_attr("threading", "RLock")();
  self.attr("df") = df;
  self.attr("show_tabloom_ui") = py::bool_(tbm::truthy(show_tabloom_ui));
  // Stays true until register_ui is called, even when an interface was passed to the constructor.
  self.attr("loading") = true;
  self.attr("static_html") = static_html;
  if (tabloom_ui.is_none()) tabloom_ui = self.attr("_get_loading_widget")();
  self.attr("tabloom_ui") = tabloom_ui;
  // This box lasts as long as the row; register_ui swaps only its child, so the hidden class set
  // by render survives the swap.
  self.attr("tabloom_ui_outlet") = tbm::ipywidget("VBox")(py::make_tuple(tabloom_ui));
  // render takes the lock and changes classes on both views, so `_lock`, `static_html`,
  // `tabloom_ui_outlet` and the two flags must be set before this call.
  self.attr("render")();
  df_outlet.attr("children") = py::make_tuple(static_html, self.attr("tabloom_ui_outlet"));
}

// Each call makes a new widget. The header and the interface's outlet can both show the loading
// text, and render closes the header's copy without touching the other.
py::object get_loading_widget(py::object) { return tbm::ipywidget("HTML")(kLoadingText); }

py::object get_show_static_html_button(py::object self) {
  py::list classes;
  classes.append("tabloom-button-secondary-outline");
  return binding("Button", "tabloom.widgets")(py::arg("description") = "Show static HTML",
                                                py::arg("css_classes") = classes,
                                                py::arg("on_click") = self.attr("_on_click_show_static_html"));
}

py::object get_show_tabloom_button(py::object self) {
  // While the build runs, the header shows the loading text, so there is no button to click for an
  // interface that does not exist yet.
  if (tbm::truthy(self.attr("loading"))) return self.attr("_get_loading_widget")();
  py::list classes;
  classes.append("tabloom-show-ui-button");
  return binding("Button", "tabloom.widgets")(py::arg("description") = "Show tabloom UI",
                                                py::arg("style") = "primary", py::arg("css_classes") = classes,
                                                py::arg("on_click") = self.attr("_on_click_show_tabloom_ui"));
}

void render(py::object self) {
  RowLock guard(self);
  // Kept so that the old header can be closed after its replacement. On the first render it is
  // empty and nothing is closed.
  py::object previous = self.attr("children");
  py::object static_html = self.attr("static_html");
  py::object outlet = self.attr("tabloom_ui_outlet");
  py::object header;
  if (tbm::truthy(self.attr("show_tabloom_ui"))) {
    header = self.attr("_get_show_static_html_button")();
    static_html.attr("add_class")(kHidden);
    outlet.attr("remove_class")(kHidden);
  } else {
    header = self.attr("_get_show_tabloom_button")();
    static_html.attr("remove_class")(kHidden);
    outlet.attr("add_class")(kHidden);
  }
  // The new header goes in before the old one is closed, so the row does not show a closed widget
  // in between.
  self.attr("children") = py::make_tuple(header);
  for (auto old : py::tuple(tbm::builtin("tuple")(previous))) {
    // The identity test keeps a header alive if the getter returned the same widget again.
    if (!old.is(header)) tbm::close_widget_tree(old);
  }
}

void maybe_notify_tabloom_ui(py::object self) {
  try {
    // show_ui is optional. The plain HTML error notice, for example, has no such method, and the
    // resulting AttributeError is ignored.
    self.attr("tabloom_ui").attr("show_ui")();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_AttributeError)) throw;
  }
}

void register_ui(py::object self, py::object tabloom_ui) {
  {
    RowLock guard(self);
    py::object previous = self.attr("tabloom_ui");
    self.attr("tabloom_ui") = tabloom_ui;
    // The new widget replaces the previous one on screen first; the previous one, usually the
    // loading text, is closed last.
    self.attr("tabloom_ui_outlet").attr("children") = py::make_tuple(tabloom_ui);
    // Must be cleared before render, or the header would show the loading text again instead of
    // the button.
    self.attr("loading") = false;
    self.attr("render")();
    if (!previous.is(tabloom_ui)) tbm::close_widget_tree(previous);
  }
  // Called after the lock is released, so a slow show_ui does not block a click on the row.
  self.attr("_maybe_notify_tabloom_ui")();
}

void on_click_show_tabloom_ui(py::object self, py::object /*button*/) {
  {
    RowLock guard(self);
    self.attr("show_tabloom_ui") = true;
    py::object cfg = config();
    // Stored in the configuration module as well as on the row, so frames displayed later open
    // with the interface. Rows already on screen keep their own flag.
    cfg.attr("SHOW_TABLOOM_UI") = true;
    cfg.attr("SHOW_NEW_VERSION_NOTIFICATION") = false;
    self.attr("render")();
  }
  self.attr("_maybe_notify_tabloom_ui")();
  self_module().attr("log_action")("general", "JupyterCell", "click 'Show tabloom UI' button");
}

void on_click_show_static_html(py::object self, py::object /*button*/) {
  {
    RowLock guard(self);
    self.attr("show_tabloom_ui") = false;
    // Later displays start with the static table again. The notification flag, which the opposite
    // click switches off, is left alone here.
    config().attr("SHOW_TABLOOM_UI") = false;
    self.attr("render")();
  }
  self_module().attr("log_action")("general", "JupyterCell", "click 'Show static HTML' button");
}

}  // namespace

PYBIND11_MODULE(ipython_display, m) {
  m.doc() = "The display hook of pandas data frames with the toggle row to the tabloom interface.";
  // The functions above look these attributes up by name at run time, so a renamed one fails only
  // when it is used, not at compile time.
  m.attr("display") = tbm::import_attr("IPython.display", "display");
  m.attr("widgets") = py::module_::import("ipywidgets");
  m.attr("pd") = py::module_::import("pandas");
  py::module_ helper = py::module_::import("tabloom.helper");
  m.attr("log_jupyter_action") = helper.attr("log_jupyter_action");
  m.attr("log_action") = helper.attr("log_action");
  m.attr("get_dataframe_variable_names") = helper.attr("get_dataframe_variable_names");
  m.attr("_config") = py::module_::import("tabloom.config");
  try {
    m.attr("Button") = tbm::import_attr("tabloom.widgets", "Button");
  } catch (py::error_already_set& e) {
    // bound at the first use instead
    if (!e.matches(PyExc_ImportError) && !e.matches(PyExc_AttributeError)) throw;
  }

  // The hooks become attributes of the DataFrame class and must bind like methods there,
  // so that IPython's df._ipython_display_() hands them the frame.
  m.attr("pandas_display_df") =
      py::cpp_function(&pandas_display_df, py::name("pandas_display_df"), py::is_method(py::none()),
                       "Displays the frame as pandas does: text and HTML, no widgets.");

  py::object widgets = m.attr("widgets");
  // row_init finds this class again through the module name in kMod and the name "ToggleRow", so
  // these names must stay in step.
  tbm::PyClass("ToggleRow", {widgets.attr("HBox")})
      .doc("Lets the user switch from the static dataframe view to the tabloom interface and back.\n\n"
           "`show_tabloom_ui` says whether the interface opens by itself once it is ready; the user\n"
           "switches it on by clicking \"Show tabloom UI\".")
      .def("__init__", &row_init, py::arg("df"), py::arg("df_outlet"), py::arg("static_html"),
           py::arg("tabloom_ui") = py::none(), py::arg("show_tabloom_ui") = false)
      .def("_get_loading_widget", &get_loading_widget)
      .def("_get_show_static_html_button", &get_show_static_html_button)
      .def("_get_show_tabloom_button", &get_show_tabloom_button)
      .def("render", &render, "Builds the header and shows either the static table or the interface.")
      .def("_maybe_notify_tabloom_ui", &maybe_notify_tabloom_ui)
      .def("register_ui", &register_ui, py::arg("tabloom_ui"),
           "Installs the finished interface (or the notice that takes its place).")
      .def("_on_click_show_tabloom_ui", &on_click_show_tabloom_ui, py::arg("button"))
      .def("_on_click_show_static_html", &on_click_show_static_html, py::arg("button"))
      .build(m);

  m.def("get_df_html_output", &get_df_html_output, py::arg("df"),
        "A new Output widget that holds the static table of the frame.");
  m.def("display_rich_df", &display_rich_df, py::arg("df"), py::arg("app"),
        "Publishes the frame's text, HTML and the widget `app` as one display output.");
  m.attr("tabloom_display_df") =
      py::cpp_function(&tabloom_display_df, py::name("tabloom_display_df"), py::is_method(py::none()),
                       "Displays the frame with the toggle row to the tabloom interface.");
  m.def("lazy_load_tabloom_ui", &lazy_load_tabloom_ui, py::arg("df"), py::arg("toggle_row"), py::arg("symbols"),
        py::arg("df_name"), "Starts building the interface of the frame in the background.");
  // Exposed to Python because lazy_load_tabloom_ui fetches it as a callable for the background
  // job.
  m.def("_load_tabloom_ui", &load_tabloom_ui);
  // Importing the module leaves pandas unchanged; the hook is installed only when this function is
  // called.
  m.def("extend_pandas_ipython_display", &extend_pandas_ipython_display,
        "From now on every displayed DataFrame shows the toggle row to the tabloom interface.");
  m.def("reset_pandas_ipython_display", &reset_pandas_ipython_display,
        "From now on every displayed DataFrame shows pandas' own output.");
}
