// Export to a CSV file: the current frame, without its row numbers, written with the typed
// value separator. An existing file is replaced only after the user confirmed it.
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.views.csv_saver";

// Resolved at call time, because names such as Text, Button and notification are attributes of the
// module and not C++ symbols.
py::object mod_attr(const char* name) { return tbm::import_module(kMod).attr(name); }
py::object os_path() { return tbm::import_module("os").attr("path"); }

// Replaces whatever the outlet showed, so a new notice also removes an open question about
// replacing a file, together with its button.
void show_message(py::object self, py::handle widgets) { tbm::replace_children(self.attr("message_outlet"), widgets); }

// The text is taken as markup, so callers escape paths and error texts before they build it.
void show_notice(py::object self, const std::string& html, const char* type) {
  show_message(self, py::make_tuple(mod_attr("notification")(html, py::arg("type") = type)));
}

void render(py::object self) {
  // On the first render none of these attributes exist yet; on later ones the old widgets are
  // closed before new ones take their names.
  for (const char* name : {"path_input", "separator_input", "export_button", "message_outlet"}) {
    if (py::hasattr(self, name)) tbm::close_widget_tree(self.attr(name));
  }
  std::string suggestion = tbm::suggested_name(self.attr("frame_keeper"), ".csv", "df.csv");
  py::object Text = mod_attr("Text");
  // One callback serves Enter in either field and the button, so all three start the same export
  // without consent to replace a file.
  py::object on_export = tbm::bound(self, "_on_export");
  self.attr("path_input") = Text(py::arg("description") = "File path",
                                 py::arg("placeholder") = "E.g. data.csv or /home/user/data.csv",
                                 py::arg("value") = suggestion, py::arg("width") = "lg", py::arg("on_submit") = on_export);
  self.attr("separator_input") =
      Text(py::arg("description") = "CSV value separator",
           py::arg("placeholder") = "E.g. comma (,), semicolon (;) or others", py::arg("value") = ",",
           py::arg("width") = "lg", py::arg("on_submit") = on_export);
  self.attr("export_button") = mod_attr("Button")(py::arg("description") = "Export", py::arg("style") = "primary",
                                                  py::arg("on_click") = on_export);
  self.attr("message_outlet") = mod_attr("widgets").attr("VBox")();
  self.attr("_confirmed_path") = py::none();
  self.attr("set_title")("Export to CSV");
  self.attr("set_content")(self.attr("path_input"), self.attr("separator_input"), mod_attr("VSpace")("xl"),
                           self.attr("export_button"), self.attr("message_outlet"));
}

// Operating system errors carry a strerror, which leaves out the error number and file name: a
// PermissionError reads "PermissionError: Permission denied". Exceptions without one fall back to
// their message.
std::string error_text(const py::error_already_set& e) {
  py::object value = e.value();
  py::object strerror = py::getattr(value, "strerror", py::none());
  std::string type = tbm::to_str(py::type::of(value).attr("__name__"));
  std::string text = strerror.is_none() ? tbm::exception_message(value) : tbm::to_str(strerror);
  return "<b>" + tbm::html_escape(type) + "</b>: " + tbm::html_escape(text);
}

// Writes the file; `overwrite` is the path the user agreed to replace (None: none).
void export_csv(py::object self, py::object overwrite) {
  py::object p = os_path();
  // Surrounding blanks are dropped, so a path of spaces alone counts as empty.
  py::str typed = py::str(self.attr("path_input").attr("value")).attr("strip")();
  if (py::len(typed) == 0) {
    show_notice(self, "<b>Error:</b> Please enter the path of the file to write.", "error");
    return;
  }
  // The absolute form makes the path comparable with the one the user confirmed and gives a bare
  // file name a folder to check: data.csv typed while working in /home/user becomes
  // /home/user/data.csv.
  py::object path = p.attr("abspath")(typed);
  // Only for display: the file operations below use the unescaped path.
  py::str shown = tbm::escaped(path);
  py::object folder = p.attr("dirname")(path);
  if (!tbm::truthy(p.attr("isdir")(folder))) {
    show_notice(self, "<b>Error:</b> The folder <b>" + tbm::to_str(tbm::escaped(folder)) + "</b> does not exist.",
                "error");
    return;
  }
  // Tested before the existence check, since a folder exists too and would otherwise bring up the
  // offer to replace it.
  if (tbm::truthy(p.attr("isdir")(path))) {
    show_notice(self, "<b>Error:</b> <b>" + tbm::to_str(shown) + "</b> is a folder. Please enter a file name.", "error");
    return;
  }
  // Consent holds for one path only. If the user was asked about a.csv and then types the name of
  // an existing b.csv before pressing the button, overwrite differs from path and the question is
  // asked again for b.csv.
  if (tbm::truthy(p.attr("exists")(path)) && !(!overwrite.is_none() && overwrite.equal(path))) {
    py::list items;
    items.append(mod_attr("notification")("The file <b>" + tbm::to_str(shown) +
                                              "</b> already exists. Do you want to replace it?",
                                          py::arg("type") = "warning"));
    // The partial fixes the path the question was about and the click adds the button, which gives
    // _on_confirm its two arguments. The export then starts over and reads both fields again, so
    // every check is repeated.
    items.append(mod_attr("Button")(py::arg("description") = "Replace file", py::arg("style") = "primary",
                                    py::arg("on_click") = tbm::partial(tbm::bound(self, "_on_confirm"), path)));
    show_message(self, items);
    return;
  }
  // Escapes are resolved before the length is tested, so a typed \t can count as one tab
  // character. The text is not stripped, because a space or a tab is a possible separator.
  py::object sep = tbm::typed_escapes(py::str(self.attr("separator_input").attr("value")));
  // the CSV writer takes a separator of one character and refuses anything else in its own words
  if (py::len(sep) != 1) {
    show_notice(self, "<b>Error:</b> The field <b>CSV value separator</b> takes exactly one character, e.g. "
                      "<b>,</b> or <b>;</b> or <b>\\t</b> for a tab.<br>Please type one character", "error");
    return;
  }
  // A view without a frame keeper can still be rendered, so the missing frame is reported here,
  // before the write.
  py::object fk = self.attr("frame_keeper");
  if (fk.is_none()) {
    show_notice(self, "<b>Error:</b> There is no data frame to export.", "error");
    return;
  }
  try {
    // through a temporary file: a failed write leaves neither a broken file nor a destroyed earlier one
    tbm::write_replacing(path, tbm::partial(fk.attr("get_current_df")().attr("to_csv"), py::arg("sep") = sep,
                                            py::arg("index") = false));
  } catch (py::error_already_set& e) {
    // Ordinary failures, such as a full disk or a denied permission, become a notice in the view;
    // KeyboardInterrupt and SystemExit go on to the caller.
    if (!e.matches(PyExc_Exception)) throw;
    show_notice(self, "<b>Error:</b> The file <b>" + tbm::to_str(shown) + "</b> could not be written: " + error_text(e),
                "error");
    return;
  }
  // Reached only after the write succeeded, since each earlier failure returns; the log therefore
  // holds no refused or failed attempts.
  mod_attr("log_action")("export", self, "export to csv");
  show_notice(self, "The data was exported to <b>" + tbm::to_str(shown) + "</b>.", "success");
}

}  // namespace

PYBIND11_MODULE(csv_saver, m) {
  m.doc() = "Export of the current frame to a CSV file.";
  // Has to run before the class is built, because Viewable is read from the module as its base
  // class.
  tbm::import_attr("tabloom.helper.utils", "_bind_export_view_names")(m);

  tbm::PyClass("CsvSaverView", {m.attr("Viewable")})
      .doc("Writes the current frame to the typed CSV file path with the typed value separator.")
      .def("render", &render)
      .def("export", &export_csv, py::arg("overwrite") = py::none(),
           "Writes the file; an existing file only when `overwrite` is its absolute path.")
      .def("_on_export", [](py::object self, py::object) { self.attr("export")(); }, py::arg("widget"))
      .def("_on_confirm", [](py::object self, py::object path, py::object) { self.attr("export")(path); },
           py::arg("path"), py::arg("button"))
      .build(m);
}
