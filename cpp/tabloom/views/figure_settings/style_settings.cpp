// The style settings: colour, line type and mark themes and per-value styles, column labels
// and category orders.
#include "sections.h"

namespace tbm {
namespace figure_settings {

void define_style_settings(py::module_ m) { (void)m; }

}  // namespace figure_settings
}  // namespace tbm
