// The notice that a newer tabloom release is on the package index.
//
// The index is asked at most once per process, on a background thread, and only when its
// address is set ("deployment.package_index_url"). Until the answer is known a render gets an
// empty placeholder box, which receives the notice when the answer says that one is due.
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.version";

// The functions below fetch their helpers and shared state as attributes of the imported module at
// call time, so rebinding a name there, such as PYPI_TABLOOM_URL, changes what this code uses.
py::module_ self_module() { return py::module_::import(kMod); }

// Makes up for a failed import at module load: the first call that finds no notification attribute
// imports it and stores it on the module for later calls.
py::object notification_function() {
  py::module_ m = self_module();
  if (!py::hasattr(m, "notification")) m.attr("notification") = tbm::import_attr("tabloom.helper", "notification");
  return m.attr("notification");
}

py::object new_notice() {
  return notification_function()(self_module().attr("NEW_VERSION_MESSAGE"), py::arg("type") = "warning");
}

py::object empty_html() { return self_module().attr("widgets").attr("HTML")(); }

// Holds a threading lock for the lifetime of the guard.
class LockGuard {
 public:
  // If acquire raises, the constructor does not complete and the destructor never runs, so a lock
  // that was not obtained is not released.
  explicit LockGuard(py::object lock) : lock_(std::move(lock)) { lock_.attr("acquire")(); }
  ~LockGuard() {
    // Destructors are noexcept by default, so a Python error leaving this one would terminate the
    // process.
    try {
      lock_.attr("release")();
    } catch (py::error_already_set&) {
    }
  }
  // A copy would release the same lock a second time.
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  py::object lock_;
};

bool switch_on() { return tbm::truthy(self_module().attr("_config").attr("SHOW_NEW_VERSION_NOTIFICATION")); }

// ---------------------------------------------------------------------------------------

py::object version_str_to_obj(py::object version_str) {
  // Version objects compare number by number: 0.10.0 ranks above 0.9.0, whereas plain text would
  // order them the other way round.
  return self_module().attr("packaging").attr("version").attr("Version")(version_str);
}

// A timeout of None lets requests wait without limit. Connection errors and timeouts reach the
// caller as requests raises them.
py::object get_latest_tabloom_version(py::object timeout) {
  py::module_ m = self_module();
  py::object url = m.attr("PYPI_TABLOOM_URL");
  // with no address of the package index set, no request is made
  if (!tbm::truthy(url)) tbm::raise(PyExc_RuntimeError, "No package index address is set");
  py::object result = m.attr("requests").attr("get")(url, py::arg("timeout") = timeout);
  py::object version_str;
  // Both a body that is not JSON and one without info or version end up as a RuntimeError that
  // carries the original exception as its second argument.
  try {
    version_str = result.attr("json")()["info"]["version"];
  } catch (py::error_already_set& e) {
    // KeyboardInterrupt and SystemExit do not derive from Exception, so they pass through
    // unchanged.
    if (!e.matches(PyExc_Exception)) throw;
    py::object error = tbm::builtin("RuntimeError")("Got unexpected response from PyPI", e.value());
    PyErr_SetObject(PyExc_RuntimeError, error.ptr());
    throw py::error_already_set();
  }
  // Parsed outside the try block, so a malformed version string raises the parser's own error
  // instead of the RuntimeError above.
  return m.attr("_version_str_to_obj")(version_str);
}

py::object get_installed_tabloom_version() {
  py::module_ m = self_module();
  return m.attr("_version_str_to_obj")(m.attr("__version__"));
}

bool should_show_new_version_notification() {
  if (!switch_on()) return false;
  py::module_ m = self_module();
  py::object installed, latest;
  try {
    installed = m.attr("_get_installed_tabloom_version")();
    // One second limits the connection attempt and each wait for data, not the whole request.
    latest = m.attr("_get_latest_tabloom_version")(py::arg("timeout") = 1);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    // An unanswered question counts as "no newer version", so a failed request looks the same to
    // callers as an up-to-date installation.
    return false;
  }
  // The comparison is strict: an installed version equal to or ahead of the index gives false.
  return tbm::truthy(latest.attr("__gt__")(installed));
}

// Runs once per process on a background thread: asks the index and fills the placeholders
// that renders received meanwhile.
void run_check() {
  py::module_ m = self_module();
  bool due = false;
  try {
    due = tbm::truthy(m.attr("_should_show_new_version_notification")());
  } catch (py::error_already_set& e) {
    // With the error swallowed, due stays false and is still recorded below, so later renders get
    // a plain empty widget instead of joining a list that nobody will read again.
    if (!e.matches(PyExc_Exception)) throw;
  }
  py::list waiting;
  {
    // Storing the answer and taking the list must be one locked step. A render that still sees
    // None has added its placeholder before the list is taken, and a later one sees the answer.
    // Otherwise a placeholder could be added too late and stay empty.
    LockGuard guard(m.attr("_lock"));
    m.attr("_notice_due") = py::bool_(due);
    waiting = m.attr("_waiting");
    m.attr("_waiting") = py::list();
  }
  // The switch is read again because it may have been turned off while the request was running.
  if (!due || !switch_on()) return;
  for (auto ref : waiting) {
    // Calling a weak reference gives None once its widget has been collected.
    py::object box = ref();
    if (box.is_none() || box.attr("comm").is_none()) continue;  // gone or closed meanwhile
    box.attr("children") = py::make_tuple(new_notice());
  }
}

py::object maybe_show_new_version_notification() {
  py::module_ m = self_module();
  // Leaves before any state is touched, so with the switch off or no address set no thread is
  // started.
  if (!switch_on() || !tbm::truthy(m.attr("PYPI_TABLOOM_URL"))) return empty_html();
  py::object placeholder = py::none();
  py::object due;
  bool start = false;
  {
    LockGuard guard(m.attr("_lock"));
    due = m.attr("_notice_due");
    if (due.is_none()) {
      placeholder = m.attr("widgets").attr("VBox")();
      // Held weakly, so this list does not keep the widgets of discarded views alive.
      m.attr("_waiting").attr("append")(tbm::weakref(placeholder));
      // Read and set under the lock: of several simultaneous renders only the first sees false and
      // starts the check. The flag is not reset, so a failed check is not repeated.
      start = !tbm::truthy(m.attr("_check_started"));
      m.attr("_check_started") = true;
    }
  }
  if (!due.is_none()) return tbm::truthy(due) ? new_notice() : empty_html();
  // Started after the guard is gone, because _run_check acquires the same lock and a
  // threading.Lock cannot be taken twice.
  if (start) tbm::import_attr("tabloom.helper", "execute_asynchronously")(m.attr("_run_check"));
  return placeholder;
}

}  // namespace

PYBIND11_MODULE(version, m) {
  m.doc() = "The notice that a newer tabloom release is available: maybe_show_new_version_notification().";
  m.attr("requests") = py::module_::import("requests");
  m.attr("packaging") = py::module_::import("packaging");
  // Importing packaging alone does not load its version submodule, which _version_str_to_obj
  // reaches as an attribute.
  py::module_::import("packaging.version");
  m.attr("widgets") = py::module_::import("ipywidgets");
  m.attr("_config") = py::module_::import("tabloom.config");
  try {
    m.attr("notification") = tbm::import_attr("tabloom.helper", "notification");
  } catch (py::error_already_set& e) {
    // bound at the first use instead
    if (!e.matches(PyExc_ImportError) && !e.matches(PyExc_AttributeError)) throw;
  }
  m.attr("__version__") = tbm::import_attr("tabloom", "__version__");

  py::object get_option = tbm::import_attr("tabloom.config", "get_option");
  std::string docs = tbm::to_str(get_option("deployment.docs_url"));
  while (!docs.empty() && docs.back() == '/') docs.pop_back();
  // Read once at module load; a later change of the option does not reach this attribute.
  m.attr("PYPI_TABLOOM_URL") = get_option("deployment.package_index_url");
  m.attr("UPDATE_TABLOOM_VERSION_URL") = docs.empty() ? std::string() : docs + "/update";
  m.attr("TABLOOM_RELEASE_HISTORY_URL") = docs.empty() ? std::string() : docs + "/release-history";
  // The addresses are escaped because they sit inside quoted href attributes. Both links are empty
  // when no documentation address is set.
  m.attr("NEW_VERSION_MESSAGE") =
      "<br>    A new tabloom version is available. <a href=\"" +
      tbm::html_escape(tbm::to_str(m.attr("TABLOOM_RELEASE_HISTORY_URL"))) +
      "\" target=\"_blank\">See what's new</a> and <a href=\"" +
      tbm::html_escape(tbm::to_str(m.attr("UPDATE_TABLOOM_VERSION_URL"))) +
      "\" target=\"_blank\">click here to upgrade</a>.<br>";

  // The answer of the index, once known: None until then.
  m.attr("_notice_due") = py::none();
  m.attr("_check_started") = false;
  m.attr("_waiting") = py::list();
  // Guards _notice_due, _check_started and _waiting, which renders and the background check share.
  m.attr("_lock") = tbm::import_attr("threading", "Lock")();

  m.def("_version_str_to_obj", &version_str_to_obj, py::arg("version_str"));
  m.def("_get_latest_tabloom_version", &get_latest_tabloom_version, py::arg("timeout") = py::none(),
        "The newest version on the package index; raises when the index cannot be asked.");
  m.def("_get_installed_tabloom_version", &get_installed_tabloom_version);
  m.def("_should_show_new_version_notification", &should_show_new_version_notification,
        "Asks the package index whether a newer version than the installed one exists.");
  m.def("maybe_show_new_version_notification", &maybe_show_new_version_notification,
        "The new-version notice, or an empty widget; never waits for the package index.");
  m.def("_run_check", &run_check);
}
