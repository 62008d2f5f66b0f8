// The result renderer: runs the figure code of the plot creator in the background and shows
// the interactive figure, the error view or the builder's embeddable, with the code bar above.
//
// One background worker per renderer runs the requests: a request superseded before it
// starts is dropped, at most one runs at a time, and only the newest one writes its result.
// The worker takes the newest waiting request after each run. A run that a newer request
// overtook means a burst of changes (a slider dragged, a text typed): the worker then waits
// until no request has come for kQuietSeconds and runs only the newest, so that a burst costs
// the run of its first change and the run of its last.
#include "framework.h"
#include "tbm/plotly_imports.h"

namespace tbm {
namespace figure_settings {

namespace {

constexpr const char* kHyphens = "-----------------------------";  // 29
constexpr int kSpacerLines = 20;
constexpr double kQuietSeconds = 0.2;

class Locked {
 public:
  explicit Locked(py::object lock) : lock_(std::move(lock)) { lock_.attr("acquire")(); }
  ~Locked() {
    try {
      lock_.attr("release")();
    } catch (py::error_already_set&) {
    }
  }

 private:
  py::object lock_;
};

py::object ignore_exception(py::object) { return py::none(); }

void renderer_init(py::object self, py::args args, py::kwargs kwargs) {
  base_of(self, "ResultRenderer").attr("__init__")(*args, **kwargs);
  self.attr("final_code") = "";
  self.attr("result_name") = "";
  self.attr("result_object") = py::none();
  self.attr("_run_code") = "";
  self.attr("_file_writers") = py::list();
  self.attr("_current_render_id") = 0;
  self.attr("result_outlet") = tbm::ipywidget("VBox")();
  self.attr("code_outlet") = tbm::ipywidget("VBox")();
  py::list lines;
  for (int i = 0; i < kSpacerLines; ++i) lines.append(tbm::ipywidget("HTML")("<br>"));
  self.attr("big_spacer") = tbm::ipywidget("VBox")(lines);
  self.attr("_requests_lock") = tbm::import_attr("threading", "Lock")();
  self.attr("_waiting_request") = py::none();
  self.attr("_worker_is_running") = false;
  // set by every request, cleared by the worker when it starts a run
  self.attr("_request_arrived") = tbm::import_attr("threading", "Event")();
}

void renderer_render(py::object self) {
  self.attr("set_content")(self.attr("code_outlet"), self.attr("result_outlet"), "width"_a = "100%");
}

// Shows the widgets as the result; what the result area showed before is closed, except the
// spacer, which is kept for the next loading state.
void show_result(py::object self, py::list children) {
  py::object outlet = self.attr("result_outlet");
  py::object previous = outlet.attr("children");
  outlet.attr("children") = children;
  py::object spacer = self.attr("big_spacer");
  for (auto child : previous) {
    if (!children.contains(child) && !child.is(spacer)) tbm::close_widget_tree(child);
  }
}

// The embeddable (a notice) in place of the figure, which is no longer shown.
void show_embeddable(py::object self, py::object embeddable) {
  self.attr("result_object") = py::none();
  py::list children;
  children.append(embeddable);
  show_result(self, children);
}

void start_worker(py::object self) { global("execute_asynchronously")(tbm::bound(self, "_run_waiting_requests")); }

void show_code_result(py::object self, py::object code, py::object result_name, py::object on_exception,
                      py::object run_code, py::object file_writers) {
  long render_id = self.attr("_current_render_id").cast<long>() + 1;
  self.attr("_current_render_id") = render_id;
  self.attr("final_code") = py::str(tbm::dedent_strip(tbm::to_str(code)));
  self.attr("_run_code") = run_code.is_none() ? py::object(self.attr("final_code"))
                                              : py::object(py::str(tbm::dedent_strip(tbm::to_str(run_code))));
  self.attr("_file_writers") = tbm::builtin("list")(file_writers);
  self.attr("result_name") = result_name;
  py::list loading;
  loading.append(tbm::ipywidget("HTML")("Loading ..."));
  loading.append(self.attr("big_spacer"));
  show_result(self, loading);
  self.attr("_render_code_outlet")();
  bool start = false;
  {
    Locked locked(self.attr("_requests_lock"));
    self.attr("_waiting_request") = py::make_tuple(render_id, on_exception);
    self.attr("_request_arrived").attr("set")();
    if (!tbm::truthy(self.attr("_worker_is_running"))) {
      self.attr("_worker_is_running") = true;
      start = true;
    }
  }
  if (start) start_worker(self);
}

// Returns once no request has arrived for kQuietSeconds (the wait lets go of the GIL).
void wait_until_quiet(py::object self) {
  py::object arrived = self.attr("_request_arrived");
  while (tbm::truthy(arrived.attr("wait")(kQuietSeconds))) arrived.attr("clear")();
}

// The worker: runs the newest waiting request until none waits.
void run_waiting_requests(py::object self) {
  bool overtaken = false;
  while (true) {
    if (overtaken) wait_until_quiet(self);
    py::object request;
    {
      Locked locked(self.attr("_requests_lock"));
      request = self.attr("_waiting_request");
      self.attr("_waiting_request") = py::none();
      if (request.is_none()) {
        self.attr("_worker_is_running") = false;
        return;
      }
      self.attr("_request_arrived").attr("clear")();
    }
    try {
      self.attr("_try_to_render_code")(request[py::int_(0)], request[py::int_(1)]);
      Locked locked(self.attr("_requests_lock"));
      overtaken = !self.attr("_waiting_request").is_none();
    } catch (py::error_already_set&) {
      // an interruption ends this worker; a request that waits gets a new one
      bool restart = false;
      {
        Locked locked(self.attr("_requests_lock"));
        restart = !self.attr("_waiting_request").is_none();
        self.attr("_worker_is_running") = restart;
      }
      if (restart) start_worker(self);
      throw;
    }
  }
}

bool is_newest(py::handle self, py::handle render_id) {
  return py::object(self.attr("_current_render_id")).equal(py::reinterpret_borrow<py::object>(render_id));
}

// The figure of the code, as plotly made it (no widget yet).
py::object run_code(py::object self) {
  py::object frame_keeper = self.attr("figure_builder").attr("frame_keeper");
  py::dict symbols = tbm::dict_copy(frame_keeper.attr("symbols"));
  symbols[frame_keeper.attr("get_current_df_name")()] = frame_keeper.attr("get_current_df")();
  py::object figure = global("exec_code")("code"_a = self.attr("_run_code"), "symbols"_a = symbols,
                                          "result_name"_a = self.attr("result_name"), "manipulate_symbols"_a = false);
  return figure;
}

void try_to_render_code(py::object self, py::object render_id, py::object on_exception) {
  if (!is_newest(self, render_id)) return;
  py::object result = py::none();
  bool is_figure = false;
  try {
    py::object figure = run_code(self);
    // A run that a newer request overtook makes no widget of its figure: the pages would be
    // told of a model that the kernel closes at once, while they still set it up, and anywidget
    // reports a model closed before its initialisation ended as an error of the page.
    if (!is_newest(self, render_id)) return;
    result = tbm::figure_widget()(figure);
    is_figure = true;
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) {
      // an interruption: the newest request says so instead of loading for ever
      if (is_newest(self, render_id)) {
        py::list children;
        children.append(global("notification")("Drawing the figure was interrupted.", "type"_a = "warning"));
        show_result(self, children);
      }
      throw;
    }
    py::object exception = e.value();
    // the exception carries its own trace, so that the error view shows it whatever the hook does
    py::object own_trace = py::reinterpret_steal<py::object>(PyException_GetTraceback(exception.ptr()));
    if (!own_trace && e.trace()) {
      PyException_SetTraceback(exception.ptr(), e.trace().ptr());
    }
    try {
      result = on_exception(exception);
    } catch (py::error_already_set& hook_error) {
      if (!hook_error.matches(PyExc_Exception)) throw;
      result = py::none();
    }
    bool is_widget = !result.is_none() && py::isinstance(result, tbm::ipywidget("Widget"));
    if (!is_widget || tbm::truthy(global("env").attr("SHOW_RAW_EXCEPTIONS"))) {
      result = self.attr("_get_stacktrace")(exception);
    }
  }
  if (!is_newest(self, render_id)) {
    tbm::close_widget(result);
    return;
  }
  self.attr("result_object") = is_figure ? result : py::none();
  py::list children;
  children.append(result);
  show_result(self, children);
  if (!is_figure) return;
  // the files of the newest figure; a newer request (which writes them after this) stops them
  for (auto writer : py::list(self.attr("_file_writers"))) {
    if (!is_newest(self, render_id)) return;
    writer(result);
  }
}

py::object get_stacktrace(py::object self, py::object exception) {
  py::object output = tbm::ipywidget("Output")();
  output.attr("add_class")("tabloom-output-wrap-text");
  py::object append = output.attr("append_stderr");
  append(tbm::to_str(py::type::of(exception).attr("__name__")) + ": " + tbm::to_str(exception));
  append("\n\n\n\n");
  try {
    std::string code = tbm::to_str(self.attr("_get_full_code")());
    append(std::string("Code that produced the error:\n") + kHyphens + "\n" + code + "\n\n\n\n");
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
  }
  append("Full stack trace:\n");
  append(std::string(kHyphens) + "\n");
  // the trace of the figure code's own exception, whatever was handled after it
  py::object lines = global("traceback").attr("format_exception")(exception);
  append(py::str("").attr("join")(lines));
  return output;
}

void render_code_outlet(py::object self) {
  py::object code = self.attr("_get_full_code")();
  bool show_code = tbm::truthy(global("SHOW_CODE"));
  py::object copy = global("ClipboardTrigger")("copy_string"_a = code, "style"_a = "primary");
  py::object toggle = global("Button")("description"_a = show_code ? "Hide code" : "Show code",
                                       "on_click"_a = tbm::bound(self, "_toggle_hide_or_show"));
  py::list content;
  content.append(tbm::ipywidget("HBox")(py::make_tuple(copy, toggle)));
  if (show_code) content.append(self.attr("_get_code_widget")(code));
  tbm::replace_children(self.attr("code_outlet"), content);
}

void toggle_hide_or_show(py::object self, py::object) {
  py::module_ module = tbm::import_module(kModule);
  module.attr("SHOW_CODE") = py::bool_(!tbm::truthy(module.attr("SHOW_CODE")));
  self.attr("_render_code_outlet")();
}

py::object get_code_widget(py::object, py::object code_string) {
  py::object output = tbm::ipywidget("Output")();
  output.attr("add_class")("tabloom-output-wrap-text");
  output.attr("append_display_data")(global("Markdown")("```python\n" + tbm::to_str(code_string) + "\n```"));
  return output;
}

}  // namespace

void define_result_renderer(py::module_ m) {
  py::object default_hook = py::cpp_function(&ignore_exception, py::name("on_exception"), py::arg("exception"));
  setting_class("ResultRenderer", {m.attr("FigureBuilderBlock")})
      .doc("The block that is responsible for rendering the result of the figure builder.")
      .def("__init__", &renderer_init)
      .def("render", &renderer_render)
      .def("show_embeddable", &show_embeddable, py::arg("embeddable"))
      .def("_try_to_render_code", &try_to_render_code, py::arg("render_id"), py::arg("on_exception"))
      .def("_run_waiting_requests", &run_waiting_requests)
      .def("show_code_result", &show_code_result, py::arg("code"), py::arg("result_name"),
           py::arg("on_exception") = default_hook, py::kw_only(), py::arg("run_code") = py::none(),
           py::arg("file_writers") = py::tuple(),
           "Shows the result `result_name` from the passed `code`.\n\n"
           "code: the text of the code to run\n"
           "result_name: the name of the variable whose value is shown\n"
           "on_exception: takes the exception and returns a widget to show instead of the stack trace, or None\n"
           "run_code: the code to run when it differs from the code shown (None: the same)\n"
           "file_writers: callables that write files from the figure, called with it after the run, only while "
           "the request is the newest")
      .def("_get_stacktrace", &get_stacktrace, py::arg("exception"))
      .def("_get_full_code", [](py::object self) { return self.attr("final_code"); })
      .def("_render_code_outlet", &render_code_outlet)
      .def("_toggle_hide_or_show", &toggle_hide_or_show, py::arg("button"))
      .def("_get_code_widget", &get_code_widget, py::arg("code_string"))
      .build(m);
}

}  // namespace figure_settings
}  // namespace tbm
