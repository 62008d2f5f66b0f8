#pragma once
#include <pybind11/pybind11.h>
#include <string>

namespace tbm {
namespace py = pybind11;

// An ipywidgets Image of a picture shipped with the package (assets/img/<file_name> below
// tabloom._path.TABLOOM_LIBRARY_ROOT_PATH), read whole as bytes, in the format "png", with
// the CSS class "tabloom-hint-img". A missing or unreadable file raises the file error.
py::object hint_picture(const std::string& file_name);

}  // namespace tbm
