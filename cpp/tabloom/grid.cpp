// tabloom.grid: the data grid of the main window.
//
// The grid shows frames of any size: the browser view is a virtualised grid that asks for
// the block of rows and columns in view, and the kernel formats and sends only that block.
// The frame itself never crosses to the browser.
//
// Synchronised state (kernel -> view)
//   _row_count        number of rows of the frame
//   _columns          the shown columns, in order: [{"label": display text, "dtype": text}]
//                     (a tuple label of MultiIndex columns reads "a / b")
//   _index_name       display text of the index name(s), "" when unnamed
//   _index_widest     the widest row label of the frame: the row header is sized from it once
//                     (a frame of more than kIndexSampleRows rows is measured on a sample)
//   _data_version     increases with every update_df; the view drops its cached blocks
//   _first_block      the block of the first kFirstBlockRows rows and kFirstBlockColumns shown
//                     columns (the first cell of the view's raster), in the form of a
//                     "tbm_block" answer with "request_id" None, set with every update_df: a new
//                     view draws its first screen with rows at once, without a round trip.
//                     {} when there is no frame or the block could not be formatted (the view
//                     then fetches it)
//   _refresh_counter  increases with every refresh_grid; the view redraws (after it was hidden)
//
// Blocks (view -> kernel, answered at once)
//   {"type": "tbm_fetch", "request_id": any, "row_start": int, "row_end": int,
//    "col_start": int, "col_end": int}
//   Rows are positions in the frame, columns positions among the shown columns; ends are
//   exclusive. The range is clamped to the frame and to at most kMaxBlockRows rows and
//   kMaxBlockColumns columns. A request whose bounds are not whole numbers is ignored.
//   -> {"type": "tbm_block", "request_id": <echoed>, "version": _data_version,
//       "row_start", "row_end", "col_start", "col_end" (the clamped range),
//       "rows": [[text per column] per row], "index": [text per row]}
//   Texts are the values as pandas shows them (NaN, NaT, <NA>, None, dates, categories,
//   floats at display.precision), formatted per column over the block, so the view fetches
//   blocks on a fixed raster and a cell reads the same whenever it is fetched again. A text
//   longer than kMaxCellChars characters is cut and ends in "…".
//   The view ignores a block whose "version" is not its current _data_version.
//
// User actions (view -> kernel, handed on to the handler of set_tablo_callback_handler)
//   {"type": "tbm_grid_rendered"}                              after the first draw
//   {"type": "tbm_initial_user_code", "initial_user_code": text}
//   {"type": "tbm_column_retitle", "column_index": i}          click on a column name
//   {"type": "tbm_change_dtype", "column_index": i}            click on a column's data type
//   {"type": "tbm_cell_text_selection", "column_index": i, "selected_text": text}
//
// The live code export (kernel -> view)
//   {"type": "live_code_export", "code": text}  the code of the steps so far; the view keeps
//   it in the notebook cell right below its own cell (a cell it created and marked)
//
//   "column_index" counts the shown columns from 1 (a number or a text of digits). The
//   kernel turns it into the frame's column: the handler receives "field" (the column label
//   itself: any hashable, e.g. 5 or a tuple) for the two clicks, and for a text selection
//   "column_index" as the 1-based position in the frame's columns. A message whose column
//   index lies outside the shown columns, or that lacks a key it needs, is dropped.
#include "tbm/tbm.h"

#include <algorithm>
#include <optional>

namespace {

constexpr const char* kMod = "tabloom.grid";
constexpr const char* kClass = "GridWidget";
constexpr Py_ssize_t kMaxBlockRows = 1000;
constexpr Py_ssize_t kMaxBlockColumns = 200;
constexpr Py_ssize_t kMaxCellChars = 1000;
// The view's raster of blocks: its BLOCK_ROWS and BLOCK_COLUMNS.
constexpr Py_ssize_t kFirstBlockRows = 64;
constexpr Py_ssize_t kFirstBlockColumns = 32;
constexpr Py_ssize_t kIndexSampleRows = 1000000;
constexpr Py_ssize_t kIndexEdgeRows = 64;

// A whole number of a JSON message (bool is no whole number); digits text when allowed.
std::optional<long long> whole_number(py::handle value, bool allow_digit_text) {
  if (value.ptr() == nullptr || PyBool_Check(value.ptr())) return std::nullopt;
  if (PyLong_Check(value.ptr())) {
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow != 0 || (v == -1 && PyErr_Occurred())) {
      PyErr_Clear();
      return std::nullopt;
    }
    return v;
  }
  if (allow_digit_text && PyUnicode_Check(value.ptr())) {
    std::string text = value.cast<std::string>();
    if (text.empty() || text.size() > 18) return std::nullopt;
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    return std::stoll(text);
  }
  return std::nullopt;
}

py::object get_key(py::dict content, const char* key) {
  return content.attr("get")(key, py::none());
}

// Display text of a column label or index name: the parts of a tuple joined by " / ".
std::string label_text(py::handle label) {
  if (label.is_none()) return "";
  if (PyTuple_Check(label.ptr())) {
    std::string out;
    bool first = true;
    for (auto part : py::reinterpret_borrow<py::tuple>(label)) {
      if (!first) out += " / ";
      out += tbm::to_str(part);
      first = false;
    }
    return out;
  }
  return tbm::to_str(label);
}

// Cuts an over-long text; works on the list in place.
void cut_long_texts(py::list texts) {
  const Py_ssize_t n = PyList_GET_SIZE(texts.ptr());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PyList_GET_ITEM(texts.ptr(), i);
    if (!PyUnicode_CheckExact(item)) {  // numpy's str_ and other subclasses become plain text
      py::object plain = PyUnicode_Check(item)
                             ? py::reinterpret_steal<py::object>(PyUnicode_FromObject(item))
                             : py::object(py::str(py::handle(item)));
      if (!plain) throw py::error_already_set();
      texts[i] = plain;
      item = PyList_GET_ITEM(texts.ptr(), i);
    }
    if (PyUnicode_GET_LENGTH(item) <= kMaxCellChars) continue;
    py::object head = py::reinterpret_borrow<py::object>(item)[py::slice(0, kMaxCellChars, 1)];
    texts[i] = py::str(head) + py::str("…");
  }
}

// pandas writes a float that is not formatted with its whole column (a nullable Float64
// value, a float among the objects of an object column) with a space for the sign; without
// the column's alignment that space is noise.
void drop_float_sign_space(py::handle array, py::list texts) {
  const char kind = array.attr("dtype").attr("kind").cast<std::string>()[0];
  const Py_ssize_t n = PyList_GET_SIZE(texts.ptr());
  auto strip = [&](Py_ssize_t i) {
    PyObject* item = PyList_GET_ITEM(texts.ptr(), i);
    if (PyUnicode_Check(item) && PyUnicode_GET_LENGTH(item) > 1 && PyUnicode_READ_CHAR(item, 0) == ' ') {
      texts[i] = py::reinterpret_borrow<py::object>(item)[py::slice(1, PY_SSIZE_T_MAX, 1)];
    }
  };
  if (kind == 'f' || kind == 'c') {
    for (Py_ssize_t i = 0; i < n; ++i) strip(i);
  } else if (kind == 'O' && py::isinstance<py::array>(array)) {
    py::array values = py::reinterpret_borrow<py::array>(array);
    if (values.ndim() != 1 || values.shape(0) != n) return;
    const char* data = static_cast<const char*>(values.data());
    const Py_ssize_t stride = values.strides(0);
    for (Py_ssize_t i = 0; i < n; ++i) {
      PyObject* value = *reinterpret_cast<PyObject* const*>(data + i * stride);
      if (value != nullptr && PyFloat_Check(value)) strip(i);
    }
  }
}

// The texts of a one-dimensional pandas array (a column slice or an index slice), as pandas
// shows them in a frame, without the padding that aligns a printed column. One call of
// pandas' own array formatter per slice: no per-cell Python calls on our side.
py::list format_values(py::object array) {
  py::object pandas = tbm::import_module("pandas");
  if (py::isinstance(array, pandas.attr("arrays").attr("NumpyExtensionArray"))) {
    array = array.attr("to_numpy")();  // plain numpy values take pandas' numpy formatters
  }
  py::list texts;
  try {
    py::object format_array = tbm::import_attr("pandas.io.formats.format", "format_array");
    texts = tbm::builtin("list")(format_array(array, py::none(), py::arg("justify") = "all",
                                              py::arg("leading_space") = false));
  } catch (py::error_already_set& e) {
    // A pandas without that formatter, or a value it cannot show: plain str of each value.
    if (!e.matches(PyExc_ImportError) && !e.matches(PyExc_AttributeError) && !e.matches(PyExc_TypeError) &&
        !e.matches(PyExc_ValueError)) {
      throw;
    }
    texts = tbm::builtin("list")(tbm::builtin("map")(tbm::builtin("str"), array));
  }
  drop_float_sign_space(array, texts);
  cut_long_texts(texts);
  return texts;
}

// The texts of the row labels of an index slice; a MultiIndex reads "a / b".
py::list format_index(py::object index) {
  const Py_ssize_t levels = index.attr("nlevels").cast<Py_ssize_t>();
  if (levels == 1) return format_values(index.attr("array"));
  std::vector<py::list> parts;
  for (Py_ssize_t k = 0; k < levels; ++k) {
    parts.push_back(format_values(index.attr("get_level_values")(k).attr("array")));
  }
  const Py_ssize_t n = py::len(index);
  py::list out(n);
  for (Py_ssize_t i = 0; i < n; ++i) {
    std::string text;
    for (Py_ssize_t k = 0; k < levels; ++k) {
      if (k) text += " / ";
      text += parts[k][i].cast<std::string>();
    }
    out[i] = py::str(text);
  }
  return out;
}

// The longest of the texts (in characters).
void keep_longest(py::list texts, py::str& longest) {
  for (auto t : texts) {
    py::str text(t);
    if (py::len(text) > py::len(longest)) longest = text;
  }
}

// The widest row label: the first and last rows as shown, for whole numbers the smallest and
// the largest, and for labels of text the longest (of a sample on very long frames). Vectorised
// pandas calls only, so a step on a long frame pays little for it.
py::str widest_index_label(py::object index) {
  const Py_ssize_t n = py::len(index);
  py::str longest("");
  if (n == 0) return longest;
  py::object slice = tbm::builtin("slice");
  keep_longest(format_index(index[slice(py::none(), kIndexEdgeRows)]), longest);
  keep_longest(format_index(index[slice(-kIndexEdgeRows, py::none())]), longest);
  if (index.attr("nlevels").cast<Py_ssize_t>() != 1) return longest;
  py::object types = tbm::import_attr("pandas", "api").attr("types");
  py::object dtype = index.attr("dtype");
  try {
    if (tbm::truthy(types.attr("is_integer_dtype")(dtype))) {
      py::object ends = tbm::import_attr("pandas", "Index")(py::make_tuple(index.attr("min")(), index.attr("max")()));
      keep_longest(format_index(ends), longest);
    } else if (tbm::truthy(types.attr("is_object_dtype")(dtype)) || tbm::truthy(types.attr("is_string_dtype")(dtype))) {
      py::object sample = index;
      if (n > kIndexSampleRows) sample = index[slice(py::none(), py::none(), (n + kIndexSampleRows - 1) / kIndexSampleRows)];
      py::object lengths = sample.attr("astype")("str").attr("str").attr("len")();
      py::object at = lengths.attr("argmax")();
      keep_longest(format_index(sample[slice(at, at.attr("__add__")(1))]), longest);
    }
  } catch (py::error_already_set& e) {
    // labels that pandas cannot order or show as text: the edges are enough
    if (!e.matches(PyExc_TypeError) && !e.matches(PyExc_ValueError)) throw;
  }
  return longest;
}

std::vector<Py_ssize_t> column_positions(py::object self) {
  std::vector<Py_ssize_t> positions;
  for (auto p : py::reinterpret_borrow<py::list>(self.attr("_column_positions"))) {
    positions.push_back(p.cast<Py_ssize_t>());
  }
  return positions;
}

py::dict block_of(py::object self, long long r0, long long r1, long long c0, long long c1);

// ---- construction and public operations -------------------------------------------------

// super() of GridWidget: the toolkit finds the class in the instance's MRO without an import,
// since close() also runs from Widget.__del__ while the interpreter shuts down.
py::object grid_super(py::handle self) { return tbm::super_of(kMod, kClass, self); }

void grid_init(py::object self, py::kwargs kwargs) {
  grid_super(self).attr("__init__")(**kwargs);
  self.attr("add_class")("tabloom-grid");
  self.attr("_df") = py::none();
  self.attr("_column_positions") = py::list();
  self.attr("_tablo_callback_handler") = py::none();
  self.attr("on_msg")(tbm::bound(self, "_handle_message_from_js"));
}

void set_tablo_callback_handler(py::object self, py::object handler) {
  if (!handler.is_none() && !PyCallable_Check(handler.ptr())) {
    tbm::raise_type_error("The grid's callback handler must be callable.");
  }
  self.attr("_tablo_callback_handler") = handler;
}

void update_df(py::object self, py::object df, py::object df_column_indices) {
  if (!tbm::isinstance_of(df, "pandas", "DataFrame")) {
    tbm::raise_tabloom_error("The grid shows a pandas DataFrame, not a " +
                             tbm::html_escape(tbm::to_str(py::type::of(df).attr("__name__"))) + ".");
  }
  py::object columns = df.attr("columns");
  const Py_ssize_t ncols = py::len(columns);
  py::list positions;
  if (df_column_indices.is_none()) {
    for (Py_ssize_t p = 0; p < ncols; ++p) positions.append(py::int_(p));
  } else {
    py::object index_of = tbm::import_attr("operator", "index");
    for (auto item : df_column_indices) {
      Py_ssize_t p = -1;
      bool ok = !PyBool_Check(item.ptr());
      if (ok) {
        try {
          p = index_of(item).cast<Py_ssize_t>();
        } catch (py::error_already_set&) {
          ok = false;
        }
      }
      if (!ok || p < 0 || p >= ncols) {
        tbm::raise_tabloom_error("The column position " + tbm::html_escape(tbm::to_repr(item)) +
                                 " does not exist: the frame has " + std::to_string(ncols) + " columns.");
      }
      positions.append(py::int_(p));
    }
  }

  py::object dtypes = df.attr("dtypes");
  py::list shown;
  for (auto p : positions) {
    const Py_ssize_t pos = p.cast<Py_ssize_t>();
    py::dict column;
    column["label"] = py::str(label_text(columns[py::int_(pos)]));
    column["dtype"] = py::str(dtypes.attr("iloc")[py::int_(pos)]);
    shown.append(column);
  }
  py::list names;
  for (auto name : df.attr("index").attr("names")) names.append(py::str(label_text(name)));
  std::string index_name;
  bool any_name = false;
  for (auto n : names) any_name = any_name || !n.cast<std::string>().empty();
  if (any_name) index_name = py::str(" / ").attr("join")(names).cast<std::string>();

  self.attr("_df") = df;
  self.attr("_column_positions") = positions;
  py::object hold = self.attr("hold_sync")();
  hold.attr("__enter__")();
  try {
    self.attr("_row_count") = py::int_(py::len(df.attr("index")));
    self.attr("_columns") = shown;
    self.attr("_index_name") = py::str(index_name);
    self.attr("_index_widest") = widest_index_label(df.attr("index"));
    self.attr("_data_version") = py::int_(self.attr("_data_version").cast<long long>() + 1);
    py::dict first;
    try {
      first = block_of(self, 0, kFirstBlockRows, 0, kFirstBlockColumns);
    } catch (py::error_already_set& e) {
      // a value that cannot be shown fails where the view fetches it, not in the step
      if (!e.matches(PyExc_Exception)) throw;
      first = py::dict();
    }
    self.attr("_first_block") = first;
  } catch (py::error_already_set&) {
    hold.attr("__exit__")(py::none(), py::none(), py::none());
    throw;
  }
  hold.attr("__exit__")(py::none(), py::none(), py::none());
}

void refresh_grid(py::object self) {
  self.attr("_refresh_counter") = py::int_(self.attr("_refresh_counter").cast<long long>() + 1);
}

void show_live_code_export(py::object self, py::object code) {
  py::dict message;
  message["type"] = "live_code_export";
  message["code"] = py::str(code);
  self.attr("send")(message);
}

void grid_close(py::object self) {
  self.attr("_df") = py::none();
  self.attr("_column_positions") = py::list();
  self.attr("_tablo_callback_handler") = py::none();
  grid_super(self).attr("close")();
}

// ---- messages from the view ---------------------------------------------------------------

// The block of the requested range, clamped, formatted column by column.
py::dict block_of(py::object self, long long r0, long long r1, long long c0, long long c1) {
  py::object df = self.attr("_df");
  const std::vector<Py_ssize_t> positions = column_positions(self);
  const long long nrows = df.is_none() ? 0 : static_cast<long long>(py::len(df.attr("index")));
  const long long ncols = static_cast<long long>(positions.size());
  const long long row_start = std::clamp<long long>(r0, 0, nrows);
  const long long row_end = std::clamp<long long>(r1, row_start, std::min(nrows, row_start + kMaxBlockRows));
  const long long col_start = std::clamp<long long>(c0, 0, ncols);
  const long long col_end = std::clamp<long long>(c1, col_start, std::min(ncols, col_start + kMaxBlockColumns));

  const Py_ssize_t n = static_cast<Py_ssize_t>(row_end - row_start);
  py::list rows;
  std::vector<py::list> row_lists(static_cast<size_t>(n));
  for (auto& row : row_lists) rows.append(row);
  py::list index;
  if (n > 0) {
    // A row slice of the frame is a view: nothing outside the block is touched.
    py::object block = df.attr("iloc")[py::slice(row_start, row_end, 1)];
    index = format_index(block.attr("index"));
    py::object iloc = block.attr("iloc");
    for (long long c = col_start; c < col_end; ++c) {
      py::object column = iloc[py::make_tuple(py::slice(py::none(), py::none(), py::none()),
                                              py::int_(positions[static_cast<size_t>(c)]))];
      py::list texts = format_values(column.attr("array"));
      if (PyList_GET_SIZE(texts.ptr()) != n) tbm::raise_value_error("The grid could not format a column.");
      for (Py_ssize_t i = 0; i < n; ++i) {
        if (PyList_Append(row_lists[static_cast<size_t>(i)].ptr(), PyList_GET_ITEM(texts.ptr(), i)) != 0) {
          throw py::error_already_set();
        }
      }
    }
  }

  py::dict answer;
  answer["type"] = "tbm_block";
  answer["request_id"] = py::none();
  answer["version"] = self.attr("_data_version");
  answer["row_start"] = row_start;
  answer["row_end"] = row_end;
  answer["col_start"] = col_start;
  answer["col_end"] = col_end;
  answer["rows"] = rows;
  answer["index"] = index;
  return answer;
}

// The answer to a tbm_fetch, or an empty dict for a request without whole-number bounds.
py::dict make_block(py::object self, py::dict request) {
  auto r0 = whole_number(get_key(request, "row_start"), false);
  auto r1 = whole_number(get_key(request, "row_end"), false);
  auto c0 = whole_number(get_key(request, "col_start"), false);
  auto c1 = whole_number(get_key(request, "col_end"), false);
  if (!r0 || !r1 || !c0 || !c1) return py::dict();
  py::dict answer = block_of(self, *r0, *r1, *c0, *c1);
  answer["request_id"] = get_key(request, "request_id");
  return answer;
}

// The frame position of a shown column given as "column_index" (1-based), if it exists.
std::optional<Py_ssize_t> frame_position(py::object self, py::dict content) {
  auto i = whole_number(get_key(content, "column_index"), true);
  if (!i || self.attr("_df").is_none()) return std::nullopt;
  const std::vector<Py_ssize_t> positions = column_positions(self);
  if (*i < 1 || *i > static_cast<long long>(positions.size())) return std::nullopt;
  return positions[static_cast<size_t>(*i - 1)];
}

// The message for the handler, or an empty dict when the message is dropped.
py::dict handler_message(py::object self, const std::string& type, py::dict content) {
  py::dict message;
  if (type == "tbm_grid_rendered") {
    message["type"] = type;
  } else if (type == "tbm_initial_user_code") {
    py::object code = get_key(content, "initial_user_code");
    if (!PyUnicode_Check(code.ptr())) return py::dict();
    message["type"] = type;
    message["initial_user_code"] = code;
  } else if (type == "tbm_column_retitle" || type == "tbm_change_dtype") {
    auto pos = frame_position(self, content);
    if (!pos) return py::dict();
    message["type"] = type;
    message["field"] = self.attr("_df").attr("columns")[py::int_(*pos)];
  } else if (type == "tbm_cell_text_selection") {
    auto pos = frame_position(self, content);
    py::object text = get_key(content, "selected_text");
    if (!pos || !PyUnicode_Check(text.ptr())) return py::dict();
    message["type"] = type;
    message["column_index"] = py::int_(*pos + 1);
    message["selected_text"] = text;
  }
  return message;
}

void handle_message_from_js(py::object self, py::object widget, py::object content, py::object buffers) {
  if (!PyDict_Check(content.ptr())) return;
  py::dict message = py::reinterpret_borrow<py::dict>(content);
  py::object type_obj = message.attr("get")("type", "");
  if (!PyUnicode_Check(type_obj.ptr())) return;
  const std::string type = type_obj.cast<std::string>();
  if (type == "tbm_fetch") {
    py::dict answer = make_block(self, message);
    if (py::len(answer) > 0) self.attr("send")(answer);
    return;
  }
  py::dict forwarded = handler_message(self, type, message);
  if (py::len(forwarded) == 0) return;
  py::object handler = self.attr("_tablo_callback_handler");
  if (!handler.is_none()) handler(forwarded);
}

}  // namespace

PYBIND11_MODULE(grid, m) {
  m.doc() = "The data grid of the main window: shows any size of frame, block by block.";
  py::module_ widgets = py::module_::import("ipywidgets");
  py::object version = tbm::import_attr("tabloom", "__widgets_version__");

  tbm::PyClass(kClass, {widgets.attr("DOMWidget")})
      .doc("The main window's data grid. The browser fetches the block of rows and columns in "
           "view; the grid hands the user's actions on to its callback handler.")
      .attr("_view_name", tbm::synced("Unicode", py::str("TbmGridView")))
      .attr("_model_name", tbm::synced("Unicode", py::str("TbmGridModel")))
      .attr("_view_module", tbm::synced("Unicode", py::str("tabloom")))
      .attr("_model_module", tbm::synced("Unicode", py::str("tabloom")))
      .attr("_view_module_version", tbm::synced("Unicode", version))
      .attr("_model_module_version", tbm::synced("Unicode", version))
      .attr("_row_count", tbm::synced("Int", py::int_(0)))
      .attr("_columns", tbm::synced("List", py::list()))
      .attr("_index_name", tbm::synced("Unicode", py::str("")))
      .attr("_index_widest", tbm::synced("Unicode", py::str("")))
      .attr("_data_version", tbm::synced("Int", py::int_(0)))
      .attr("_first_block", tbm::synced("Dict", py::dict()))
      .attr("_refresh_counter", tbm::synced("Int", py::int_(0)))
      .def("__init__", &grid_init)
      .def("set_tablo_callback_handler", &set_tablo_callback_handler, py::arg("handler"),
           "Every user action that the grid reports is passed to handler(message).")
      .def("update_df", &update_df, py::arg("df"), py::arg("df_column_indices") = py::none(),
           "Shows df restricted to the columns at the positions df_column_indices (all when None).")
      .def("refresh_grid", &refresh_grid, "Redraws the grid, e.g. after it was hidden.")
      .def("show_live_code_export", &show_live_code_export, py::arg("code"),
           "Hands the code of the steps to the view, which keeps it in the notebook cell below.")
      .def("close", &grid_close, "Closes the widget and lets go of its frame and handler.")
      .def("_handle_message_from_js", &handle_message_from_js, py::arg("widget"), py::arg("content"),
           py::arg("buffers") = py::none())
      .decorate(widgets.attr("register"))
      .build(m);

  m.def(
      "show_grid", []() { return tbm::import_attr(kMod, kClass)(); },
      "A new grid widget, to be filled with update_df.");
}
