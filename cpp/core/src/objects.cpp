#include "tbm/objects.h"
#include "tbm/code_text.h"
#include "tbm/imports.h"

namespace tbm {

namespace {
constexpr const char* kPlainLayoutHome = "tabloom._environment";
constexpr const char* kPlainLayoutName = "_plain_layout";

// The shared layout as it is now (None before the first one is made), without making it.
py::object current_plain_layout() {
  return py::getattr(import_module(kPlainLayoutHome), kPlainLayoutName, py::none());
}

// The layout or style part of a widget that closing its widget tree closes with it.
bool closes_with_widget(py::handle part, py::handle plain) { return !part.is(plain); }
}  // namespace

bool truthy(py::handle obj) {
  int r = PyObject_IsTrue(obj.ptr());
  if (r < 0) throw py::error_already_set();
  return r == 1;
}

namespace {
py::int_ key_of(py::handle item) { return py::int_(reinterpret_cast<std::uintptr_t>(item.ptr())); }

// Closes the widget tree below `widget`, leaving alone the widgets whose keys `seen` holds
// (and what lies below them).
void close_tree(py::handle widget, py::set seen) {
  if (widget.is_none()) return;
  py::object widget_cls = ipywidget("Widget");
  py::object plain = current_plain_layout();
  py::list stack;
  stack.append(widget);
  while (py::len(stack) > 0) {
    py::object item = stack.attr("pop")();
    py::int_ key = key_of(item);
    if (seen.contains(key)) continue;
    seen.add(key);
    int is_widget = PyObject_IsInstance(item.ptr(), widget_cls.ptr());
    if (is_widget < 0) throw py::error_already_set();
    if (is_widget == 0) continue;
    if (py::hasattr(item, "children")) {
      // children in reverse, so that they are closed in their order
      py::list children = builtin("list")(item.attr("children"));
      children.attr("reverse")();
      for (auto child : children) stack.append(child);
    }
    // a widget's layout and style are widgets of their own that close() leaves open
    for (const char* part : {"layout", "style"}) {
      if (!py::hasattr(item, part)) continue;
      py::object owned = item.attr(part);
      if (PyObject_IsInstance(owned.ptr(), widget_cls.ptr()) == 1 && closes_with_widget(owned, plain))
        stack.append(owned);
    }
    item.attr("close")();
  }
}

// The keys of the widgets in the trees below `roots`, with their layouts and styles.
py::set keys_of_trees(py::handle roots) {
  py::set keys;
  py::list stack = builtin("list")(roots);
  while (py::len(stack) > 0) {
    py::object item = stack.attr("pop")();
    py::int_ key = key_of(item);
    if (keys.contains(key)) continue;
    keys.add(key);
    if (py::hasattr(item, "children")) {
      for (auto child : item.attr("children")) stack.append(child);
    }
    for (const char* part : {"layout", "style"}) {
      if (py::hasattr(item, part)) stack.append(item.attr(part));
    }
  }
  return keys;
}
}  // namespace

void close_widget_tree(py::handle widget) { close_tree(widget, py::set()); }

void close_widget(py::handle widget) {
  py::object widget_cls = ipywidget("Widget");
  if (PyObject_IsInstance(widget.ptr(), widget_cls.ptr()) != 1) return;
  py::object plain = current_plain_layout();
  for (const char* part : {"layout", "style"}) {
    if (!py::hasattr(widget, part)) continue;
    py::object owned = widget.attr(part);
    if (PyObject_IsInstance(owned.ptr(), widget_cls.ptr()) == 1 && closes_with_widget(owned, plain))
      owned.attr("close")();
  }
  widget.attr("close")();
}

void replace_children(py::handle outlet, py::handle children) {
  py::list old = builtin("list")(outlet.attr("children"));
  py::tuple shown = builtin("tuple")(children);
  outlet.attr("children") = shown;
  // what the new children show again (an input that a new part took over) stays open
  py::set kept = keys_of_trees(shown);
  for (auto w : old) close_tree(w, kept);
}

py::object ipywidget(const char* name) { return import_attr("ipywidgets", name); }

py::str label_text(py::handle label) {
  if (PyUnicode_Check(label.ptr())) return py::reinterpret_borrow<py::str>(label);
  return py::str(label);
}

py::str escaped(py::handle value) { return py::str(html_escape(to_str(value))); }

std::string escaped_list(py::handle labels) {
  std::string out;
  for (auto label : labels) {
    if (!out.empty()) out += ", ";
    out += html_escape(to_str(label));
  }
  return out;
}

py::dict dict_copy(py::handle mapping) {
  if (!PyDict_CheckExact(mapping.ptr())) return builtin("dict")(mapping);
  PyObject* copy = PyDict_Copy(mapping.ptr());
  if (!copy) throw py::error_already_set();
  return py::reinterpret_steal<py::dict>(copy);
}

py::str code_literal(py::handle value) { return py::str(string_to_code(value)); }

void set_item(py::handle target, py::handle key, py::handle value) {
  py::object setitem = target.attr("__setitem__");
  setitem(key, value);
}


py::object plain_layout() {
  py::object layout = current_plain_layout();
  if (!layout.is_none() && !py::getattr(layout, "comm", py::none()).is_none()) return layout;
  layout = ipywidget("Layout")();
  import_module(kPlainLayoutHome).attr(kPlainLayoutName) = layout;
  return layout;
}

py::object own_attr(py::handle obj, const char* name) {
  PyObject* dict = PyObject_GenericGetDict(obj.ptr(), nullptr);
  if (dict == nullptr) {
    PyErr_Clear();  // an object without a __dict__ holds no such part
    return py::none();
  }
  py::object own = py::reinterpret_steal<py::object>(dict);
  PyObject* value = PyDict_GetItemString(own.ptr(), name);  // borrowed
  return value ? py::reinterpret_borrow<py::object>(value) : py::object(py::none());
}

}  // namespace tbm
