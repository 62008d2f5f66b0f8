// Usage-analytics client. Events go nowhere unless a write key and the service's address
// ("deployment.analytics_url") are both set; the key is never printed or logged.
#include "tbm/tbm.h"

namespace {

py::module_ self_module() { return py::module_::import("tabloom.analytics"); }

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

bool track(const std::string& event, py::object properties) {
  py::module_ m = self_module();
  py::object key = m.attr("write_key");
  py::object url = tbm::import_attr("tabloom.config", "get_option")("deployment.analytics_url");
  if (!tbm::truthy(key) || !tbm::truthy(url) || !tbm::truthy(m.attr("send"))) return false;
  py::dict payload;
  payload["event"] = event;
  payload["anonymousId"] = m.attr("anonymous_id");
  payload["properties"] = properties.is_none() ? py::dict() : py::dict(properties);
  tbm::import_attr("tabloom.helper.utils", "execute_asynchronously")(m.attr("_post_event"), url, key, payload);
  return true;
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
}
