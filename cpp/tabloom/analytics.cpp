// Usage-analytics client. Events go nowhere unless a write key and the service's address
// ("deployment.analytics_url") are both set; the key is never printed or logged.
#include "tbm/tbm.h"

namespace {

py::module_ self_module() { return tbm::import_module("tabloom.analytics"); }

// Runs on a background thread: posts one event, every failure is dropped.
void post_event(py::str url, py::str key, py::dict payload) {
  py::object logger = tbm::import_attr("logging", "getLogger")("segment");
  try {
    tbm::import_attr("requests", "post")(url, py::arg("json") = payload,
                                         py::arg("auth") = py::make_tuple(key, ""),
                                         py::arg("timeout") = 2);
  } catch (py::error_already_set& e) {
    logger.attr("debug")("usage event not delivered: %s", py::str(py::type::handle_of(e.value()).attr("__name__")));
  }
}

// Events go out only with a write key, an address and sending switched on.
bool is_set_up() {
  py::module_ m = self_module();
  if (!tbm::truthy(m.attr("write_key")) || !tbm::truthy(m.attr("send"))) return false;
  return tbm::truthy(tbm::import_attr("tabloom.config", "get_option")("deployment.analytics_url"));
}

py::dict payload_of(const std::string& event, py::object properties) {
  py::dict payload;
  payload["event"] = event;
  payload["anonymousId"] = self_module().attr("anonymous_id");
  payload["properties"] = properties.is_none() ? py::dict() : py::dict(properties);
  return payload;
}

bool track(const std::string& event, py::object properties) {
  if (!is_set_up()) return false;
  py::object url = tbm::import_attr("tabloom.config", "get_option")("deployment.analytics_url");
  tbm::import_attr("tabloom.helper.utils", "execute_asynchronously")(self_module().attr("_post_event"), url,
                                                                     self_module().attr("write_key"),
                                                                     payload_of(event, properties));
  return true;
}

// Posts one event now and returns whether the service took it (an answer of success); for what
// the user must be told was sent. Every failure is a false.
bool deliver(const std::string& event, py::object properties) {
  if (!is_set_up()) return false;
  py::object url = tbm::import_attr("tabloom.config", "get_option")("deployment.analytics_url");
  try {
    py::object answer = tbm::import_attr("requests", "post")(
        url, py::arg("json") = payload_of(event, properties),
        py::arg("auth") = py::make_tuple(self_module().attr("write_key"), ""), py::arg("timeout") = 5);
    return tbm::truthy(answer.attr("ok"));
  } catch (py::error_already_set& e) {
    tbm::import_attr("logging", "getLogger")("segment").attr("debug")(
        "usage event not delivered: %s", py::str(py::type::handle_of(e.value()).attr("__name__")));
    return false;
  }
}

}  // namespace

PYBIND11_MODULE(analytics, m) {
  m.doc() = "Usage-analytics client: track(event, properties). Sends nothing without write_key.";
  m.attr("write_key") = py::none();
  m.attr("send") = true;
  m.attr("anonymous_id") = py::str(tbm::import_attr("uuid", "uuid4")());
  m.def("track", &track, py::arg("event"), py::arg("properties") = py::none(),
        "Sends one usage event in the background; returns whether it was handed on.");
  m.def("_post_event", &post_event);
  m.def("is_set_up", &is_set_up, "Whether events can be sent: write key, address and sending are set.");
  m.def("deliver", &deliver, py::arg("event"), py::arg("properties") = py::none(),
        "Sends one usage event now; returns whether the service accepted it.");
}
