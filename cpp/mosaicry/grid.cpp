// mosaicry.grid: an interactive grid of a frame's rows for notebook views.
//
// MosaicGrid is tabloom's data grid (tabloom.grid.GridWidget) with grid options: the
// browser view is the same virtualised grid, which fetches the block of rows in view, so a
// frame of any length shows without crossing to the browser. On top of it:
//
//   grid_options (synchronised)
//     "minVisibleRows" / "maxVisibleRows"  the grid is as high as the frame's rows plus its two
//                                          header lines need, within these bounds (in rows)
//     "enableColumnReorder"                column headers can be dragged onto another column
//     "forceFitColumns", "editable"        kept as given; cells are shown read-only
//
//   Row selection (view -> kernel)
//     {"type": "mosaicry_selection", "ranges": [[first, last], ...]}  rows, inclusive
//     -> every "selection_changed" handler runs as handler(event, grid) with
//        event = {"name": "selection_changed", "old": [...], "new": [...], "source": "gui"}
//        "new" listing the positions of the selected rows in get_changed_df(), ascending
//
//   Column moves (view -> kernel, only with "enableColumnReorder")
//     {"type": "mosaicry_move_column", "from": i, "to": j}  positions among the shown columns
//     the column at i moves to j; get_changed_df() has the columns in the shown order
//
// Every other message goes to the data grid (blocks, header clicks).
#include "tbm/tbm.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace {

constexpr const char* kMod = "mosaicry.grid";
constexpr const char* kClass = "MosaicGrid";
constexpr const char* kSelectionChanged = "selection_changed";

// Options of a grid that is given none (or only some of them).
py::dict default_options() {
  py::dict options;
  options["forceFitColumns"] = false;
  options["editable"] = false;
  options["enableColumnReorder"] = false;
  options["minVisibleRows"] = 8;
  options["maxVisibleRows"] = 15;
  return options;
}

std::optional<long long> whole_number(py::handle value) {
  if (value.ptr() == nullptr || PyBool_Check(value.ptr()) || !PyLong_Check(value.ptr())) return std::nullopt;
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (overflow != 0 || (v == -1 && PyErr_Occurred())) {
    PyErr_Clear();
    return std::nullopt;
  }
  return v;
}

py::object grid_base() { return tbm::import_attr("tabloom.grid", "GridWidget"); }

void mosaic_init(py::object self, py::kwargs kwargs) {
  tbm::super_of(kMod, kClass, self).attr("__init__")(**kwargs);
  self.attr("add_class")("tabloom-mosaicry-grid");
  self.attr("_selected_rows") = py::list();
  self.attr("_event_handlers") = py::dict();
}

void check_event_name(const std::string& name) {
  if (name != kSelectionChanged) {
    tbm::raise_value_error("The grid has no event '" + name + "'; it reports '" + kSelectionChanged + "'.");
  }
}

void on(py::object self, const std::string& name, py::object handler) {
  check_event_name(name);
  if (!PyCallable_Check(handler.ptr())) tbm::raise_type_error("The grid's event handler must be callable.");
  py::dict handlers = self.attr("_event_handlers");
  if (!handlers.contains(name)) handlers[py::str(name)] = py::list();
  py::list registered = handlers[py::str(name)];
  registered.append(handler);
}

void off(py::object self, const std::string& name, py::object handler) {
  check_event_name(name);
  py::dict handlers = self.attr("_event_handlers");
  if (!handlers.contains(name)) return;
  py::list kept;
  for (auto h : py::list(handlers[py::str(name)])) {
    if (!handler.is_none() && !h.equal(handler)) kept.append(h);
  }
  handlers[py::str(name)] = kept;
}

void notify(py::object self, py::list old_rows, py::list new_rows) {
  py::dict handlers = self.attr("_event_handlers");
  if (!handlers.contains(kSelectionChanged)) return;
  py::dict event;
  event["name"] = kSelectionChanged;
  event["old"] = old_rows;
  event["new"] = new_rows;
  event["source"] = "gui";
  // a copy: a handler may register or remove handlers
  for (auto handler : py::list(tbm::builtin("list")(handlers[kSelectionChanged]))) handler(event, self);
}

long long row_count(py::object self) {
  py::object df = self.attr("_df");
  return df.is_none() ? 0 : static_cast<long long>(py::len(df.attr("index")));
}

// The selected rows of a selection message (ascending, within the frame), or none when the
// message is malformed.
std::optional<std::vector<long long>> selected_rows(py::object self, py::dict content) {
  py::object ranges = content.attr("get")("ranges", py::none());
  if (!PyList_Check(ranges.ptr())) return std::nullopt;
  const long long rows = row_count(self);
  std::set<long long> chosen;
  for (auto range : py::reinterpret_borrow<py::list>(ranges)) {
    if (!PyList_Check(range.ptr()) || py::len(range) != 2) return std::nullopt;
    auto first = whole_number(py::reinterpret_borrow<py::list>(range)[0]);
    auto last = whole_number(py::reinterpret_borrow<py::list>(range)[1]);
    if (!first || !last) return std::nullopt;
    long long lo = std::max(0LL, std::min(*first, *last));
    long long hi = std::min(rows - 1, std::max(*first, *last));
    for (long long r = lo; r <= hi; ++r) chosen.insert(r);
  }
  return std::vector<long long>(chosen.begin(), chosen.end());
}

void set_selection(py::object self, const std::vector<long long>& rows) {
  py::list old_rows = self.attr("_selected_rows");
  py::list new_rows;
  for (long long r : rows) new_rows.append(r);
  if (old_rows.equal(new_rows)) return;
  self.attr("_selected_rows") = new_rows;
  notify(self, old_rows, new_rows);
}

void move_column(py::object self, py::dict content) {
  if (!tbm::truthy(py::dict(self.attr("grid_options")).attr("get")("enableColumnReorder", false))) return;
  auto from = whole_number(content.attr("get")("from", py::none()));
  auto to = whole_number(content.attr("get")("to", py::none()));
  py::list positions = tbm::builtin("list")(self.attr("_column_positions"));
  const long long n = static_cast<long long>(py::len(positions));
  if (!from || !to || *from < 0 || *to < 0 || *from >= n || *to >= n || *from == *to) return;
  py::object moved = positions.attr("pop")(*from);
  positions.attr("insert")(*to, moved);
  // a move keeps the rows and their selection: the frame is the same
  py::list selection = self.attr("_selected_rows");
  grid_base().attr("update_df")(self, self.attr("_df"), positions);
  self.attr("_selected_rows") = selection;
}

void handle_message_from_js(py::object self, py::object widget, py::object content, py::object buffers) {
  if (PyDict_Check(content.ptr())) {
    py::dict message = py::reinterpret_borrow<py::dict>(content);
    py::object type = message.attr("get")("type", "");
    if (type.equal(py::str("mosaicry_selection"))) {
      auto rows = selected_rows(self, message);
      if (rows) set_selection(self, *rows);
      return;
    }
    if (type.equal(py::str("mosaicry_move_column"))) {
      move_column(self, message);
      return;
    }
  }
  grid_base().attr("_handle_message_from_js")(self, widget, content, buffers);
}

void update_df(py::object self, py::object df, py::object df_column_indices) {
  grid_base().attr("update_df")(self, df, df_column_indices);
  set_selection(self, {});
}

// The frame as the grid shows it: its rows, the columns in their shown order. A new frame
// object: changing it leaves the grid's frame (and the caller's) as it is.
py::object get_changed_df(py::object self) {
  py::object df = self.attr("_df");
  if (df.is_none()) return tbm::import_attr("pandas", "DataFrame")();
  return df.attr("iloc")[py::make_tuple(py::slice(py::none(), py::none(), py::none()),
                                        tbm::builtin("list")(self.attr("_column_positions")))];
}

py::dict merged_options(py::object grid_options) {
  py::dict options = default_options();
  if (grid_options.is_none()) return options;
  if (!PyDict_Check(grid_options.ptr())) tbm::raise_type_error("grid_options must be a dict.");
  for (auto item : py::reinterpret_borrow<py::dict>(grid_options)) options[item.first] = item.second;
  return options;
}

py::object show_grid(py::object data_frame, bool show_toolbar, py::object grid_options, py::kwargs) {
  if (!tbm::isinstance_of(data_frame, "pandas", "DataFrame")) {
    tbm::raise_tabloom_error("The grid shows a pandas DataFrame, not a " +
                             tbm::html_escape(tbm::to_str(py::type::of(data_frame).attr("__name__"))) + ".");
  }
  py::object grid = tbm::import_attr(kMod, kClass)();
  grid.attr("show_toolbar") = show_toolbar;
  grid.attr("grid_options") = merged_options(grid_options);
  grid.attr("update_df")(data_frame);
  return grid;
}

}  // namespace

PYBIND11_MODULE(grid, m) {
  m.doc() = "An interactive grid of a frame's rows: fixed height, movable columns, row selection.";
  py::object version = tbm::import_attr("tabloom", "__widgets_version__");

  tbm::PyClass(kClass, {grid_base()})
      .doc("A grid of a frame's rows, sized and configured by its grid options. Handlers of "
           "'selection_changed' receive (event, grid) after every change of the row selection.")
      .attr("_view_name", tbm::synced("Unicode", py::str("MosaicryGridView")))
      .attr("_model_name", tbm::synced("Unicode", py::str("MosaicryGridModel")))
      .attr("_view_module_version", tbm::synced("Unicode", version))
      .attr("_model_module_version", tbm::synced("Unicode", version))
      .attr("grid_options", tbm::synced("Dict", default_options()))
      .attr("show_toolbar", tbm::synced("Bool", py::bool_(false)))
      .def("__init__", &mosaic_init)
      .def("on", &on, py::arg("names"), py::arg("handler"),
           "Calls handler(event, grid) after every event of that name ('selection_changed').")
      .def("off", &off, py::arg("names"), py::arg("handler") = py::none(),
           "Removes the handler (all handlers of the event when None).")
      .def("get_selected_rows", [](py::object self) { return tbm::builtin("list")(self.attr("_selected_rows")); },
           "Positions of the selected rows in get_changed_df(), ascending.")
      .def("get_changed_df", &get_changed_df, "The frame as the grid shows it (columns in their shown order).")
      .def("update_df", &update_df, py::arg("df"), py::arg("df_column_indices") = py::none(),
           "Shows df (the columns at the positions df_column_indices, all when None); clears the selection.")
      .def("_handle_message_from_js", &handle_message_from_js, py::arg("widget"), py::arg("content"),
           py::arg("buffers") = py::none())
      .decorate(tbm::import_attr("ipywidgets", "register"))
      .build(m);

  m.def("show_grid", &show_grid, py::arg("data_frame"), py::arg("show_toolbar") = false,
        py::arg("grid_options") = py::none(),
        "A grid widget of data_frame with the given options (the others at their defaults).");
}
