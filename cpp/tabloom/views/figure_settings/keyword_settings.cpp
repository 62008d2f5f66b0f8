// The keyword settings: range, number, text, choice and column settings, each one keyword
// argument of the plotly express call.
#include "sections.h"

namespace tbm {
namespace figure_settings {

void define_keyword_settings(py::module_ m) { (void)m; }

}  // namespace figure_settings
}  // namespace tbm
