#pragma once
#include <pybind11/pybind11.h>
#include <string>

namespace tbm {
namespace py = pybind11;

// The message shown for a name that cannot become the variable of a new data frame.
std::string invalid_df_name_message(const std::string& name);
[[noreturn]] void raise_invalid_df_name(const std::string& name);

// Raises TabloomError with that message unless `name` is a Python identifier; with
// `reject_keywords` a reserved word (class, for, ...) is refused as well, since binding it
// fails.
void check_new_df_name(py::handle name, bool reject_keywords);

// The check of every field that names a new data frame: the name passes check_new_df_name
// (keywords refused), it is none of the names that generated code itself uses (pd, np), and
// it hides nothing of the namespace `symbols` (None: an empty one) the frame is bound in: a
// name bound there to anything but a data frame (a module, function, class or value), or a
// built-in function or class of Python that the namespace does not bind, is refused. The
// message names the field by `field` (the text field's description), says what the name is
// bound to and suggests another name.
void check_new_frame_name(py::handle name, py::handle symbols, const std::string& field);

// The variable name of the keeper's current frame followed by `suffix` (a suggested export
// name), or `fallback` without a keeper or when that name is no identifier.
std::string suggested_name(py::handle frame_keeper, const std::string& suffix, const std::string& fallback);

// A working variable of a step's code (a loop variable, a helper table): `name`, with "_"
// appended until it differs from the names of the step's input and output frames; a name
// the step cannot tell does not count.
std::string working_variable(py::handle step, std::string name);

}  // namespace tbm
