// Small classes built with the toolkit, for the toolkit's own tests: a DOMWidget with
// synchronised traits, a cooperative mixin, and a box that combines both.
#include "tbm/tbm.h"

namespace {

// Given to super_of together with the class name in the constructors of Probe, ProbeMixin and
// MixedBox.
constexpr const char* kMod = "tabloom._toolkit_check";

// The base constructor goes first, because the widget must be set up before on_msg can register on
// it. The dispatcher exists before the handler is registered, so a ping always finds it.
void probe_init(py::object self, py::kwargs kwargs) {
  tbm::super_of(kMod, "Probe", self).attr("__init__")(**kwargs);
  self.attr("_ping_callbacks") = tbm::import_attr("ipywidgets", "CallbackDispatcher")();
  self.attr("on_msg")(tbm::bound(self, "_handle_message"));
}

// Takes what ipywidgets passes to an on_msg callback: the widget, the content and the buffers. A
// message without a type reads as "" and, like any type other than "ping", changes nothing.
void handle_message(py::object self, py::object widget, py::dict content, py::object buffers) {
  std::string type = py::str(content.attr("get")("type", "")).cast<std::string>();
  if (type == "ping") {
    // Stored before the callbacks run, so they see the new value: a ping at count 2 shows them
    // count 3 and doubled 6. As count is a synchronised trait, the assignment also updates the
    // browser's model.
    self.attr("count") = self.attr("count").cast<int>() + 1;
    self.attr("_ping_callbacks")(self);
  }
}

}  // namespace

PYBIND11_MODULE(_toolkit_check, m) {
  py::module_ widgets = py::module_::import("ipywidgets");
  // describe looks get_label up on self, so a Python subclass that overrides get_label changes its
  // result; on a plain Probe the call raises. The label property is a second name for the value
  // trait, and writing to it synchronises as well.
  tbm::PyClass("Probe", {widgets.attr("DOMWidget")})
      .doc("A widget built in C++.")
      .attr("_view_name", tbm::synced("Unicode", py::str("TbmProbeView")))
      .attr("_model_name", tbm::synced("Unicode", py::str("TbmProbeModel")))
      .attr("_view_module", tbm::synced("Unicode", py::str("tabloom")))
      .attr("_model_module", tbm::synced("Unicode", py::str("tabloom")))
      .attr("_view_module_version", tbm::synced("Unicode", tbm::import_attr("tabloom", "__widgets_version__")))
      .attr("_model_module_version", tbm::synced("Unicode", tbm::import_attr("tabloom", "__widgets_version__")))
      .attr("value", tbm::synced("Unicode", py::str("")))
      .attr("count", tbm::synced("Int", py::int_(0)))
      .attr("KIND", py::str("probe"))
      .def("__init__", &probe_init)
      .def("_handle_message", &handle_message, py::arg("widget"), py::arg("content"),
           py::arg("buffers") = py::none())
      .def(
          "on_ping",
          [](py::object self, py::object callback, bool remove) {
            // One method both adds and removes: with remove set, the dispatcher drops the
            // callback. Registering the same callback twice keeps it once.
            self.attr("_ping_callbacks").attr("register_callback")(callback, py::arg("remove") = remove);
          },
          py::arg("callback"), py::arg("remove") = false, "Registers a callback for 'ping' messages.")
      .def(
          "get_label", [](py::object) -> py::object { tbm::raise_not_implemented("TO BE OVERRIDEN"); },
          "TO BE OVERRIDEN")
      .def("describe", [](py::object self) { return "label: " + tbm::to_str(self.attr("get_label")()); })
      .property("doubled", [](py::object self) { return self.attr("count").cast<int>() * 2; })
      .property(
          "label", [](py::object self) { return self.attr("value"); },
          [](py::object self, py::object v) { self.attr("value") = v; })
      .def_classmethod(
          "make", [](py::object cls, py::kwargs kw) { return cls(**kw); }, "Builds an instance.")
      .def_static(
          "add", [](int a, int b) { return a + b; }, py::arg("a"), py::arg("b") = 1)
      .decorate(widgets.attr("register"))
      .build(m);

  tbm::PyClass("ProbeMixin", {tbm::builtin("object")})
      .def("__init__",
           [](py::object self, py::args args, py::kwargs kwargs) {
             // Taken out of kwargs before the call to super, since the next class in line would
             // otherwise receive an argument it does not know. It is None when not given.
             py::object mixin_value = kwargs.attr("pop")("mixin_value", py::none());
             tbm::super_of(kMod, "ProbeMixin", self).attr("__init__")(*args, **kwargs);
             self.attr("mixin_value") = mixin_value;
           })
      .build(m);

  // The mixin is read from m, so it has to be built first. Its place before VBox matters: the
  // super call below reaches ProbeMixin, which removes mixin_value and hands the remaining
  // arguments on to VBox.
  tbm::PyClass("MixedBox", {m.attr("ProbeMixin"), widgets.attr("VBox")})
      .def("__init__",
           [](py::object self, py::args args, py::kwargs kwargs) {
             tbm::super_of(kMod, "MixedBox", self).attr("__init__")(*args, **kwargs);
             // Needs the widget's list of CSS classes, which is there once the VBox constructor
             // has run.
             self.attr("add_class")("tabloom-mixed");
           })
      .build(m);

  // These three expose C++ helpers to Python, so that tests can call them directly.
  m.def("raise_tabloom_error", [](const std::string& msg) { tbm::raise_tabloom_error(msg); });
  m.def("dedent", [](const std::string& t) { return tbm::dedent(t); });
  m.def("dedent_strip", [](const std::string& t) { return tbm::dedent_strip(t); });
}
