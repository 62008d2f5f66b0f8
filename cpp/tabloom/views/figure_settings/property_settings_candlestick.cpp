// The candlestick trace: five columns of the current frame (date, open, high, low, close) drawn
// as one go.Candlestick added to the figure. The trace reads the frame that the figure is made
// of (sampled, sorted, cast like for every other figure), not the raw frame.
#include "property_settings.h"

namespace tbm {
namespace figure_settings {
namespace property {
namespace {

const char* const kLabels[] = {"Date", "Open", "High", "Low", "Close"};
const char* const kSelects[] = {"date_column", "open_column", "high_column", "low_column", "close_column"};

// The column whose label is exactly `name`, or None: a frame without it starts with no choice.
py::object start_value(py::handle columns, const char* name) {
  py::str wanted(name);
  for (auto label : columns) {
    int same = PyObject_RichCompareBool(label.ptr(), wanted.ptr(), Py_EQ);
    if (same < 0) {
      PyErr_Clear();
      continue;
    }
    if (same == 1) return wanted;
  }
  return py::none();
}

void init(py::object self) {
  py::list columns = self.attr("get_options")();
  py::list options = tbm::label_options(columns);
  for (int i = 0; i < 5; ++i) {
    self.attr(kSelects[i]) = global("Singleselect")(
        py::arg("options") = options, py::arg("value") = start_value(columns, kLabels[i]),
        py::arg("placeholder") = std::string(kLabels[i]) + " column, required", py::arg("set_soft_value") = false,
        py::arg("width") = "xl", py::arg("focus_after_init") = false, py::arg("on_change") = update_callback(self));
  }
}

void render(py::object self) {
  self.attr("set_content")(self.attr(kSelects[0]), self.attr(kSelects[1]), self.attr(kSelects[2]),
                           self.attr(kSelects[3]), self.attr(kSelects[4]));
}

bool is_valid(py::object self) {
  for (const char* name : kSelects) {
    if (self.attr(name).attr("value").is_none()) return false;
  }
  return true;
}

py::object get_code(py::object self) {
  // the frame the figure is drawn from, with its sampling, sorting and casts
  std::string df = tbm::to_str(global("PLOTTED_FRAME"));
  std::string c[5];
  for (int i = 0; i < 5; ++i) c[i] = df + "[" + code_literal(self.attr(kSelects[i]).attr("value")) + "]";
  std::string indent(28, ' ');
  std::string text = "\n            " + figure() + ".add_trace(go.Candlestick(\n" + indent + "x=" + c[0] +
                     ", open=" + c[1] + ", high=" + c[2] + ",\n" + indent + "low=" + c[3] + ", close=" + c[4] +
                     "))\n" + std::string(48, ' ');
  return figure_code(tbm::dedent_strip(text));
}

py::list get_options(py::object self) {
  py::object df = self.attr("figure_builder").attr("frame_keeper").attr("get_current_df")();
  return tbm::builtin("list")(df.attr("columns"));
}

void update_state_based_on_new_df(py::object self) {
  py::list options = tbm::label_options(self.attr("get_options")());
  for (const char* name : kSelects) self.attr(name).attr("options") = options;
}

}  // namespace

void define_candlestick_settings(py::module_ m) {
  declare({"CandlestickProperties", "Candlestick properties", "", &init, &render, &get_code, &is_valid},
          {m.attr("DataframeConfig"), m.attr("Configuration")})
      .def("get_options", &get_options)
      .def("update_state_based_on_new_df", &update_state_based_on_new_df)
      .def("get_columns", [](py::object) { return py::list(); })
      .build(m);
}

}  // namespace property
}  // namespace figure_settings
}  // namespace tbm
