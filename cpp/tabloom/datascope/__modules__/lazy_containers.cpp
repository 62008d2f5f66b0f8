// Lazy tab strips and accordions, whose pages are built the first time they are selected, and
// the toggle output, whose content is built the first time its button shows it.
//
// Their state lives in dictionaries that functools.partial hands to the observers and click
// handlers, so the garbage collector sees everything a container keeps alive. A page or a
// toggle whose load raises shows the error notice in its placeholder and stays unloaded: the
// next selection or press tries again.
#include "registry.h"

namespace {

using tbm_explore::ns;

// The observer of a container's selected_index.
void load_selected_page(py::dict state, py::object change) {
  if (!tbm::truthy(state["armed"])) return;
  py::object index = change["new"];
  if (index.is_none()) return;
  py::list loaded = state["loaded_contents"];
  if (!loaded[index].is_none()) return;
  py::list callbacks = state["callbacks"];
  try {
    callbacks[index]();
  } catch (py::error_already_set& e) {
    if (!tbm_explore::is_ordinary_exception(e)) throw;
    py::list pages = state["pages"];
    tbm_explore::show_error_in(pages[index], e.value(), "lazy page");
    return;
  }
  loaded[index] = py::bool_(true);
}

py::object lazy_collection(py::object collection_object, py::object contents, py::object render_first_content) {
  py::list pages, callbacks, loaded, titles;
  for (auto descriptor : contents) {
    py::object content = descriptor["content"];
    pages.append(content[py::int_(0)]);
    callbacks.append(content[py::int_(1)]);
    loaded.append(py::none());
    titles.append(descriptor["title"]);
  }
  py::object container = collection_object();
  // the style sheet gives each tab title the room it needs ("Predictive Power Plot" stays whole)
  container.attr("add_class")("tabloom-lazy-collection");
  container.attr("selected_index") = py::none();
  py::dict state;
  state["pages"] = pages;
  state["callbacks"] = callbacks;
  state["loaded_contents"] = loaded;
  // A tab strip selects its first page when it gets children: that selection loads nothing.
  state["armed"] = false;
  container.attr("observe")(tbm::partial(py::cpp_function(&load_selected_page), state), py::arg("names") = "selected_index");
  container.attr("children") = pages;
  for (size_t i = 0; i < py::len(titles); ++i) container.attr("set_title")(i, titles[i]);
  container.attr("selected_index") = py::none();
  state["armed"] = true;
  if (tbm::truthy(render_first_content) && py::len(pages) > 0) container.attr("selected_index") = 0;
  return container;
}

py::object lazy_tabs(py::object contents, py::object render_first_content, py::kwargs) {
  return ns("lazy_collection")(ns("widgets").attr("Tab"), contents, render_first_content);
}

py::object lazy_accordion(py::object contents, py::kwargs) {
  return ns("lazy_collection")(ns("widgets").attr("Accordion"), contents, false);
}

// The click handler of a toggle button.
void toggle(py::dict state, py::object button) {
  py::object outlet = state["toggable_outlet"];
  if (tbm::to_str(button.attr("description")) == tbm::to_str(state["inactive_text"])) {
    py::list shown;
    shown.append(state["placeholder"]);
    outlet.attr("children") = shown;
    py::list already_loaded = state["already_loaded"];
    if (!tbm::truthy(already_loaded[0])) {
      try {
        state["callback"]();
      } catch (py::error_already_set& e) {
        if (!tbm_explore::is_ordinary_exception(e)) throw;
        tbm_explore::show_error_in(state["placeholder"], e.value(), "toggle output");
        return;
      }
      already_loaded[0] = py::bool_(true);
    }
    button.attr("description") = state["active_text"];
  } else {
    outlet.attr("children") = py::list();
    button.attr("description") = state["inactive_text"];
  }
}

py::tuple create_toggle_output(py::object button_name, py::object lazy_widget_old, py::object style, py::kwargs) {
  py::list pair = tbm::builtin("list")(lazy_widget_old);
  if (py::len(pair) != 2) {
    tbm::raise_value_error(py::len(pair) < 2 ? "not enough values to unpack (expected 2, got " +
                                                   std::to_string(py::len(pair)) + ")"
                                             : "too many values to unpack (expected 2)");
  }
  std::string name = tbm::to_str(py::str("{}").attr("format")(button_name));
  py::dict state;
  state["placeholder"] = pair[0];
  state["callback"] = pair[1];
  py::list already_loaded;
  already_loaded.append(py::bool_(false));
  state["already_loaded"] = already_loaded;
  py::object outlet = ns("widgets").attr("HBox")();
  state["toggable_outlet"] = outlet;
  state["inactive_text"] = py::str("show " + name);
  state["active_text"] = py::str("hide " + name);
  py::object button = ns("Button")(py::arg("description") = state["inactive_text"], py::arg("style") = style,
                                   py::arg("icon") = "search",
                                   py::arg("layout") = ns("widgets").attr("Layout")(py::arg("width") = "200px"),
                                   py::arg("on_click") = tbm::partial(py::cpp_function(&toggle), state));
  return py::make_tuple(button, outlet);
}

}  // namespace

TBM_EXPLORE_BODY(lazy_collection) {
  return py::cpp_function(&lazy_collection, py::name("lazy_collection"), py::scope(m), py::arg("collection_object"),
                          py::arg("contents"), py::arg("render_first_content"),
                          "A container of collection_object whose pages load on their first selection.");
}

TBM_EXPLORE_BODY(lazy_accordion) {
  return py::cpp_function(&lazy_accordion, py::name("lazy_accordion"), py::scope(m), py::arg("contents"),
                          "An accordion of lazy pages; none is loaded before it is opened.");
}

TBM_EXPLORE_BODY(lazy_tabs) {
  return py::cpp_function(&lazy_tabs, py::name("lazy_tabs"), py::scope(m), py::arg("contents"),
                          py::arg("render_first_content") = true,
                          "A tab strip of lazy pages; the first is loaded at once unless render_first_content is false.");
}

TBM_EXPLORE_BODY(create_toggle_output) {
  return py::cpp_function(&create_toggle_output, py::name("create_toggle_output"), py::scope(m),
                          py::arg("button_name"), py::arg("lazy_widget_old"), py::arg("style") = "secondary",
                          "(button, outlet): the button shows and hides the lazy content below it; the content is "
                          "built on the first show.");
}
