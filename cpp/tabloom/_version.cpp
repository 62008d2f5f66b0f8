// Version of the package and of its browser-side widget module ("tabloom" in js/).
#include "tbm/tbm.h"

PYBIND11_MODULE(_version, m) {
  m.doc() = "Versions of tabloom and of its browser-side widget module.";
  m.attr("__version__") = TABLOOM_VERSION;
  m.attr("__widgets_version__") = TABLOOM_WIDGETS_VERSION;
}
