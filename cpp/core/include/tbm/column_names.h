#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace tbm {
namespace py = pybind11;

// Refuses a new column name that a column of the frame has already: the step would overwrite
// that column (an assignment) or make two columns of one name (a rename). Raises TabloomError
// "A column named <b>name</b> exists already. Please choose another name" when `name` is among
// df's column labels.
void check_column_name_free(py::handle df, py::handle name);
[[noreturn]] void raise_column_name_taken(py::handle name);

// Refuses an empty or blank new column name ("New column name cannot be blank").
void check_column_name_given(py::handle name);

// Refuses a column a dialog was opened on that its step's input frame no longer has (an undo
// took it away): "The column <b>name</b> is no longer in the dataframe ...".
void check_column_present(py::handle df, py::handle label);

// Refuses a text field left empty where an empty text would do harm (a search text matches
// between every two characters): "The field <b>field</b> is empty.<br>Please type <what>".
void check_text_given(py::handle text, const std::string& field, const std::string& what);

}  // namespace tbm
