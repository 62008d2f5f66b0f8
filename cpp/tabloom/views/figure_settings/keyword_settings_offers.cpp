// Which figure types offer which keyword setting: a setting is offered to the types whose
// plotly express call takes its keyword (the candlestick makes no such call and takes none).
// The y axis is offered as the family member each call takes: several columns where plotly
// express draws a list of columns (wide form), one column where it takes one. The x axis is
// the sorted member for the line-like types, so that lines run from left to right.
#include <initializer_list>

#include "keyword_settings.h"

namespace tbm {
namespace figure_settings {

namespace {

using Types = std::vector<std::string>;

// The figure types that make a plotly express call.
Types express_types() { return all_figure_types_except({"Candlestick"}); }

// The types with x and y axes whose range can be set; used for the x and y range settings. The
// names must match the figure type names exactly, because they are plain texts that the compiler
// cannot check.
const Types kCartesian = {"Scatter",   "Line",          "Area", "Bar", "Histogram", "Box", "Violin", "Strip",
                          "Density heatmap", "Density contour", "3D scatter"};
// Differs from kCartesian in two places: the pie chart can be split into facets although it has no
// axes, and the 3D scatter cannot.
const Types kFacets = {"Scatter", "Line",   "Area", "Bar", "Histogram",       "Box",
                       "Violin",  "Strip",  "Pie",  "Density heatmap", "Density contour"};
// The density heatmap is absent because its plotly express call has no color argument: it colours
// by the aggregated value of each bin. It still appears in kContinuousColor, since its colour
// scale can be changed.
const Types kColor = {"Scatter", "Line", "Area",     "Bar",             "Histogram",  "Box",           "Violin",
                      "Strip",   "Pie",  "Treemap",  "Sunburst",        "Density contour", "3D scatter", "Scatter matrix"};
// the calls that take color_continuous_scale, range_color and color_continuous_midpoint
const Types kContinuousColor = {"Scatter", "Bar", "Treemap", "Sunburst", "Density heatmap", "3D scatter",
                                "Scatter matrix"};
// casting the colour column matters where the colour can be continuous
const Types kColorScaleType = {"Scatter", "Bar", "Treemap", "Sunburst", "3D scatter", "Scatter matrix"};
const Types kMultipleY = {"Scatter", "Line", "Area", "Bar", "Histogram", "Box", "Violin", "Strip"};
// These types share no entry with those given to YAxisWithMultipleColumns below, so no figure type
// is offered both y axis classes. Keep it that way when moving a type from one to the other.
const Types kSingleY = {"Density heatmap", "Density contour", "3D scatter"};
// Serves the four error bar settings for x and y, positive and negative. Those for z are listed
// separately, as only the 3D scatter has that axis.
const Types kErrorXY = {"Scatter", "Line", "Bar", "3D scatter"};
const Types kSymbol = {"Scatter", "Line", "Area", "3D scatter", "Scatter matrix"};
// Shared by MarkSize and MarkMaxSize, so that the largest size can be set exactly where sizes come
// from a column.
const Types kSize = {"Scatter", "3D scatter", "Scatter matrix"};
// Both types are built from the same path of columns, so the hierarchy, sector size, display mode
// and depth settings all use this list.
const Types kHierarchy = {"Treemap", "Sunburst"};
// These bin in both directions and therefore get separate bin counts for x and y, while the
// histogram has the single FigureNumberOfBins.
const Types kBinned2d = {"Density heatmap", "Density contour"};

// One setting with the types that may take it and the types that need it. A setting can be
// optional for some types and required for others, as XAxis is; list each type on one side only.
struct Entry {
  const char* cls;
  Types supported;
  Types required;
};

// Turns each entry into at most two offers. {"MarkSize", kSize, {}} makes one optional offer for
// three types, while XAxis makes a required one for six types and an optional one for three.
void offer_all(py::module_ m, std::initializer_list<Entry> entries) {
  for (const auto& e : entries) {
    // Looks the class up by name, so a misspelt or not yet defined setting raises while the module
    // is being set up instead of being silently left out.
    py::object cls = m.attr(e.cls);
    // An empty list is skipped, so no offer is made for a side the entry leaves open.
    if (!e.required.empty()) offer(m, cls, e.required, Offer::required);
    if (!e.supported.empty()) offer(m, cls, e.supported);
  }
}

}  // namespace

// Must run after the functions that define the settings, since every entry is resolved to a class
// in the module. The first table holds the settings that supply the data of a figure, and it alone
// has required entries: a pie chart, for example, needs its sector labels but not its sector
// values.
void offer_keyword_settings(py::module_ m) {
  // what the calls need first: the axes, the sectors, the hierarchy and the dimensions
  offer_all(m, {
                   {"XAxis", {"Box", "Violin", "Strip"},
                    {"Scatter", "Bar", "Histogram", "Density heatmap", "Density contour", "3D scatter"}},
                   {"XAxisWithMaybeSortColumn", {}, {"Line", "Area"}},
                   {"YAxisWithMultipleColumns", {"Histogram"}, {"Scatter", "Line", "Area", "Bar", "Box", "Violin", "Strip"}},
                   {"YAxisWithSingleColumn", {}, kSingleY},
                   {"ZAxis", {}, {"3D scatter"}},
                   {"PiechartSectorLabel", {}, {"Pie"}},
                   {"PiechartSectorValue", {"Pie"}, {}},
                   {"TreemapHierarchy", {}, kHierarchy},
                   {"TreemapSectorSize", kHierarchy, {}},
                   {"FigureSelectColumns", {"Scatter matrix"}, {}},
               });
  // All entries here are optional; the third list is empty throughout. Keywords that differ by
  // figure type are kept apart by class: bars and histograms get BarDisplayMode, while strip, box
  // and violin plots each get their own group mode. A new figure type has to be added to each list
  // that applies to it, except where express_types already covers it.
  offer_all(m, {
                   {"Color", kColor, {}},
                   {"ColorScaleType", kColorScaleType, {}},
                   {"ColorContinuousTheme", kContinuousColor, {}},
                   {"ColorContinuousThemeRange", kContinuousColor, {}},
                   {"ColorContinuousThemeMidpoint", kContinuousColor, {}},
                   {"ColorOpacity",
                    {"Scatter", "Bar", "Histogram", "Pie", "Density heatmap", "3D scatter", "Scatter matrix"},
                    {}},
                   {"BarDisplayMode", {"Bar", "Histogram"}, {}},
                   {"StripPlotColorGroupMode", {"Strip"}, {}},
                   {"BoxPlotColorGroupMode", {"Box"}, {}},
                   {"ViolinPlotColorGroupMode", {"Violin"}, {}},
                   {"BarOrientation", {"Bar", "Histogram", "Box", "Violin", "Strip"}, {}},
                   {"BarNormalizeValues", {"Histogram"}, {}},
                   {"FigureNormalizeGroups", {"Area"}, {}},
                   {"HistogramNormalization", {"Histogram", "Density heatmap", "Density contour"}, {}},
                   {"HistogramAggregationFunction", {"Histogram", "Density heatmap", "Density contour"}, {}},
                   {"CumulativeSumOfValues", {"Histogram"}, {}},
                   {"FigureNumberOfBins", {"Histogram"}, {}},
                   {"XAxisNumberOfBins", kBinned2d, {}},
                   {"YAxisNumberOfBins", kBinned2d, {}},
                   {"FigureMarginalDistribution", {"Histogram"}, {}},
                   {"XAxisMarginalDistribution", {"Scatter", "Density heatmap", "Density contour"}, {}},
                   {"YAxisMarginalDistribution", {"Scatter", "Density heatmap", "Density contour"}, {}},
                   {"Trendline", {"Scatter", "Density contour"}, {}},
                   {"TrendlineColor", {"Scatter", "Density contour"}, {}},
                   {"BoxNotchStyle", {"Box"}, {}},
                   {"FigureAddBoxPlotToViolinPlot", {"Violin"}, {}},
                   {"FigureShowDataPoints", {"Box", "Violin"}, {}},
                   {"LineAddMarkers", {"Line", "Area"}, {}},
                   {"LineShapeInterpolation", {"Line", "Area"}, {}},
                   {"LineGroup", {"Line", "Area"}, {}},
                   {"LineType", {"Line"}, {}},
                   {"FigureRenderMode", {"Scatter", "Line"}, {}},
                   {"MarkShape", kSymbol, {}},
                   {"MarkSize", kSize, {}},
                   {"MarkMaxSize", kSize, {}},
                   {"MarkTextLabel", {"Scatter", "Line", "Area", "Bar", "3D scatter"}, {}},
                   {"HoverTitle", express_types(), {}},
                   {"HoverInfoColumns", express_types(), {}},
                   {"FacetRow", kFacets, {}},
                   {"FacetColumn", kFacets, {}},
                   {"FacetColumnWrap", kFacets, {}},
                   {"FacetRowSpacing", kFacets, {}},
                   {"FacetColumnSpacing", kFacets, {}},
                   {"XAxisErrorBar", kErrorXY, {}},
                   {"XAxisNegativeErrorBar", kErrorXY, {}},
                   {"YAxisErrorBar", kErrorXY, {}},
                   {"YAxisNegativeErrorBar", kErrorXY, {}},
                   {"ZAxisErrorBar", {"3D scatter"}, {}},
                   {"ZAxisNegativeErrorBar", {"3D scatter"}, {}},
                   {"XAxisMinMaxRange", kCartesian, {}},
                   {"YAxisMinMaxRange", kCartesian, {}},
                   {"ZAxisMinMaxRange", {"3D scatter"}, {}},
                   {"TreemapSectorSizeDisplayMode", kHierarchy, {}},
                   {"TreemapMaxDepth", kHierarchy, {}},
                   {"FigureTitle", express_types(), {}},
                   {"FigureTheme", express_types(), {}},
                   {"FigureWidth", express_types(), {}},
                   {"FigureHeight", express_types(), {}},
               });
}

}  // namespace figure_settings
}  // namespace tbm
