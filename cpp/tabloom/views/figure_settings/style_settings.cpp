// The style settings: colour, line type and mark themes and per-value styles, column labels
// and category orders, each offered to the figure types whose plotly express call takes its
// keyword.
#include "style_settings_parts.h"

namespace tbm {
namespace figure_settings {

void define_style_settings(py::module_ m) {
  namespace st = style;
  st::define_color_discrete_theme(m);
  st::define_style_themes(m);
  st::define_color_style_for_discrete_value(m);
  st::define_style_maps(m);
  st::define_labels_and_orders(m);

  // plotly express: every call but density_heatmap takes the discrete colours; scatter, line,
  // area, scatter_3d and scatter_matrix take symbols; only line takes line dashes; treemap and
  // sunburst take no category_orders.
  const std::vector<std::string> discrete_colors = all_figure_types_except({"Density heatmap", "Candlestick"});
  const std::vector<std::string> symbols = {"Scatter", "Line", "Area", "3D scatter", "Scatter matrix"};
  const std::vector<std::string> line_dashes = {"Line"};
  offer(m, m.attr("ColorDiscreteTheme"), discrete_colors);
  offer(m, m.attr("LineTypeTheme"), line_dashes);
  offer(m, m.attr("MarkTheme"), symbols);
  offer(m, m.attr("ColorStyleForDiscreteValue"), discrete_colors);
  offer(m, m.attr("LineTypeStyleForValue"), line_dashes);
  offer(m, m.attr("MarkStyleForValue"), symbols);
  offer(m, m.attr("FigureColumnLabels"), all_figure_types_except({"Candlestick"}));
  offer(m, m.attr("FigureCategoryOrders"), all_figure_types_except({"Treemap", "Sunburst", "Candlestick"}));
}

}  // namespace figure_settings
}  // namespace tbm
