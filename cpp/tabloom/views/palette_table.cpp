// Colour theme tables of the plot settings: the qualitative colour sequences (code expressions
// on plotly express's px.colors.qualitative) and the named continuous colour scales that
// plotly express accepts for color_continuous_scale. Both lists are made once, at import; the
// plot settings read them each time they build a dropdown.
#include "tbm/tbm.h"

namespace {

// Sequence names in ascending code point order (capitals and digits before small letters).
constexpr const char* kQualitative[] = {
    "Alphabet", "Antique", "Bold",  "D3",    "Dark2", "Dark24", "G10",  "Light24", "Pastel", "Pastel1",
    "Pastel2",  "Plotly",  "Prism", "Safe",  "Set1",  "Set2",   "Set3", "T10",     "Vivid",
};

constexpr const char* kContinuous[] = {
    "aggrnyl",  "agsunset",  "algae",    "amp",       "armyrose", "balance", "blackbody", "bluered",  "blues",
    "blugrn",   "bluyl",     "brbg",     "brwnyl",    "bugn",     "bupu",    "burg",      "burgyl",   "cividis",
    "curl",     "darkmint",  "deep",     "delta",     "dense",    "earth",   "edge",      "electric", "emrld",
    "fall",     "geyser",    "gnbu",     "gray",      "greens",   "greys",   "haline",    "hot",      "hsv",
    "ice",      "icefire",   "inferno",  "jet",       "magenta",  "magma",   "matter",    "mint",     "mrybm",
    "mygbm",    "oranges",   "orrd",     "oryel",     "peach",    "phase",   "picnic",    "pinkyl",   "piyg",
    "plasma",   "plotly3",   "portland", "prgn",      "pubu",     "pubugn",  "puor",      "purd",     "purp",
    "purples",  "purpor",    "rainbow",  "rdbu",      "rdgy",     "rdpu",    "rdylbu",    "rdylgn",   "redor",
    "reds",     "solar",     "spectral", "speed",     "sunset",   "sunsetdark", "teal",   "tealgrn",  "tealrose",
    "tempo",    "temps",     "thermal",  "tropic",    "turbid",   "twilight", "viridis",  "ylgn",     "ylgnbu",
    "ylorbr",   "ylorrd",
};

}  // namespace

PYBIND11_MODULE(palette_table, m) {
  m.doc() = "Colour theme tables of the plot settings: qualitative sequences and continuous scales.";
  py::list qualitative;
  for (const char* name : kQualitative) qualitative.append(std::string("px.colors.qualitative.") + name);
  py::list continuous;
  for (const char* name : kContinuous) continuous.append(name);
  m.attr("QUALITATIVE_SEQUENCES") = qualitative;
  m.attr("CONTINUOUS_SCALES") = continuous;
}
