// MARKERS: the marker symbol names that the symbol settings of the plot creator offer, base by
// base, each base plain first and then its variants "-open", "-dot", "-open-dot" as far as
// plotly draws them for that base.
#include "tbm/tbm.h"

namespace {

struct Run {
  bool dotted;  // the base has the "-dot" and "-open-dot" forms too
  std::vector<const char*> bases;
};

py::list markers() {
  const std::vector<Run> runs = {
      {true,
       {"circle", "square", "diamond", "cross", "x", "triangle-up", "triangle-down", "triangle-left",
        "triangle-right", "triangle-ne", "triangle-se", "triangle-sw", "triangle-nw", "pentagon", "hexagon",
        "hexagon2", "octagon", "star", "hexagram", "star-triangle-up", "star-triangle-down", "star-square",
        "star-diamond", "diamond-tall", "diamond-wide"}},
      {false,
       {"hourglass", "bowtie", "circle-cross", "circle-x", "square-cross", "square-x", "diamond-cross",
        "diamond-x", "cross-thin", "x-thin", "asterisk"}},
      {true, {"hash"}},
      {false,
       {"y-up", "y-down", "y-left", "y-right", "line-ew", "line-ns", "line-ne", "line-nw", "arrow-up",
        "arrow-down", "arrow-left", "arrow-right", "arrow-bar-up", "arrow-bar-down", "arrow-bar-left",
        "arrow-bar-right"}},
  };
  py::list out;
  for (const Run& run : runs) {
    for (const char* base : run.bases) {
      std::string name(base);
      out.append(name);
      out.append(name + "-open");
      if (run.dotted) {
        out.append(name + "-dot");
        out.append(name + "-open-dot");
      }
    }
  }
  return out;
}

}  // namespace

PYBIND11_MODULE(marker_symbol_table, m) {
  m.doc() = "The marker symbol names offered by the symbol settings of the plot creator.";
  m.attr("MARKERS") = markers();
}
