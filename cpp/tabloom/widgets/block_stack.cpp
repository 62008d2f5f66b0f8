// Block: the box widget of which a stack of blocks (the rows of the plot creator) is made.
// A block shows one widget at a time (set_content), carries tags that say what it is
// (add_tag / has_tag) and draws itself in render(), which its subclasses override.
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.widgets.block_stack";

void block_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "Block", self).attr("__init__")(*args, **kwargs);
  self.attr("_tags") = py::list();
  self.attr("add_class")("tabloom-block");
}

void add_tag(py::object self, py::str tag) {
  py::list tags = self.attr("_tags");
  if (!tags.contains(tag)) tags.append(tag);
}

void set_content(py::object self, py::object widget) { self.attr("children") = py::make_tuple(widget); }

}  // namespace

PYBIND11_MODULE(block_stack, m) {
  m.doc() = "The block: a box widget that shows one content widget and carries tags.";
  tbm::PyClass("Block", {tbm::ipywidget("VBox")})
      .doc("A box that shows one content widget at a time.\n\n"
           "`set_content(widget)` replaces what the block shows; `add_tag(text)` and `has_tag(text)` "
           "mark and ask what the block is; `render()` draws the block (CAN BE OVERRIDEN: the base "
           "draws nothing).")
      .def("__init__", &block_init)
      .def("add_tag", &add_tag, py::arg("tag"), "Adds a tag to the block (once).")
      .def("has_tag", [](py::object self, py::object tag) { return py::list(self.attr("_tags")).contains(tag); },
           py::arg("tag"))
      .def("get_tags", [](py::object self) { return tbm::builtin("list")(self.attr("_tags")); },
           "The tags of the block, in the order they were added.")
      .def("set_content", &set_content, py::arg("widget"), "Shows the widget as the block's only content.")
      .def("render", [](py::object) {}, "CAN BE OVERRIDEN\n\nDraws the block.")
      .build(m);
}
