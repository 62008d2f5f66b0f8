#pragma once
#include <pybind11/pybind11.h>
#include <string>

namespace tbm {
namespace py = pybind11;

// bool(obj) as Python computes it; an exception raised by __bool__ / __len__ is raised on.
bool truthy(py::handle obj);

// Closes a widget and every widget below it (the children of boxes, depth first, each once,
// and the layout and style widgets of each), so that ipywidgets' registry no longer keeps what the interface discarded and the frames the
// widgets reach are freed. None and objects that are no widgets are left alone.
void close_widget_tree(py::handle widget);

// Closes one widget with its layout and style widgets, leaving its children open (a wrapper
// box whose children are reused).
void close_widget(py::handle widget);

// Shows `children` in the box `outlet` and closes the widget trees it showed before that are
// not among them (a message line, a condition's details: replaced content is discarded).
// Widgets that the new children show again (an input a new part took over) stay open.
void replace_children(py::handle outlet, py::handle children);

// A Layout with no setting, shared by the widgets whose layout nothing ever changes (boxes,
// labels and buttons arranged by CSS classes alone), so that each of them does not bring a
// layout model of its own to the page. One per process (tabloom._environment keeps it); made
// anew once it was closed. Closing a widget tree leaves it open. Never change the layout of
// a widget built with it: every widget sharing it would change.
py::object plain_layout();

// ipywidgets.<name>, looked up at call time.
py::object ipywidget(const char* name);

// A column label as the interface shows it, one way everywhere: a text as itself, any other
// label (a number, a tuple, a date) as str() writes it, e.g. "('a', 'b')". Code gets the label
// itself (code_literal).
py::str label_text(py::handle label);

// A label or typed text as it enters HTML: html.escape(str(value)).
py::str escaped(py::handle value);

// The labels as they enter HTML, each escaped, joined with ", ".
std::string escaped_list(py::handle labels);

// dict(mapping): a new plain dict with the same items (a plain dict is copied directly).
py::dict dict_copy(py::handle mapping);

// The attribute `name` that `obj` holds in its own __dict__, or None: a part made on first
// use is read without making it (a property of the class is not called).
py::object own_attr(py::handle obj, const char* name);

// A label or value as it enters generated code: string_to_code(value) as a Python str.
py::str code_literal(py::handle value);

// frame[key] = value for a pandas DataFrame or Series (a column, a cell, a mask) held in C++.
// pandas 2 tells a chained assignment (`df[a][b] = v`) from its frame's reference count, and a
// frame that only C++ code holds always looks like one (a FutureWarning or ChainedAssignmentError);
// the bound __setitem__ holds one reference more, as a Python caller's own frame does.
// Every assignment into a pandas object from C++ goes through here.
void set_item(py::handle target, py::handle key, py::handle value);

}  // namespace tbm
