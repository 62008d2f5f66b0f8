// Refusing a new column name that the frame uses already.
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

}  // namespace tbm
