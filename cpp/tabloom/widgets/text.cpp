// The package's single-line text input.
//
//   TextBaseWidget  DOMWidget, model "TbmTextModel" / view "TbmTextView"; synced traits
//                   value, placeholder, focus_after_init, _did_focus_after_init.
//                   Front end -> kernel: {"type": "on_press_enter"} fires the submission callbacks.
//   Text            VBox of an optional HTML label above one TextBaseWidget.
#include "protocol.h"

namespace {

// The import path under which the functions here find their own classes at run time: `super_of`
// uses it for the base initializers and `import_attr` for TextBaseWidget and `_call_execute`, so
// it has to match the place where the extension is installed. Enter travels from the front end
// through the inner input's message handler to its submission callbacks; an edit reaches the outer
// Text through an observer on the inner `value`, which then runs the change callbacks.
constexpr const char* kMod = "tabloom.widgets.text";

// The base initializer runs first with the remaining keywords, since the traits, CSS classes and
// message handler below need an initialized DOMWidget. The dispatcher is stored before `on_msg`
// connects the handler that reads it.
void text_base_init(py::object self, py::object value, py::object placeholder, py::object focus_after_init,
                    py::kwargs kwargs) {
  tbm::super_of(kMod, "TextBaseWidget", self).attr("__init__")(**kwargs);
  self.attr("_submission_callbacks") = tbm_widgets::new_dispatcher();
  self.attr("on_msg")(tbm::bound(self, "_handle_message_from_js"));
  self.attr("value") = value;
  self.attr("placeholder") = placeholder;
  self.attr("focus_after_init") = focus_after_init;
  self.attr("_did_focus_after_init") = false;
  for (const char* name : {"jupyter-widgets", "widget-inline-hbox", "widget-text"}) self.attr("add_class")(name);
}

// Message types other than Enter are dropped. The callbacks get the input itself, not its text, so
// a callback reads `value` from its argument.
void text_base_handle(py::object self, py::object widget, py::object content, py::object buffers) {
  if (tbm_widgets::message_type(content) == "on_press_enter") self.attr("_submission_callbacks")(self);
}

// Shared by both registration methods: `dispatcher` is the name of the attribute that holds the
// callbacks, and `remove` is passed on so that the same call can take a callback out again.
void register_on(py::object self, const char* dispatcher, py::object callback, bool remove) {
  self.attr(dispatcher).attr("register_callback")(callback, py::arg("remove") = remove);
}

// The Enter callback that the `execute` keyword adds; a functools.partial binds the target.
void call_execute(py::object target, py::object widget) { target.attr("execute")(); }

// Text stores no text itself; its `value` property reads and writes the inner input. Keywords that
// are not named here, such as `value` or `focus_after_init`, go to TextBaseWidget, while the VBox
// initializer gets none of them.
void text_init(py::object self, py::object description, py::object placeholder, py::object execute,
               py::object on_change, py::object on_submit, py::object width, py::object css_classes,
               py::kwargs kwargs) {
  tbm::super_of(kMod, "Text", self).attr("__init__")();
  self.attr("_on_change_callbacks") = tbm_widgets::new_dispatcher();
  if (!on_change.is_none()) self.attr("on_change")(on_change);
  // Without a placeholder the description doubles as one: a description of "Name" alone gives the
  // placeholder "Name", and neither gives an empty string. An explicit empty placeholder is not
  // None and stays empty.
  if (placeholder.is_none()) placeholder = description.is_none() ? py::str("") : description;
  py::object input = tbm::import_attr(kMod, "TextBaseWidget")(**kwargs, py::arg("placeholder") = placeholder);
  self.attr("_input") = input;
  // Observed after construction, so a start value passed in the keywords does not run the change
  // callbacks.
  input.attr("observe")(tbm::bound(self, "_on_input_value_change"), py::arg("names") = "value");
  input.attr("add_class")("tabloom-input");
  if (!width.is_none()) input.attr("add_class")("tabloom-width-" + tbm::to_str(width));
  if (!on_submit.is_none()) input.attr("on_submit")(on_submit);
  self.attr("_maybe_add_execute_on_submit_callback")(execute);
  py::list children;
  if (!description.is_none()) {
    py::object label = tbm::import_attr("ipywidgets", "HTML")(py::arg("value") = description);
    label.attr("add_class")("tabloom-text-label");
    self.attr("_description") = label;
    children.append(label);
  }
  // The extra classes go on the inner input, not on the VBox around it, so they do not reach the
  // label.
  for (auto name : css_classes) input.attr("add_class")(name);
  children.append(input);
  self.attr("children") = children;
}

// A target that is None or has no `execute` attribute adds no callback. The method itself is
// looked up again when Enter is pressed, so an `execute` replaced on the target later is the one
// that runs.
void maybe_add_execute(py::object self, py::object target) {
  if (target.is_none() || !py::hasattr(target, "execute")) return;
  self.attr("_input").attr("on_submit")(tbm::partial(tbm::import_attr(kMod, "_call_execute"), target));
}

py::object get_description(py::object self) {
  if (!py::hasattr(self, "_description")) return py::none();
  return self.attr("_description").attr("value");
}

void set_description(py::object self, py::object text) {
  if (py::hasattr(self, "_description")) {
    self.attr("_description").attr("value") = text;
    return;
  }
  // a Text built without a label gains one
  py::object label = tbm::import_attr("ipywidgets", "HTML")(py::arg("value") = text);
  label.attr("add_class")("tabloom-text-label");
  self.attr("_description") = label;
  // The existing input is placed again rather than rebuilt, which keeps its text and callbacks;
  // the label comes first so that it sits above.
  self.attr("children") = py::make_tuple(label, self.attr("_input"));
}

}  // namespace

PYBIND11_MODULE(text, m) {
  py::module_ widgets = py::module_::import("ipywidgets");
  // Exposed at module level because `maybe_add_execute` fetches it by name to wrap it in a
  // partial.
  m.def("_call_execute", &call_execute);

  tbm::PyClass base("TextBaseWidget", {widgets.attr("DOMWidget")});
  tbm_widgets::front_end_names(base, "TbmTextModel", "TbmTextView");
  base.doc("Single-line text input without a label of its own; reports Enter to the kernel.")
      .attr("value", tbm::synced("Unicode", py::str("")))
      .attr("placeholder", tbm::synced("Unicode", py::str("")))
      .attr("focus_after_init", tbm::synced("Bool", py::bool_(false)))
      .attr("_did_focus_after_init", tbm::synced("Bool", py::bool_(false)))
      .def("__init__", &text_base_init, py::arg("value") = "", py::arg("placeholder") = "",
           py::arg("focus_after_init") = false)
      .def(
          "on_submit",
          [](py::object self, py::object callback, bool remove) {
            register_on(self, "_submission_callbacks", callback, remove);
          },
          py::arg("callback"), py::arg("remove") = false,
          "Registers a callback for Enter (called with this input), or removes it when remove is true.")
      .def("_handle_message_from_js", &text_base_handle, py::arg("widget"), py::arg("content"),
           py::arg("buffers") = py::none())
      .decorate(widgets.attr("register"))
      .build(m);

  tbm::PyClass("Text", {widgets.attr("VBox")})
      .doc("Text input with an optional label above it.")
      .def("__init__", &text_init, py::arg("description") = py::none(), py::arg("placeholder") = py::none(),
           py::arg("execute") = py::none(), py::arg("on_change") = py::none(), py::arg("on_submit") = py::none(),
           py::arg("width") = py::none(), py::arg("css_classes") = py::list())
      .property(
          "value", [](py::object self) { return self.attr("_input").attr("value"); },
          [](py::object self, py::object v) { self.attr("_input").attr("value") = v; }, "The text of the input.")
      .property("description", &get_description, &set_description, "The text (HTML) of the label.")
      .property(
          "on_submit", [](py::object self) { return self.attr("_input").attr("on_submit"); },
          "on_submit(callback, remove=False) of the inner input; callbacks receive the inner input.")
      .def(
          "on_change",
          [](py::object self, py::object callback, bool remove) {
            register_on(self, "_on_change_callbacks", callback, remove);
          },
          py::arg("callback"), py::arg("remove") = false,
          "Registers a callback for changes of the value (called with the Text), or removes it.")
      .def("_on_input_value_change",
           [](py::object self, py::object change) { self.attr("_on_change_callbacks")(self); })
      .def("_maybe_add_execute_on_submit_callback", &maybe_add_execute, py::arg("execute_target"))
      .build(m);
}
