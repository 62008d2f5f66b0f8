// Constants of the exploration views: bin counts, colours, layout values, colour scales.
#include "tbm/tbm.h"

PYBIND11_MODULE(constants, m) {
  m.doc() = "Constants of tabloom's exploration views.";
  m.attr("DEFAULT_N_BINS") = 20;
  m.attr("MIN_N_BINS") = 2;
  m.attr("MAX_N_BINS") = 100;
  m.attr("HEATMAP_TILE_PADDING") = 1;
  m.attr("BAR_OPACITY") = 0.6;
  m.attr("MARGINAL_DENSITY_COLOR") = "#9E9E9E";
  m.attr("MULTIPLOT_FIGURE_HEIGHT") = 600;
  py::dict background;
  background["plot_bgcolor"] = "#FFFFFF";
  background["paper_bgcolor"] = "#FFFFFF";
  m.attr("PLOTLY_BACKGROUND") = background;
  m.attr("CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT") = 10;
  m.attr("PATTERNS_HEATMAP_COLORSCALE") = "Blues";
  m.attr("CORRELATION_HEATMAP_COLORSCALE") = "RdBu";
  m.attr("COLOR_GREEN") = "#A5D6A7";
  m.attr("COLOR_RED") = "#EF9A9A";
  m.attr("COLOR_BLUE_LIGHT") = "#90CAF9";
  // The colours of the summaries' tables, written into their cells' styles: the names that the
  // style sheet derives from the page's theme, each with the light theme's colour where the
  // sheet is missing. The text and the ground of a cell come from the same source, so that
  // they always go together.
  m.attr("TABLE_GROUND") = "var(--tabloom-ground, #FFFFFF)";
  m.attr("TABLE_TEXT") = "var(--tabloom-text, rgba(0, 0, 0, 0.87))";
  m.attr("TABLE_BAR_GREEN") = "var(--tabloom-bar-green, #A5D6A7)";
  m.attr("TABLE_BAR_RED") = "var(--tabloom-bar-red, #EF9A9A)";
  m.attr("TABLE_BAR_BLUE") = "var(--tabloom-bar-blue, #90CAF9)";
  // The page on the predictive power score lives in the documentation: its address is the
  // deployment setting, empty unless the deployment gives one (then no link is drawn).
  m.attr("AUGURIX_REPO_LINK") = tbm::import_attr("tabloom.config", "get_option")("deployment.docs_url");
}
