// The rows of the glimpse table: one header row and one row per column of a frame.
//
//   GlimpseHeader  model "TbmGlimpseHeaderModel" / view "TbmGlimpseHeaderView": the captions
//                  of the four cells, nothing synchronised besides the names
//   GlimpseRow     model "TbmGlimpseRowModel" / view "TbmGlimpseRowView"; synchronised:
//                  name, dtype            texts (the view writes them as text, never as HTML)
//                  unique_count, missings_count        whole numbers
//                  unique_percent, missings_percent    shares in percent
//                  sample_size            rows the estimates were computed on
//                  loading                true while the four figures are estimates
//     front end -> kernel  {"type": "on_click"} (a click, or Enter on the focused row):
//                          the click callbacks run with the row
#include "protocol.h"

namespace {

constexpr const char* kMod = "tabloom.widgets.glimpse_row";

// The figures as plain numbers (counts from pandas or numpy come as numpy scalars).
void put_figures(py::dict target, py::dict source) {
  py::object as_int = tbm::builtin("int");
  py::object as_float = tbm::builtin("float");
  for (const char* key : {"unique_count", "missings_count", "sample_size"}) {
    if (source.contains(key)) target[key] = as_int(source[key]);
  }
  for (const char* key : {"unique_percent", "missings_percent"}) {
    if (source.contains(key)) target[key] = as_float(source[key]);
  }
  if (source.contains("loading")) target["loading"] = py::bool_(tbm::truthy(source["loading"]));
}

void row_init(py::object self, py::kwargs kwargs) {
  py::dict kw = tbm::dict_copy(kwargs);
  put_figures(kw, kw);
  if (kw.contains("name")) kw["name"] = py::str(kw["name"]);
  if (kw.contains("dtype")) kw["dtype"] = py::str(kw["dtype"]);
  tbm::super_of(kMod, "GlimpseRow", self).attr("__init__")(**kw);
  self.attr("add_class")("tabloom-glimpse-row");
  self.attr("_click_callbacks") = tbm_widgets::new_dispatcher();
  self.attr("on_msg")(tbm::bound(self, "_handle_message_from_js"));
}

void set_unique_and_missings(py::object self, py::object unique_count, py::object unique_percent,
                             py::object missings_count, py::object missings_percent) {
  py::dict given, figures;
  given["unique_count"] = unique_count;
  given["unique_percent"] = unique_percent;
  given["missings_count"] = missings_count;
  given["missings_percent"] = missings_percent;
  put_figures(figures, given);
  py::object hold = self.attr("hold_sync")();
  hold.attr("__enter__")();
  try {
    for (auto item : figures) self.attr(item.first.cast<std::string>().c_str()) = item.second;
  } catch (py::error_already_set&) {
    hold.attr("__exit__")(py::none(), py::none(), py::none());
    throw;
  }
  hold.attr("__exit__")(py::none(), py::none(), py::none());
}

}  // namespace

PYBIND11_MODULE(glimpse_row, m) {
  py::module_ widgets = py::module_::import("ipywidgets");

  tbm::PyClass header("GlimpseHeader", {widgets.attr("DOMWidget")});
  tbm_widgets::front_end_names(header, "TbmGlimpseHeaderModel", "TbmGlimpseHeaderView");
  header.doc("The header row of the glimpse table.")
      .def("__init__",
           [](py::object self, py::kwargs kwargs) {
             tbm::super_of(kMod, "GlimpseHeader", self).attr("__init__")(**kwargs);
             self.attr("add_class")("tabloom-glimpse-header");
           })
      .decorate(widgets.attr("register"))
      .build(m);

  tbm::PyClass row("GlimpseRow", {widgets.attr("DOMWidget")});
  tbm_widgets::front_end_names(row, "TbmGlimpseRowModel", "TbmGlimpseRowView");
  row.doc("One column of the glimpse table: name, data type, distinct and missing values with their "
          "shares; the figures are marked as estimates while `loading` is true.")
      .attr("name", tbm::synced("Unicode", py::str("")))
      .attr("dtype", tbm::synced("Unicode", py::str("")))
      .attr("unique_count", tbm::synced("Int", py::int_(0)))
      .attr("unique_percent", tbm::synced("Float", py::float_(0.0)))
      .attr("missings_count", tbm::synced("Int", py::int_(0)))
      .attr("missings_percent", tbm::synced("Float", py::float_(0.0)))
      .attr("sample_size", tbm::synced("Int", py::int_(0)))
      .attr("loading", tbm::synced("Bool", py::bool_(false)))
      .def("__init__", &row_init)
      .def(
          "on_click",
          [](py::object self, py::object callback, bool remove) {
            self.attr("_click_callbacks").attr("register_callback")(callback, py::arg("remove") = remove);
          },
          py::arg("callback"), py::arg("remove") = false, "Registers a click callback (called with the row).")
      .def("set_unique_and_missings", &set_unique_and_missings, py::kw_only(), py::arg("unique_count"),
           py::arg("unique_percent"), py::arg("missings_count"), py::arg("missings_percent"),
           "Replaces the four figures at once.")
      .def(
          "_handle_message_from_js",
          [](py::object self, py::object widget, py::object content, py::object buffers) {
            if (tbm_widgets::message_type(content) == "on_click") self.attr("_click_callbacks")(self);
          },
          py::arg("widget"), py::arg("content"), py::arg("buffers") = py::none())
      .decorate(widgets.attr("register"))
      .build(m);
}
