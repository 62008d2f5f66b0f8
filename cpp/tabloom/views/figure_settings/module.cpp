// tabloom.views.figure_settings: the configuration model of the plot creator. The top level
// creates the framework, then every section of settings, in the order of sections.h.
#include "sections.h"

PYBIND11_MODULE(figure_settings, m) {
  namespace fs = tbm::figure_settings;
  m.doc() = "The settings of the plot creator: blocks, the code record, the setting bases and every setting.";
  fs::define_framework(m);
  fs::define_property_settings_head(m);
  fs::define_style_settings(m);
  fs::define_property_settings_tail(m);
  fs::define_hint_settings(m);
  fs::define_keyword_settings(m);
}
