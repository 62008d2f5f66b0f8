/*
 * Reads a PNG from the library's assets/img folder into memory and wraps the bytes in an image
 * widget with a CSS class.
 */
#include "tbm/pictures.h"
#include "tbm/imports.h"
#include "tbm/objects.h"

namespace tbm {

py::object hint_picture(const std::string& file_name) {
  py::object root = import_attr("tabloom._path", "TABLOOM_LIBRARY_ROOT_PATH");
  py::object path = root.attr("__truediv__")("assets").attr("__truediv__")("img").attr("__truediv__")(file_name);
  py::object file = builtin("open")(path, "rb");
  py::object data;
  try {
    data = file.attr("read")();
  } catch (...) {
    // A failed read must not leave the file open; the error still reaches the caller.
    file.attr("close")();
    throw;
  }
  file.attr("close")();
  py::object image = ipywidget("Image")(py::arg("value") = data, py::arg("format") = "png");
  image.attr("add_class")("tabloom-hint-img");
  return image;
}

}  // namespace tbm
