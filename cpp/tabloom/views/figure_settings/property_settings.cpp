// The figure property settings: the export settings (head) and the x-axis order and type,
// shape, axis, layout and candlestick settings (tail).
#include "sections.h"

namespace tbm {
namespace figure_settings {

void define_property_settings_head(py::module_ m) { (void)m; }

void define_property_settings_tail(py::module_ m) { (void)m; }

}  // namespace figure_settings
}  // namespace tbm
