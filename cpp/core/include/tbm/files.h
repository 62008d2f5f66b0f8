#pragma once
#include <pybind11/pybind11.h>

namespace tbm {
namespace py = pybind11;

// Writes the file at `path` through a temporary file beside it: `writer(temporary_path)` fills
// the temporary file, which then takes the target's place in one rename (keeping the mode of an
// existing target, else the mode the umask gives a new file). A writer that fails leaves neither a
// half-written file nor a destroyed earlier one; its error is raised on.
void write_replacing(py::handle path, py::handle writer);

}  // namespace tbm
