#pragma once
#include <pybind11/pybind11.h>

namespace tbm {
namespace py = pybind11;

// plotly.graph_objects.FigureWidget, the class of every interactive chart.
//
// Its first import takes plotly's renderers, which import nbformat at their top; nbformat pulls
// in jsonschema and, where installed, a URI grammar that is compiled at import (over a second).
// The renderers only read nbformat when a figure is shown through a mime renderer, so when
// nothing has imported nbformat yet, it is bound as a deferred module: the module object stands
// in sys.modules at once and its code runs on the first read of a name it defines, in whichever
// thread reads it; a thread that reads a name during that run waits for it to end.
py::object plotly_figure_widget();

// The class the package's charts are drawn with: a subclass of plotly_figure_widget() whose
// front-end code a page evaluates once for all figures (tabloom.helper.figure_widget). Its
// first read imports plotly's figure widget.
py::object figure_widget();

// The histogram of a column's summary: one histogram trace of `x` in bins `xbins` (a dict of
// start, end and size), a fixed count axis, narrow gaps, 300 px high and no margins. `figure_class`
// and `options` (its further keywords) make the figure.
py::object summary_histogram(py::handle figure_class, py::handle x, py::dict xbins, py::dict options = py::dict());

// Runs the code of nbformat when it is still deferred: the plotting warm-up does it in the
// background, so that showing a figure later does not wait for it.
void load_deferred_nbformat();

}  // namespace tbm
