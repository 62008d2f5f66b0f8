// Buttons that show a small SVG graphic instead of a caption.
//
// GlyphButton: a BaseButton with model "GlyphButtonModel" / view "GlyphButtonView" and the
// synced traits svg_size, view_box and path (Unicode): the view draws one <svg> of size
// svg_size px with the viewBox view_box and one <path d=path>. Clicks reach the kernel as the
// widget library's button message {"event": "click"}; kernel -> front end: nothing.
#include "protocol.h"

namespace {

constexpr const char* kMod = "tabloom.widgets.glyph_button";

void glyph_init(py::object self, py::kwargs kwargs) {
  tbm::super_of(kMod, "GlyphButton", self).attr("__init__")(**kwargs);
  self.attr("add_class")("tabloom-glyph-button");
}

// The fixed glyph of CloseButton and BackButton; the caller cannot replace it.
void fixed_glyph_init(py::object self, const char* cls, const char* size, const char* box, const char* path,
                      py::kwargs kwargs) {
  for (const char* name : {"svg_size", "view_box", "path"}) {
    if (kwargs.contains(name)) {
      tbm::raise_type_error(std::string(cls) + "() got multiple values for keyword argument '" + name + "'");
    }
  }
  tbm::super_of(kMod, cls, self)
      .attr("__init__")(py::arg("svg_size") = size, py::arg("view_box") = box, py::arg("path") = path, **kwargs);
}

}  // namespace

PYBIND11_MODULE(glyph_button, m) {
  py::module_ widgets = py::module_::import("ipywidgets");
  py::object base_button = tbm::import_attr("tabloom.widgets.button", "BaseButton");
  py::object unicode = tbm::import_attr("traitlets", "Unicode");

  tbm::PyClass glyph("GlyphButton", {base_button});
  tbm_widgets::front_end_names(glyph, "GlyphButtonModel", "GlyphButtonView");
  glyph.doc("A button that shows an SVG path.")
      .attr("svg_size", unicode("", py::arg("help") = "Size of the SVG in pixels. e.g. '12'")
                            .attr("tag")(py::arg("sync") = true))
      .attr("view_box", unicode("", py::arg("help") = "").attr("tag")(py::arg("sync") = true))
      .attr("path", unicode("", py::arg("help") = "").attr("tag")(py::arg("sync") = true))
      .def("__init__", &glyph_init)
      .decorate(widgets.attr("register"))
      .build(m);

  tbm::PyClass("CloseButton", {m.attr("GlyphButton")})
      .doc("Close button widget: a diagonal cross.")
      .def("__init__",
           [](py::object self, py::kwargs kwargs) {
             fixed_glyph_init(self, "CloseButton", "12", "-255 340 100 100",
                              "M-160.4 434.2l-37.2-37.2 37.1-37.1-7-7-37.1 37.1-37.1-37.1-7 7 37.1 37.1-37.2 "
                              "37.2 7.1 7 37.1-37.2 37.2 37.2",
                              kwargs);
           })
      .build(m);

  tbm::PyClass("BackButton", {m.attr("GlyphButton")})
      .doc("Back button widget: a left chevron.")
      .def("__init__",
           [](py::object self, py::kwargs kwargs) {
             fixed_glyph_init(self, "BackButton", "20", "0 -8 48 48",
                              "M30.83 32.67l-9.17-9.17 9.17-9.17L28 11.5l-12 12 12 12z", kwargs);
           })
      .build(m);
}
