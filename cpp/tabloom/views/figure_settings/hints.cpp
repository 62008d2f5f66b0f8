// The hint settings, which show a piece of HTML and add no code, and the demand tests, hints
// for a feature that does not exist yet with a link to ask for it by e-mail.
#include "sections.h"

namespace tbm {
namespace figure_settings {

namespace {

constexpr const char* kTreemapHint =
    "\n        <p>Per default the sector size is the row count for each cluster.</p>"
    "\n        <p>You can click on clusters to zoom in and click on the top to zoom out.</p>"
    "\n    ";

constexpr const char* kTreemapAggregationHint =
    "\n        <p>A treemap does not support aggregation functions like min, mean, max or median.</p>"
    "\n        <p>The sector size is calculated either via the row count or the sum of the <b>sector size</b> "
    "column.</p>"
    "\n        <p>Maybe you can achieve your goal with a box plot or a bar chart?</p>"
    "\n    ";

void hint_render(py::object self) { self.attr("set_content")(tbm::ipywidget("HTML")(self.attr("html"))); }

std::string url_quoted(const std::string& text, const char* safe) {
  return tbm::to_str(tbm::import_attr("urllib.parse", "quote")(text, "safe"_a = safe));
}

// The notice of a demand test. The name reaches the page escaped and the e-mail URL-encoded;
// without a contact address (a deployment setting) the sentence with the link is left out.
std::string demand_test_html(py::handle name_object) {
  std::string name = tbm::to_str(name_object);
  std::string html = "Currently, '<b>" + tbm::html_escape(name) + "</b>' is not yet supported.";
  std::string address = tbm::to_str(global("get_option")("deployment.contact_email"));
  if (address.empty()) return html;
  std::string href = "mailto:" + url_quoted(address, "@") + "?subject=" +
                     url_quoted("Feature request '" + name + "'", "") + "&body=" +
                     url_quoted("Hi, I would like to request the plotting feature '" + name +
                                    "'. It is important to me because ...",
                                "");
  html += "<br>\n        If you need this feature, please contact us via<br>";
  html += "\n        <a href=\"" + tbm::html_escape(href) + "\" target=\"_blank\">" + tbm::html_escape(address) + "</a>";
  return html;
}

void demand_test_init(py::object self, py::args args, py::kwargs kwargs) {
  base_of(self, "FakeDoorDemandTest").attr("__init__")(*args, **kwargs);
  self.attr("html") = demand_test_html(self.attr("name"));
}

}  // namespace

void define_hint_settings(py::module_ m) {
  py::object hint = setting_class("HTMLHint", {m.attr("Configuration")})
                        .doc("Base class for a setting that shows a hint containing HTML; the setting produces no "
                             "code. Children provide name, optionally description, and html (all str).")
                        .attr("html", py::str("TO BE OVERRIDEN"))
                        .def("render", &hint_render)
                        .def("get_code", [](py::object) { return make_code(); })
                        .def("is_valid", [](py::object) { return true; })
                        .build(m);
  py::object treemap = setting_class("TreemapHint", {hint})
                           .attr("name", py::str("Treemap: hint"))
                           .attr("html", py::str(kTreemapHint))
                           .build(m);
  py::object aggregation = setting_class("TreemapAggregationFunctionHint", {hint})
                               .attr("name", py::str("Treemap: aggregation function"))
                               .attr("description", py::str("Use min, mean, max, median as groupby function"))
                               .attr("html", py::str(kTreemapAggregationHint))
                               .build(m);
  py::object demand_test =
      setting_class("FakeDoorDemandTest", {hint})
          .doc("Base class for a fake-door demand test: a setting that offers a feature which does not exist yet, "
               "so that the demand for it can be measured. Children provide name and description.")
          // named after itself, as the hook names a nameless base (it would inherit HTMLHint's name)
          .attr("name", py::str("FakeDoorDemandTest"))
          .def("__init__", &demand_test_init)
          .build(m);
  py::object animation = setting_class("Animation_DemandTest", {demand_test})
                             .attr("name", py::str("Figure: add animation"))
                             .attr("description", py::str("Add one or more animations"))
                             .build(m);

  offer(m, treemap, {"Treemap"});
  offer(m, aggregation, {"Treemap"});
  // the figure types whose plotly express call takes animation_frame
  offer(m, animation, {"Scatter", "Line", "Area", "Bar", "Histogram", "Box", "Violin", "Strip", "Density heatmap",
                       "Density contour", "3D scatter"});
}

}  // namespace figure_settings
}  // namespace tbm
