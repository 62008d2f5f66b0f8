// "Not found what you're looking for?": the user describes a missing feature and sends it.
//
// With the usage analytics set up, Send delivers it as the usage event "missing feature" and
// says so only once the service took it. Otherwise, with a contact e-mail address set, the
// view offers a mailto link that carries the request (URL-encoded). With neither, it says
// that requests cannot be sent from this installation. Both addresses are deployment
// settings; nothing is requested without them.
#include "tbm/tbm.h"

#include <string>

namespace {

constexpr const char* kMod = "tabloom.views.request_feature";

const char* const kQuestion = "What are you looking for?";
const char* const kCannotSend = "Feature requests cannot be sent from this installation.";

py::object notice(const std::string& html, const char* type) {
  return tbm::import_attr("tabloom.helper", "notification")(html, "type"_a = type);
}

void view_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "RequestFeature", self).attr("__init__")(*args, **kwargs);
  py::object widgets = tbm::import_module("ipywidgets");
  self.attr("request_input") = widgets.attr("Textarea")(
      "placeholder"_a = "Describe the transformation or view that you miss",
      "layout"_a = widgets.attr("Layout")("width"_a = "100%", "height"_a = "120px"));
  self.attr("send_button") = tbm::import_attr("tabloom.widgets", "Button")(
      "description"_a = "Send", "style"_a = "primary", "on_click"_a = tbm::bound(self, "_on_send_click"));
  self.attr("answer_outlet") = widgets.attr("VBox")();
}

void view_render(py::object self) {
  self.attr("set_title")("Not found what you're looking for?");
  self.attr("set_content")(tbm::ipywidget("HTML")(std::string("<b>") + kQuestion + "</b>"), self.attr("request_input"),
                           self.attr("send_button"), self.attr("answer_outlet"));
}

void show_answer(py::object self, py::object answer) {
  py::object previous = self.attr("answer_outlet").attr("children");
  py::list children;
  children.append(answer);
  self.attr("answer_outlet").attr("children") = children;
  for (auto child : previous) tbm::close_widget_tree(child);
}

std::string mailto_link(py::str address, py::str request) {
  py::object quote = tbm::import_attr("urllib.parse", "quote");
  std::string href = "mailto:" + tbm::to_str(quote(address, "safe"_a = "@")) +
                     "?subject=" + tbm::to_str(quote("tabloom feature request", "safe"_a = "")) +
                     "&body=" + tbm::to_str(quote(request, "safe"_a = ""));
  return "<a href=\"" + tbm::html_escape(href) + "\" target=\"_blank\">" + tbm::html_escape(tbm::to_str(address)) +
         "</a>";
}

// Returns what the user was told: "sent", "mail", "unavailable" or "empty".
std::string send_request(py::object self) {
  py::str request = py::str(self.attr("request_input").attr("value")).attr("strip")();
  if (py::len(request) == 0) {
    show_answer(self, notice("Please describe what you are looking for first", "warning"));
    return "empty";
  }
  py::module_ analytics = tbm::import_module("tabloom.analytics");
  if (tbm::truthy(analytics.attr("is_set_up")())) {
    py::dict properties;
    properties["category"] = "general";
    properties["view"] = "RequestFeature";
    properties["action"] = "missing feature";
    properties["feature"] = request;
    if (tbm::truthy(analytics.attr("deliver")("action", properties))) {
      show_answer(self, notice("Thank you! Your request was sent.", "success"));
      return "sent";
    }
  }
  py::object address = tbm::import_attr("tabloom.config", "get_option")("deployment.contact_email");
  if (tbm::truthy(address)) {
    show_answer(self, notice("Please send your request by e-mail to " + mailto_link(py::str(address), request) +
                                 " (the link opens your e-mail program with the request filled in).",
                             "info"));
    return "mail";
  }
  show_answer(self, notice(kCannotSend, "warning"));
  return "unavailable";
}

}  // namespace

PYBIND11_MODULE(request_feature, m) {
  m.doc() = "The view that asks for a missing feature.";
  tbm::PyClass("RequestFeature", {tbm::import_attr("tabloom.helper", "Viewable")})
      .doc("Let us know so that we can build it for you!")
      .def("__init__", &view_init)
      .def("render", &view_render)
      .def("send", &send_request, "Sends the typed request; returns what the user was told.")
      .def("_on_send_click", [](py::object self, py::object) { send_request(self); }, py::arg("button"))
      .build(m);
}
