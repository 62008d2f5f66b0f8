// The figure widget that the package's charts are drawn with: plotly's FigureWidget, whose
// front-end code a page evaluates once for all figures.
//
// plotly's figure widget is an anywidget: each figure carries its front-end code, the whole
// plotly.js bundle (about 5 MB), as the module text of its model, and the page evaluates that
// text anew for every figure it shows (about a second of the page's main thread each, before
// the figure draws), and keeps each evaluated module, text and all, as long as it lives: a page
// grows by some 5 MB per chart and slows down as a session's charts add up. Our figures carry a
// small module instead, which takes the bundle's evaluation that the page keeps under the
// bundle's digest. The figures, their messages and their behaviour are plotly's own, except that
// a value JSON has no type for reaches the page as plotly's own JSON writes it (NaN, an infinity and
// pandas' missing values as null, dates as ISO texts).
//
// Where the page gets the code from: tabloom's front end ships a copy of plotly's bundle (the one
// of the environment the package was built in) and evaluates it once the page is quiet after its
// start, so that the first chart of a kernel waits neither for the text nor for its evaluation
// (more than a second); a kernel whose plotly has that very bundle (the same digest) sends no
// code. Otherwise (another plotly version, no tabloom front end in the page, the copy failed to
// load) the page asks the kernel, through one widget that the kernel keeps open (the holder,
// made before the first figure in a kernel), which answers with the text as a binary buffer:
// every page that shows the kernel's widgets, also one opened or reloaded later, gets the holder
// with them and asks when it needs to.
//
// The class is made when first read: its base is plotly's figure widget, whose import takes a
// while, and importing this module must not import it.
//
// The kernel's part of a first figure goes on in the background too. Once an interface has
// drawn its grid, the kernel makes the holder (or tells the one it has to start) with a module
// that starts the evaluation at once (where the page has no copy of its own), so that the page
// evaluates the code while the user reads the grid. Once the cell that imported the package has
// run, the same goes out with a module that starts the evaluation at the page's first idle
// moment after a short rest of the keyboard and the mouse: the first chart of a notebook without
// an interface (a `tbm.plot` in the next cell, often run at once) finds the evaluation under
// way. Once per process each. Beside them, the kernel's warm-up (tabloom.helper.utils) makes and
// closes a figure, so that the kernel's first chart does not pay for what a first figure costs.
#include "tbm/tbm.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr const char* kMod = "tabloom.helper.figure_widget";

// The modes of the module text (see the template): a figure's, the page warm-up's, and the
// warm-up's that waits until the page is quiet.
const std::string kModes[] = {"figure", "hold", "start", "start-when-quiet"};

// The module text of a figure, from the template the package ships (assets/js/figure_module.js):
// a figure's (mode "figure"), which hands on the default export of the evaluation kept under
// `digest`, or a holder's, which gets the page the code (see the template). No module carries
// the code itself.
py::str shared_module(py::str template_text, const std::string& digest, const char* mode) {
  py::str text = template_text.attr("replace")("__TABLOOM_BUNDLE_DIGEST__", digest);
  return text.attr("replace")("__TABLOOM_MODE__", mode);
}

py::str module_template() {
  py::object root = tbm::import_attr("tabloom._path", "TABLOOM_LIBRARY_ROOT_PATH");
  py::object path = root.attr("joinpath")("assets", "js", "figure_module.js");
  return path.attr("read_text")(py::arg("encoding") = "utf-8");
}

// What every mode of `source` shares, made once per source (the digest and the UTF-8 bytes of
// 5 MB take a while), and each mode's module text when first asked for: kept in the module as
// [source, digest, bytes, {mode: text}].
py::list source_texts(py::str source) {
  py::module_ m = tbm::import_module(kMod);
  py::object kept = m.attr("_texts");
  py::object known = kept.is_none() ? py::object() : py::object(kept[py::int_(0)]);
  if (known && (known.is(source) || known.equal(source))) return kept;
  py::list texts;
  py::bytes encoded = source.attr("encode")("utf-8");
  std::string digest = tbm::import_attr("hashlib", "sha256")(encoded).attr("hexdigest")().cast<std::string>();
  texts.append(source);
  texts.append(py::str(digest));
  texts.append(encoded);
  texts.append(py::dict());
  m.attr("_texts") = texts;
  return texts;
}

py::str shared_esm(py::str source, const std::string& mode) {
  if (std::find(std::begin(kModes), std::end(kModes), mode) == std::end(kModes)) {
    tbm::raise(PyExc_ValueError, "unknown module mode '" + mode + "': figure, hold, start or start-when-quiet");
  }
  py::list texts = source_texts(source);
  py::dict by_mode = texts[3];
  py::str key(mode);
  if (!by_mode.contains(key)) {
    by_mode[key] = shared_module(module_template(), texts[1].cast<std::string>(), mode.c_str());
  }
  return by_mode[key];
}

// The message that brings a page the code of `source`: its UTF-8 text as the one binary buffer.
py::tuple code_message(py::str source) {
  py::dict content;
  content["type"] = "code";
  py::list buffers;
  buffers.append(source_texts(source)[2]);
  return py::make_tuple(content, buffers);
}

// The text of plotly's widget bundle, read from the file that plotly's figure widget carries
// (next to plotly.basewidget), without importing the figure widget; None when it is not there.
py::object bundle_source() {
  py::object spec = tbm::import_attr("importlib.util", "find_spec")("plotly.basewidget");
  if (spec.is_none() || spec.attr("origin").is_none()) return py::none();
  py::object path = tbm::import_attr("pathlib", "Path")(spec.attr("origin")).attr("parent").attr("joinpath")(
      "package_data", "widgetbundle.js");
  if (!tbm::truthy(path.attr("is_file")())) return py::none();
  return path.attr("read_text")(py::arg("encoding") = "utf-8");
}

// plotly's JSON encoder, whose `default` turns one value that JSON has no type for into one it has
// (pandas' missing values into None, numpy's scalars into Python's, dates and times into ISO
// texts, decimals into floats), or raises TypeError.
py::object plotly_encoder() {
  py::module_ m = tbm::import_module(kMod);
  py::object encoder = m.attr("_plotly_encoder");
  if (encoder.is_none()) {
    encoder = tbm::import_attr("plotly.utils", "PlotlyJSONEncoder")();
    m.attr("_plotly_encoder") = encoder;
  }
  return encoder;
}

// The words for a value plotly cannot write either (the copied code fails on it as well).
[[noreturn]] void raise_unwritable(py::handle value, const std::string& key) {
  std::string type = tbm::to_str(py::type::of(value).attr("__name__"));
  std::string where = key.empty() ? "" : " (in the figure's <b>" + tbm::html_escape(key) + "</b>)";
  tbm::raise_tabloom_error("The figure holds values of type <b>" + tbm::html_escape(type) + "</b>" + where +
                           ", for example <code>" + tbm::html_escape(tbm::to_str(py::repr(value))) +
                           "</code>, which plotly cannot write into a figure (plotly's own JSON refuses them "
                           "too). Please choose another column, or convert the column's values to numbers, texts "
                           "or dates first.");
}

// `value` as JSON can hold it, the way plotly's own JSON writes a figure: every float that JSON
// cannot hold (NaN, infinities) as None, and every other value without a JSON type as plotly's
// encoder turns it; a null object when nothing changes. Containers are copied only where
// something in them changes; binary buffers stay as they are. `key` is the nearest key above.
py::object plain_json(py::handle value, const std::string& key) {
  PyObject* v = value.ptr();
  if (PyFloat_Check(v)) {
    return std::isfinite(PyFloat_AS_DOUBLE(v)) ? py::object() : py::object(py::none());
  }
  if (v == Py_None || PyUnicode_Check(v) || PyLong_Check(v) || PyBytes_Check(v) || PyMemoryView_Check(v)) {
    return py::object();
  }
  if (PyList_Check(v)) {
    py::object copy;
    const Py_ssize_t n = PyList_GET_SIZE(v);
    for (Py_ssize_t i = 0; i < n; ++i) {
      py::object item = plain_json(PyList_GET_ITEM(v, i), key);
      if (!item) continue;
      if (!copy) copy = py::reinterpret_steal<py::object>(PyList_GetSlice(v, 0, n));
      if (!copy) throw py::error_already_set();
      PyList_SetItem(copy.ptr(), i, item.release().ptr());
    }
    return copy;
  }
  if (PyDict_Check(v)) {
    py::object copy;
    for (auto item : py::reinterpret_borrow<py::dict>(value)) {
      py::object changed =
          plain_json(item.second, PyUnicode_Check(item.first.ptr()) ? py::str(item.first).cast<std::string>() : key);
      if (!changed) continue;
      if (!copy) copy = py::reinterpret_steal<py::object>(PyDict_Copy(v));
      if (!copy) throw py::error_already_set();
      PyDict_SetItem(copy.ptr(), item.first.ptr(), changed.ptr());
    }
    return copy;
  }
  if (PyTuple_Check(v)) {
    py::object listed = tbm::builtin("list")(value);
    py::object changed = plain_json(listed, key);
    return changed ? changed : listed;
  }
  // pandas' missing values, the most common of them, without a call of the encoder
  static PyObject* const missing[] = {tbm::import_attr("pandas", "NA").release().ptr(),
                                      tbm::import_attr("pandas", "NaT").release().ptr()};
  if (v == missing[0] || v == missing[1]) return py::none();
  py::object encoded;
  try {
    encoded = plotly_encoder().attr("default")(value);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_TypeError)) throw;
    raise_unwritable(value, key);
  }
  py::object again = plain_json(encoded, key);
  return again ? again : encoded;
}

// plotly's serializer of a figure's synced trait, then the values as plotly's own JSON writes
// them: values from an object column or a two-dimensional array reach the page as lists, which
// may hold values a widget message cannot carry (pandas' NA, a NaN that is not JSON).
py::object strict_to_json(py::object serializer, py::object value, py::object widget) {
  py::object plain = serializer(value, widget);
  py::object changed = plain_json(plain, "");
  return changed ? changed : plain;
}

// A page's holder asks for the code where the page has none of its own: the text goes to the
// pages (each takes it once). The handler is the module's function, so that the holder keeps no
// reference to itself.
void holder_message(py::object holder, py::object content, py::object /*buffers*/) {
  if (!PyDict_Check(content.ptr()) || !py::str("need-code").equal(py::dict(content).attr("get")("type"))) return;
  py::object source = tbm::import_attr(kMod, "_holder_source");
  if (source.is_none()) return;
  py::tuple message = code_message(source);
  holder.attr("send")(message[0], py::arg("buffers") = message[1]);
}

bool holder_open(py::object holder) { return !holder.is_none() && !holder.attr("comm").is_none(); }

// The holder of the bundle's text in `mode` (see the template): made when none is open; one that
// is open and only waits is told to start the evaluation when asked to start it. Nothing when
// plotly's bundle is not there.
void ensure_holder(const std::string& mode) {
  py::module_ m = tbm::import_module(kMod);
  py::object holder = m.attr("_holder");
  if (holder_open(holder)) {
    if (mode == "start" && !py::str(m.attr("_holder_mode")).equal(py::str("start"))) {
      m.attr("_holder_mode") = py::str("start");
      py::dict message;
      message["type"] = "start";
      holder.attr("send")(message);
    }
    return;
  }
  // the figures' own source where their class is made, so that both have one digest
  py::object source = m.attr("_figure_source");
  if (source.is_none()) source = bundle_source();
  if (source.is_none()) return;
  // The warm-up makes it on a thread of its own, and a figure may be made meanwhile: one holder
  // is made at a time (the figure's page waits for the one on its way).
  if (tbm::truthy(m.attr("_holder_making"))) return;
  m.attr("_holder_making") = true;
  try {
    py::object holder = tbm::import_attr("anywidget", "AnyWidget")(py::arg("_esm") = shared_esm(source, mode));
    m.attr("_holder_source") = source;
    holder.attr("on_msg")(m.attr("_holder_message"));
    m.attr("_holder") = holder;
    m.attr("_holder_mode") = py::str(mode);
  } catch (...) {
    m.attr("_holder_making") = false;
    throw;
  }
  m.attr("_holder_making") = false;
}

// plotly's figure widget opens its comm (the page's model of the figure) early in its
// constructor, before it holds its traces and layout: the page got an empty figure, and the
// traces and the layout followed in two updates. plotly's view draws what its model holds when
// it renders and leaves later changes of the whole data and layout alone, so a view that
// rendered before the updates stayed an empty plot for good (now and then the first chart of a
// fresh page, whose figure code takes a second to evaluate). Our figures open the comm once
// the constructor has run: the first message carries the whole figure, and no update follows.
//
// The class itself, found in the instance's MRO by a mark in its own namespace: anywidget gives
// each instance a subclass of the same name, and two threads may each have made the class.
py::object figure_super(py::handle self) {
  for (auto base : py::type::of(self).attr("__mro__")) {
    if (base.attr("__dict__").contains("_tbm_whole_figure_opens")) return tbm::super_of(base, self);
  }
  tbm::raise(PyExc_TypeError, "not a tabloom figure widget");
}

// A figure in a kernel (whose pages draw it) has a holder made before it: the page gets the
// bundle's text before the figure's module asks for it.
//
// The keyword _tbm_page_model=False makes a figure that never opens its comm: the kernel's
// warm-up figure, which no page is to model (a model closed while the page sets it up makes
// the page report an error).
void figure_init(py::object self, py::args args, py::kwargs kwargs) {
  py::object ip = tbm::import_attr("IPython", "get_ipython")();
  if (!ip.is_none() && !py::getattr(ip, "kernel", py::none()).is_none()) ensure_holder("hold");
  bool page_model = true;
  if (kwargs.contains("_tbm_page_model")) page_model = tbm::truthy(kwargs.attr("pop")("_tbm_page_model"));
  self.attr("_tbm_opening_deferred") = true;
  try {
    figure_super(self).attr("__init__")(*args, **kwargs);
  } catch (...) {
    self.attr("_tbm_opening_deferred") = false;
    throw;
  }
  self.attr("_tbm_opening_deferred") = page_model ? false : true;
  if (page_model) self.attr("open")();
}

void figure_open(py::object self) {
  if (tbm::truthy(py::getattr(self, "_tbm_opening_deferred", py::bool_(false)))) return;
  figure_super(self).attr("open")();
}

// Made once: the module keeps the class as its attribute.
py::object make_figure_widget(py::module_ m) {
  py::object base = tbm::plotly_figure_widget();
  // anywidget keeps a class's module text as a file's contents object: its text is str()
  py::str source = py::str(base.attr("_esm"));
  m.attr("_figure_source") = source;
  tbm::PyClass cls("FigureWidget", {base});
  cls.doc("plotly's FigureWidget, whose front-end code a page evaluates once for all figures.")
      .attr("_esm", shared_esm(source, "figure"))
      .attr("_tbm_whole_figure_opens", py::bool_(true))
      .def("__init__", &figure_init)
      .def("open", &figure_open, "Opens the comm to the page, once the figure is whole.");
  py::object copy = tbm::import_attr("copy", "copy");
  py::dict traits = base.attr("class_traits")(py::arg("sync") = true);
  for (auto item : traits) {
    py::object trait = py::reinterpret_borrow<py::object>(item.second);
    py::dict metadata = trait.attr("metadata");
    if (!metadata.contains("to_json")) continue;
    py::object strict = copy(trait);
    py::dict strict_metadata = tbm::dict_copy(metadata);
    strict_metadata["to_json"] = tbm::partial(py::cpp_function(&strict_to_json), metadata["to_json"]);
    strict.attr("metadata") = strict_metadata;
    std::string name = py::str(item.first);
    cls.attr(name.c_str(), strict);
  }
  return cls.build(m);
}

// A figure as a column's summary draws it first (a histogram of a column's values with its bins,
// an axis title and margins), made and closed in the kernel alone (it opens no model in the
// pages): the first real one finds plotly's classes of these parts imported, and its reading of
// a pandas column set up. A step of the kernel's warm-up (see tabloom.helper.utils), which gives
// way to the user's cells and jobs: made beside the user's first chart, it would only slow it.
void warm_first_figure() {
  py::list values;
  values.append(py::float_(0.0));
  values.append(py::float_(1.0));
  py::dict xbins;
  xbins["start"] = 0;
  xbins["end"] = 2;
  xbins["size"] = 1;
  py::dict options;
  options["_tbm_page_model"] = false;
  py::object figure = tbm::summary_histogram(tbm::figure_widget(), tbm::import_attr("pandas", "Series")(values), xbins, options);
  tbm::close_widget(figure);
}

// The page warm-up: the code's evaluation started in every page (by the holder, at once or once
// the page is quiet).
void warm_pages_job(const std::string& mode) { ensure_holder(mode); }

// Once per process each: at once (an interface has drawn its grid, the user reads it), or once
// the page is quiet (the cell that imported the package has run, the user may be typing), the
// latter only while no warm-up has been sent. A warm-up at once after a quiet one still goes: the
// page may not have been quiet yet (the holder is told to start).
void warm_pages(bool when_quiet) {
  py::module_ m = tbm::import_module(kMod);
  if (tbm::truthy(m.attr("_pages_warm_started"))) return;
  if (when_quiet && tbm::truthy(m.attr("_pages_quiet_warm_started"))) return;
  if (tbm::truthy(tbm::import_attr("tabloom._environment", "DEACTIVATE_ASYNC_CALLS"))) return;
  m.attr(when_quiet ? "_pages_quiet_warm_started" : "_pages_warm_started") = true;
  tbm::import_attr("tabloom.helper", "execute_asynchronously")(m.attr("_warm_pages_job"),
                                                               when_quiet ? "start-when-quiet" : "start");
}

py::object module_getattr(const std::string& name) {
  py::module_ m = tbm::import_module(kMod);
  if (name != "FigureWidget") {
    tbm::raise(PyExc_AttributeError, std::string("module '") + kMod + "' has no attribute '" + name + "'");
  }
  return make_figure_widget(m);  // the module keeps it: read from there from now on
}

}  // namespace

PYBIND11_MODULE(figure_widget, m) {
  m.doc() = "The figure widget of the package's charts: plotly's, its front-end code evaluated once per page.";
  m.attr("_texts") = py::none();
  m.attr("_plotly_encoder") = py::none();
  m.def("shared_esm", &shared_esm, py::arg("source"), py::arg("mode") = "figure",
        "The module text of the figures (mode 'figure'), which hands on the default export of the\n"
        "page's one evaluation of `source` (found by its digest); or of the holder of `source`, which\n"
        "gets the page the code (the front end's copy of it, else the kernel's text) and keeps it for\n"
        "the figures ('hold'), starts its evaluation ('start'), or starts it once nobody has typed,\n"
        "clicked or scrolled in the page for a moment ('start-when-quiet'). No module carries the code.");
  m.def("code_message", &code_message, py::arg("source"),
        "(content, buffers) of the message that brings a page the code of `source` (its UTF-8 text).");
  m.def("_holder_message", &holder_message, py::arg("holder"), py::arg("content"), py::arg("buffers"));
  m.attr("_holder_source") = py::none();
  m.def("bundle_source", &bundle_source,
        "The text of plotly's widget bundle, read without importing the figure widget; None when missing.");
  m.def("__getattr__", &module_getattr, py::arg("name"));
  m.attr("_pages_warm_started") = false;
  m.attr("_pages_quiet_warm_started") = false;
  m.def("_warm_pages_job", &warm_pages_job, py::arg("mode") = "start");
  m.def("_warm_first_figure", &warm_first_figure,
        "Makes and closes a figure as a column's summary draws it first, without a page model.");
  m.attr("_holder") = py::none();
  m.attr("_holder_mode") = py::none();
  m.attr("_holder_making") = false;
  m.attr("_figure_source") = py::none();
  m.def("_ensure_holder", &ensure_holder, py::arg("mode") = "hold",
        "Makes the widget that brings the bundle's text to the pages, when none is open.");
  m.def("warm_pages", &warm_pages, py::arg("when_quiet") = false,
        "Makes the pages that show the kernel's widgets evaluate the figure code in the background,\n"
        "once per process, so that the first chart draws without waiting for it; with when_quiet,\n"
        "when a page is idle once nobody has typed, clicked or scrolled in it for a moment.");
}
