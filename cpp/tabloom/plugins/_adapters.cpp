// The widgets of the plugin interface: Button, CloseButton, Multiselect, Singleselect and Text.
// Each derives from the package's widget of the same name and only fixes the constructor's
// signature: the parameters a plugin writer uses, in a documented positional order with
// defaults, all handed to the base by keyword, followed by every further keyword unchanged.
#include "tbm/tbm.h"

namespace {

// Puts thin constructors in front of the package's widgets. Each constructor collects its declared
// parameters in a dict and passes it to one shared helper, which adds the remaining keywords and
// calls the base constructor. The close button has no constructor of its own and goes straight to
// its base. No state is kept here beyond the base classes bound on the module and the default
// argument objects created at registration.
constexpr const char* kMod = "tabloom.plugins._adapters";

// Calls the base constructor once with the own parameters (in order) and then `extra`.
void hand_on(const char* cls, py::object self, py::dict own, py::kwargs extra) {
  // Python binds a keyword that matches a declared parameter to that parameter, so `extra` holds
  // other names and overwrites nothing in `own`. For example, Button(style="primary", icon="plus")
  // arrives with style in `own` and icon in `extra`, and the base receives both.
  for (auto item : extra) own[item.first] = item.second;
  // `cls` must be the name under which the class is registered below, since the base constructor
  // is found through the module and that name.
  tbm::super_of(kMod, cls, self).attr("__init__")(**own);
}

void button_init(py::object self, py::object style, py::kwargs kwargs) {
  // The comparison is for the exact type: an instance of a str subclass is rejected too. With
  // style=1 the message ends in "not int.". The content of the string is not checked here, so an
  // unknown style name passes on to the base.
  if (!style.is_none() && !py::type::of(style).is(py::type::of(py::str("")))) {
    tbm::raise_type_error("The argument 'style' must be of type str or None, not " +
                          tbm::to_str(py::type::of(style).attr("__name__")) + ".");
  }
  py::dict own;
  // None is handed on as an explicit value. It differs from leaving the argument out, which gives
  // "secondary".
  own["style"] = style;
  hand_on("Button", self, own, kwargs);
}

void multiselect_init(py::object self, py::object options, py::object value, py::object placeholder,
                      py::object max_items, py::object width, py::kwargs kwargs) {
  py::dict own;
  // `options` and `value` go on as the same list objects. A call that omits them receives the
  // shared defaults, so this function must not change them in place; an added item would show up
  // in later widgets.
  own["options"] = options;
  own["value"] = value;
  own["placeholder"] = placeholder;
  own["max_items"] = max_items;
  own["width"] = width;
  hand_on("Multiselect", self, own, kwargs);
}

// There is no `max_items` here, unlike in the multiple selection. A caller who passes it by
// keyword has it forwarded with the other extra keywords.
void singleselect_init(py::object self, py::object options, py::object value, py::object placeholder,
                       py::object width, py::kwargs kwargs) {
  py::dict own;
  own["options"] = options;
  own["value"] = value;
  own["placeholder"] = placeholder;
  own["width"] = width;
  hand_on("Singleselect", self, own, kwargs);
}

// By position the value comes second: Text("Name", "Jane") sets the description to "Name" and the
// value to "Jane". Because the base gets keywords, its own parameter order has no effect on this.
void text_init(py::object self, py::object description, py::object value, py::object placeholder, py::object width,
               py::kwargs kwargs) {
  py::dict own;
  own["description"] = description;
  own["placeholder"] = placeholder;
  own["value"] = value;
  own["width"] = width;
  hand_on("Text", self, own, kwargs);
}

// A raw string keeps the line breaks and quotes as typed, so the text reaches Python's help
// unchanged. A closing parenthesis directly followed by a double quote would end it early, which
// matters when examples are edited.
const char* const kTextDoc = R"(Text widget.

The widget has an `on_submit` method that allows you to listen to the user hitting enter while
the widget has the focus.

Parameters
----------
description : str or None, optional
    Description displayed above the Text widgets. If None then no description is displayed.
    Default: "".
placeholder : str or None, optional
    Placeholder displayed inside the text widget. Default: None.
value : str, optional
    Value of the text widget that can be retrieved via `Text.value`. Default: "".
width : str, optional
    One of "xxs", "xs", "sm", "md", "lg", "xl". Width of the text widget.

Examples
--------
>>> name_input = Text(description="Name", value="", placeholder="Add name ...", width="md")
>>> name_input.value
''
>>> name_input.value = "Jane"
>>> def print_name(text):
...     print(text.value)
>>> name_input.on_submit(print_name)
)";

// `set_soft_value`, `enabled`, `focus_after_init`, `on_change` and `css_classes` are not declared
// by singleselect_init. They travel through its extra keywords and so have to be passed by name.
const char* const kSingleselectDoc = R"(Single-select dropdown

Parameters
----------
options : list
    A list of str, of (label, value) tuples or of dicts with the keys "label" and "value".
    The value can be any hashable object.
value : hashable object - value that is preselected. If the value is not in `options` it will be ignored.
placeholder : str, text that is shown when no element is selected
set_soft_value : bool, if the widget should make sure that there is always a value selected
enabled : bool, if the user can select something
focus_after_init : bool, if the widget should get focus after rendering
width : str or None, optional
    One of "xs", "sm", "md", "lg", "xl". Default: None.
    If None the widget will take 100% of its parent's width.
on_change : callback that is called when the selected values change
css_classes : list of str, names of CSS classes that should be added

Examples
--------
>>> Singleselect(options=["A", "B", "C"], placeholder="Choose a letter")
>>> dropdown = Singleselect(options=[("Label A", "a"), ("Label B", "b")], value="b")
>>> dropdown.value = "a"
)";

// The first five parameters that multiselect_init declares can be given by position;
// `select_on_tab`, `enabled`, `focus_after_init`, `on_change` and `css_classes` work by keyword
// alone.
const char* const kMultiselectDoc = R"(A widget to select none, one, or multiple values.

Parameters
----------
options : list
    A list of str, of (label, value) tuples or of dicts with the keys "label" and "value".
    The value can be any hashable object.
value : list of value objects. Values need to be hashable. The values that are preselected. Values that are not in `options` will be ignored.
placeholder : str, text that is shown when no element is selected
max_items : int or None. Maximum number of items. If 1, the layout changes to Singleselect.
select_on_tab : bool, if pressing tab selects an item
enabled : bool, if the user can select something
focus_after_init : bool, if the widget should get focus after rendering
width : str or None, optional
    One of "xs", "sm", "md", "lg", "xl". Default: None.
    If None the widget will take 100% of its parent's width.
on_change : callback that is called when the selected values change
css_classes : list of str, names of CSS classes that should be added

`value`, `options` and `max_items` can be read and set.
The `label` attribute can only be read. If you want to set the label, please set the value that has the label that you want to set.

Examples
--------
>>> Multiselect(options=["A", "B", "C"], placeholder="Choose letters")
>>> dropdown = Multiselect(options=[("Label A", "a"), ("Label B", "b")], value=["b"])
>>> dropdown.value = ["a", "b"]
)";

// `style` is the one parameter button_init declares, so the description must be given by keyword:
// Button("Click me") would bind that text to `style`.
const char* const kButtonDoc = R"(Button widget.

Parameters
----------
description : str. Description text displayed inside the button
icon : str, optional
    A valid Font Awesome icon name. See the icon list of Font Awesome 4.
style : str or None, optional
    One of "primary", "secondary" or None. Default: "secondary".

Raises
------
ValueError
    if style is not a valid style

Examples
--------
>>> button = Button(description="Click me", style="primary")
>>> def on_click(button):
...     print("clicked")
>>> button.on_click(on_click)
)";

const char* const kCloseButtonDoc = R"(Close button widget.

Examples
--------
>>> button = CloseButton()
>>> def on_click(button):
...     print("closed")
>>> button.on_click(on_click)
)";

}  // namespace

PYBIND11_MODULE(_adapters, m) {
  m.doc() = "Widgets with a fixed, documented constructor for plugin writers.";
  py::module_ widgets = py::module_::import("tabloom.widgets");
  // The leading underscore keeps the plain names free for the derived classes, which are built
  // into this same module. The bases have to be bound before the PyClass calls that read them.
  m.attr("_Button") = widgets.attr("Button");
  m.attr("_CloseButton") = widgets.attr("CloseButton");
  m.attr("_Multiselect") = widgets.attr("Multiselect");
  m.attr("_Singleselect") = widgets.attr("Singleselect");
  m.attr("_Text") = widgets.attr("Text");

  tbm::PyClass("Button", {m.attr("_Button")})
      .doc(kButtonDoc)
      .def("__init__", &button_init, py::arg("style") = "secondary")
      .build(m);
  // Without an `__init__` here, arguments reach the base constructor directly and follow its
  // signature.
  tbm::PyClass("CloseButton", {m.attr("_CloseButton")}).doc(kCloseButtonDoc).build(m);
  // the default lists are made once, here, and handed on by every call that leaves them out
  tbm::PyClass("Multiselect", {m.attr("_Multiselect")})
      .doc(kMultiselectDoc)
      .def("__init__", &multiselect_init, py::arg("options") = py::list(), py::arg("value") = py::list(),
           py::arg("placeholder") = "", py::arg("max_items") = py::none(), py::arg("width") = py::none())
      .build(m);
  // The default value is None rather than a list, since this widget holds a single value and None
  // stands for no preselection.
  tbm::PyClass("Singleselect", {m.attr("_Singleselect")})
      .doc(kSingleselectDoc)
      .def("__init__", &singleselect_init, py::arg("options") = py::list(), py::arg("value") = py::none(),
           py::arg("placeholder") = "", py::arg("width") = py::none())
      .build(m);
  // The placeholder defaults to None here, while the two selection widgets default to an empty
  // string.
  tbm::PyClass("Text", {m.attr("_Text")})
      .doc(kTextDoc)
      .def("__init__", &text_init, py::arg("description") = "", py::arg("value") = "",
           py::arg("placeholder") = py::none(), py::arg("width") = py::none())
      .build(m);
}
