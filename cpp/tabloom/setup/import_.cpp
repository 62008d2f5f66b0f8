// tbm.enable() / tbm.disable(): the display hook of the running kernel and the IPython
// start-up file that switches it on in later kernels; the analytics set-up at import.
//
// IPYTHON_STARTUP_FOLDER and STARTUP_FILE are computed once, at their first use (finding the
// IPython folder imports IPython, which importing tabloom does not need).
#include "tbm/tbm.h"

namespace {

// Switches the rich dataframe display on or off in the running kernel and rewrites a start-up
// script so that later kernels follow. The public functions log the action and then call their
// underscored counterparts, which change the display first and the script second, so a failed
// write still leaves the current kernel switched. Steps call one another through the Python
// module's attributes rather than directly, so the names bound at the end are part of the control
// flow. The script's folder and path are computed on demand and then kept in the module's
// namespace.
constexpr const char* kMod = "tabloom.setup.import_";

py::module_ self_module() { return tbm::import_module(kMod); }

// Python's own print writes to sys.stdout, which a notebook redirects into the cell output; C++
// streams would bypass that.
void print(const std::string& message) { tbm::builtin("print")(message); }

// The first access finds no such attribute and lands in module_getattr, which stores the path;
// later accesses find the stored value without that call.
py::object startup_folder() { return self_module().attr("IPYTHON_STARTUP_FOLDER"); }
py::object startup_file() { return self_module().attr("STARTUP_FILE"); }

// Module __getattr__: called only for names missing from the module's namespace. The values
// are looked up in that namespace directly: asking the module (hasattr, attr) for a name it
// lacks would call this function again.
py::object module_getattr(const std::string& name) {
  py::module_ m = self_module();
  if (name == "IPYTHON_STARTUP_FOLDER" || name == "STARTUP_FILE") {
    py::dict names = m.attr("__dict__");
    // The two names are tested separately, so a folder already set on the module is kept and the
    // file path is derived from it. With an IPython directory of ~/.ipython the results are
    // ~/.ipython/profile_default/startup and, inside it, tabloom_autoimport.py.
    if (!names.contains("IPYTHON_STARTUP_FOLDER")) {
      py::object ipython_dir = tbm::import_attr("IPython.paths", "get_ipython_dir")();
      names["IPYTHON_STARTUP_FOLDER"] =
          names["Path"](ipython_dir).attr("__truediv__")("profile_default").attr("__truediv__")("startup");
    }
    if (!names.contains("STARTUP_FILE")) {
      names["STARTUP_FILE"] = py::object(names["IPYTHON_STARTUP_FOLDER"]).attr("__truediv__")("tabloom_autoimport.py");
    }
    return names[name.c_str()];
  }
  // It must be an AttributeError: hasattr and getattr with a default treat that type as "missing"
  // and let other exceptions through.
  tbm::raise(PyExc_AttributeError, "module '" + std::string(kMod) + "' has no attribute '" + name + "'");
}

// `function` is the name of a logging function bound on this module, so it must match one of the
// attributes set during module initialisation.
void log_event(const char* function, const char* view, const char* action) {
  self_module().attr(function)("other", view, action);
}

// ---------------------------------------------------------------------------------------

void enable(bool print_messages) {
  // Logging comes before the work, so the event records the request and not its success.
  log_event("log_setup", "JupyterCell", "tbm.enable()");
  self_module().attr("_enable")(py::arg("print_messages") = print_messages);
}

void disable(bool print_messages) {
  log_event("log_setup", "JupyterCell", "tbm.disable()");
  self_module().attr("_disable")(py::arg("print_messages") = print_messages);
}

void enable_rich_pandas_df() {
  log_event("log_jupyter_action", "ipython startup", "auto_import tabloom");
  // the start-up file calls this in every new kernel: it switches the rich display on there
  tbm::import_attr("tabloom.setup.ipython_display", "extend_pandas_ipython_display")();
}

void create_or_reset_startup_file() {
  py::object file = startup_file();
  // unlink raises for a path that does not exist, hence the test. Afterwards the file exists and
  // is empty.
  if (tbm::truthy(file.attr("exists")())) file.attr("unlink")();
  file.attr("touch")();
}

// Switched-off lines are kept as comments, so a user can activate them by hand. The display line
// uses the name `tbm`, so it depends on the import line being active; the callers here pass both
// flags with the same value. With both false, the try body holds two comments and `pass`, which
// keeps it valid Python. The bare except in the script lets the kernel start even when tabloom
// cannot be imported.
void create_auto_startup_file(bool auto_import, bool extend_pandas_df) {
  std::string import_line = "import tabloom as tbm";
  if (!auto_import) import_line = "# " + import_line;
  std::string display_line = "tbm._enable_rich_pandas_df()";
  if (!extend_pandas_df) display_line = "# " + display_line;
  std::string content =
      "\n"
      "# HOW TO DEACTIVATE AUTO-IMPORT:\n"
      "# if you dont want to auto-import tabloom, you have two options:\n"
      "# 0) if you want to disable the auto-import but sometimes keep using tabloom\n"
      "#    you can uncomment the import statement below\n"
      "# 1) if you never want to use tabloom again, you can delete this file\n"
      "\n"
      "try:\n"
      "    " +
      import_line + "\n    " + display_line + "\n    pass\nexcept:\n    pass\n";
  startup_file().attr("write_text")(content);
}

void maybe_print(const std::string& message, bool should_print) {
  if (should_print) print(message);
}

void maybe_print_startup_folder_error(bool should_print) {
  self_module().attr("maybe_print")(
      "Error: Could not find the default IPython startup folder at " + tbm::to_str(startup_folder()), should_print);
}

// Returns whether the start-up file was written.
bool update_startup_file(bool auto_import, bool extend_pandas_df) {
  py::module_ m = self_module();
  // A missing folder is reported and not created. The notice is printed even when the caller asked
  // for no messages, because true is passed for it.
  if (!tbm::truthy(startup_folder().attr("exists")())) {
    m.attr("maybe_print_startup_folder_error")(true);
    return false;
  }
  try {
    m.attr("_create_or_reset_startup_file")();
    m.attr("_create_auto_startup_file")(py::arg("auto_import") = auto_import,
                                        py::arg("extend_pandas_df") = extend_pandas_df);
  } catch (py::error_already_set& e) {
    // Ordinary errors become a false result, while KeyboardInterrupt and SystemExit do not derive
    // from Exception and travel on. A failure between the two steps can leave an empty script,
    // which does nothing at kernel start.
    if (!e.matches(PyExc_Exception)) throw;
    print("tabloom error: there was an error when updating the startup file");
    return false;
  }
  return true;
}

void do_enable(bool print_messages) {
  py::module_ m = self_module();
  tbm::import_attr("tabloom.setup.ipython_display", "extend_pandas_ipython_display")();
  // The result decides which message is truthful: both branches have the display active in this
  // kernel, but a false result means new kernels were not set up.
  bool written = tbm::truthy(m.attr("_update_startup_file")(py::arg("auto_import") = true,
                                                       py::arg("extend_pandas_df") = true));
  if (written) {
    m.attr("maybe_print")(
        "Success: the tabloom extension was enabled successfully. You can disable it via 'tbm.disable()'. "
        "You will now see a magic tabloom button when you display your dataframes, for example via 'df'",
        print_messages);
  } else {
    m.attr("maybe_print")(
        "The tabloom extension was enabled for this kernel only: the startup file could not be written, so new "
        "kernels will not show the tabloom button. You can disable it via 'tbm.disable()'.",
        print_messages);
  }
}

std::string goodbye_message() {
  std::string message = "The tabloom extension was disabled. You can enable it again via 'tbm.enable()'.";
  std::string contact = tbm::to_str(tbm::import_attr("tabloom.config", "get_option")("deployment.contact_email"));
  // An empty contact setting leaves out the request for feedback along with the signature.
  if (!contact.empty()) {
    message +=
        " In case that tabloom was not helpful to you, we are sorry and would like to fix this. Please write us "
        "a quick mail to " +
        contact + " so that we can serve you better in the future. Best regards, " +
        tbm::to_str(self_module().attr("SIGNATURE"));
  }
  return message;
}

void do_disable(bool print_messages) {
  py::module_ m = self_module();
  tbm::import_attr("tabloom.setup.ipython_display", "reset_pandas_ipython_display")();
  bool written = tbm::truthy(m.attr("_update_startup_file")(py::arg("auto_import") = false,
                                                       py::arg("extend_pandas_df") = false));
  // A failed write matters only if a script is still there to switch the display on again. If the
  // start-up folder is missing, the update returns false but no file exists either, so the normal
  // goodbye is correct. If an existing file could not be rewritten, the other message names it.
  if (written || !tbm::truthy(startup_file().attr("exists")())) {
    m.attr("maybe_print")(goodbye_message(), print_messages);
  } else {
    m.attr("maybe_print")("The tabloom extension was disabled for this kernel only: the startup file " +
                              tbm::to_str(startup_file()) +
                              " could not be rewritten, so new kernels may still enable it. You can delete that "
                              "file to disable tabloom in new kernels.",
                          print_messages);
  }
}

void maybe_add_autostartup_file() {
  py::module_ m = self_module();
  if (!tbm::truthy(startup_folder().attr("exists")())) return;
  // An existing script is left as it is, so one written by enable() stays active. Otherwise an
  // inactive template is created, with both statements commented out.
  if (tbm::truthy(startup_file().attr("exists")())) return;
  try {
    m.attr("_create_or_reset_startup_file")();
    m.attr("_create_auto_startup_file")(py::arg("auto_import") = false, py::arg("extend_pandas_df") = false);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    print("tabloom error: unable to add autostartup file");
  }
}

}  // namespace

PYBIND11_MODULE(import_, m) {
  m.doc() = "tbm.enable() and tbm.disable(): the rich display of dataframes, now and in later kernels.";
  // module_getattr takes `Path` from the module's namespace, so it must be bound before either
  // start-up path is requested.
  m.attr("Path") = tbm::import_attr("pathlib", "Path");
  py::module_ helper = py::module_::import("tabloom.helper");
  m.attr("log_jupyter_action") = helper.attr("log_jupyter_action");
  m.attr("log_setup") = helper.attr("log_setup");
  py::module_ analytics = py::module_::import("tabloom.analytics");
  m.attr("analytics") = analytics;
  m.attr("logging") = py::module_::import("logging");
  m.attr("SIGNATURE") = "the tabloom developers";

  // The analytics client's own log output stays out of the notebook.
  m.attr("logging").attr("getLogger")("segment").attr("setLevel")("CRITICAL");
  // The write key is a setting of the deployment; without one no event is sent.
  py::object key = tbm::import_attr("tabloom.config", "get_option")("deployment.analytics_write_key");
  // The key is set before the import event is logged just below. An empty setting becomes None;
  // the cast gives both branches of the conditional the same type.
  analytics.attr("write_key") = tbm::truthy(key) ? key : py::object(py::none());
  m.attr("log_jupyter_action")("other", "JupyterCell", "import tabloom");
  // a first chart should not wait for plotly's imports: they run once this cell has ended
  tbm::import_attr("tabloom.helper.utils", "warm_plotting_imports_when_idle")();

  // Python consults a module-level `__getattr__` after the normal lookup fails, which is what
  // makes the two start-up paths lazy.
  m.def("__getattr__", &module_getattr, py::arg("name"));
  m.def("enable", &enable, py::arg("print_messages") = true,
        "Shows the tabloom button above every displayed dataframe, in this kernel and in new ones.");
  m.def("disable", &disable, py::arg("print_messages") = true,
        "Shows pandas' own output for dataframes again, in this kernel and in new ones.");
  // The generated script calls this function by its Python name, so renaming it would break
  // scripts already written on users' machines, and their bare except would hide the error.
  m.def("_enable_rich_pandas_df", &enable_rich_pandas_df,
        "Called by the IPython startup file: switches the tabloom display of dataframes on.");
  // The functions above call these helpers by attribute name and partly by keyword, so names and
  // argument names must change together with those calls.
  m.def("_create_or_reset_startup_file", &create_or_reset_startup_file);
  m.def("_create_auto_startup_file", &create_auto_startup_file, py::arg("auto_import") = false,
        py::arg("extend_pandas_df") = false);
  m.def("maybe_print", &maybe_print, py::arg("message"), py::arg("should_print"));
  m.def("maybe_print_startup_folder_error", &maybe_print_startup_folder_error, py::arg("should_print"));
  m.def("_update_startup_file", &update_startup_file, py::arg("auto_import") = false,
        py::arg("extend_pandas_df") = false);
  m.def("_enable", &do_enable, py::arg("print_messages") = true);
  m.def("_disable", &do_disable, py::arg("print_messages") = true);
  m.def("_maybe_add_autostartup_file", &maybe_add_autostartup_file);
}
