// Export to a notebook variable: a copy of the current frame is bound under the typed name,
// so that later work in the notebook leaves the interface's frames alone. An existing
// variable is replaced only when it holds a dataframe and the user confirmed it.
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.views.variable_saver";

py::object mod_attr(const char* name) { return tbm::import_module(kMod).attr(name); }

void show_message(py::object self, py::object notice) {
  tbm::replace_children(self.attr("message_outlet"), py::make_tuple(notice));
}

void render(py::object self) {
  for (const char* name : {"name_input", "export_button", "message_outlet"}) {
    if (py::hasattr(self, name)) tbm::close_widget_tree(self.attr(name));
  }
  std::string suggestion = tbm::suggested_name(self.attr("frame_keeper"), "_export", "df_export");
  self.attr("name_input") =
      mod_attr("Text")(py::arg("description") = "Variable name", py::arg("placeholder") = "E.g. df_export",
                       py::arg("value") = suggestion, py::arg("width") = "lg",
                       py::arg("on_submit") = tbm::bound(self, "_on_export"));
  self.attr("export_button") = mod_attr("Button")(py::arg("description") = "Export", py::arg("style") = "primary",
                                                  py::arg("on_click") = tbm::bound(self, "_on_export"));
  self.attr("message_outlet") = mod_attr("widgets").attr("VBox")();
  self.attr("set_title")("Export to variable");
  self.attr("set_content")(self.attr("name_input"), mod_attr("VSpace")("xl"), self.attr("export_button"),
                           self.attr("message_outlet"));
}

// The question before an existing notebook variable is replaced; a variable that holds one of
// the interface's own frames says so.
void ask_before_replacing(py::object self, py::object fk, py::str name) {
  py::object existing = fk.attr("symbols")[name];
  std::string shown = tbm::to_str(tbm::escaped(name));
  std::string text = "The variable <b>" + shown + "</b> already exists";
  if (existing.is(fk.attr("get_initial_df")())) {
    text += " and holds the dataframe that this interface started from";
  } else if (existing.is(fk.attr("get_current_df")())) {
    text += " and holds the current dataframe of this interface";
  }
  text += ". Do you want to replace it?";
  py::list items;
  items.append(mod_attr("notification")(text, py::arg("type") = "warning"));
  items.append(mod_attr("Button")(py::arg("description") = "Replace variable", py::arg("style") = "primary",
                                  py::arg("on_click") = tbm::partial(tbm::bound(self, "_on_confirm"), name)));
  tbm::replace_children(self.attr("message_outlet"), items);
}

// Binds the copy; an existing variable only when `overwrite` is its name (None: none).
void export_variable(py::object self, py::object overwrite) {
  py::object notification = mod_attr("notification");
  try {
    py::str name = py::str(self.attr("name_input").attr("value")).attr("strip")();
    py::object fk = self.attr("frame_keeper");
    if (fk.is_none()) tbm::raise_tabloom_error("There is no data frame to export.");
    // a variable that holds a dataframe is replaced after a question; any other is kept
    tbm::check_new_frame_name(name, fk.attr("symbols"), tbm::to_str(self.attr("name_input").attr("description")));
    if (py::dict(fk.attr("symbols")).contains(name) && !(!overwrite.is_none() && overwrite.equal(name))) {
      ask_before_replacing(self, fk, name);
      return;
    }
    py::object copy = fk.attr("get_current_df")().attr("copy")();
    fk.attr("symbols")[name] = copy;
    mod_attr("log_action")("export", self, "export to variable");
    show_message(self, notification("The data was exported to the variable <b>" + tbm::to_str(tbm::escaped(name)) +
                                        "</b>.",
                                    py::arg("type") = "success"));
  } catch (py::error_already_set& e) {
    if (!tbm::is_tabloom_error(e)) throw;
    show_message(self, notification(tbm::exception_message(e.value()), py::arg("type") = "error"));
  }
}

}  // namespace

PYBIND11_MODULE(variable_saver, m) {
  m.doc() = "Export of the current frame to a notebook variable.";
  tbm::import_attr("tabloom.helper.utils", "_bind_export_view_names")(m);

  tbm::PyClass("VariableSaverView", {m.attr("Viewable")})
      .doc("Binds a copy of the current frame in the notebook under the typed variable name.")
      .def("render", &render)
      .def("export", &export_variable, py::arg("overwrite") = py::none(),
           "Binds a copy of the current frame under the typed name; an existing variable only when "
           "`overwrite` is its name.")
      .def("_on_export", [](py::object self, py::object) { self.attr("export")(); }, py::arg("widget"))
      .def("_on_confirm", [](py::object self, py::object name, py::object) { self.attr("export")(name); },
           py::arg("name"), py::arg("button"))
      .build(m);
}
