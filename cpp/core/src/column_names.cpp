// Refusing a new column name that the frame uses already, an empty one, a column that left the
// frame and an empty search text.
#include "tbm/column_names.h"

#include "tbm/errors.h"
#include "tbm/objects.h"

namespace tbm {

void raise_column_name_taken(py::handle name) {
  raise_tabloom_error("A column named <b>" + escaped(name).cast<std::string>() +
                      "</b> exists already.<br>Please choose another name");
}

void check_column_name_free(py::handle df, py::handle name) {
  if (df.attr("columns").contains(name)) raise_column_name_taken(name);
}

void check_column_name_given(py::handle name) {
  if (name.is_none()) raise_tabloom_error("New column name cannot be blank");
  if (!PyUnicode_Check(name.ptr())) return;  // a label of another kind (5, a tuple) is a name
  if (py::len(py::reinterpret_borrow<py::str>(name).attr("strip")()) == 0) {
    raise_tabloom_error("New column name cannot be blank");
  }
}

void check_column_present(py::handle df, py::handle label) {
  if (df.attr("columns").contains(label)) return;
  raise_tabloom_error("The column <b>" + escaped(label).cast<std::string>() +
                      "</b> is no longer in the dataframe: a later change of the dataframe (an undo, a redo or "
                      "another step) took it away.<br>Please choose another column, or open the dialog again");
}

void check_text_given(py::handle text, const std::string& field, const std::string& what) {
  if (!text.is_none() && py::len(py::str(text)) > 0) return;
  raise_tabloom_error("The field <b>" + field + "</b> is empty.<br>Please type " + what);
}

}  // namespace tbm
