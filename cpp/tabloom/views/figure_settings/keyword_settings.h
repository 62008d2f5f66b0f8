// The parts of the keyword settings section, in the order define_keyword_settings creates
// them, and the small helpers they share. Only keyword_settings*.cpp include this.
#pragma once

#include <string>

#include "sections.h"

namespace tbm {
namespace figure_settings {

void define_typed_keyword_settings(py::module_ m);   // ranges, numbers, texts
void define_choice_keyword_settings(py::module_ m);  // dropdowns, colour scales, single columns
void define_column_keyword_settings(py::module_ m);  // multiple columns
void offer_keyword_settings(py::module_ m);          // which figure types take which keyword

// A code record whose one keyword text is the setting's `kwarg`, "=" and `value_code`.
py::object kwarg_code(py::handle self, const std::string& value_code);

// The values as a list literal of the generated code, each value through the module's
// string_to_code (labels of any kind: texts, numbers, timestamps), whatever sequence holds them.
std::string list_literal(py::handle values);

// Adds to the record's imports what a literal of the generated code needs: labels such as
// timestamps are written as pd.Timestamp(...), missing numbers as np.nan.
void add_literal_imports(py::handle code, const std::string& literal);

}  // namespace figure_settings
}  // namespace tbm
