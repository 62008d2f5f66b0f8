// Export of the figure to a file: JSON (and the .plotly file of plotly's chart editor) and static
// images through plotly's image engine (kaleido, which drives a Chromium).
//
// The statement enters the figure code that the user sees and copies. The plot creator itself
// writes the file only from the newest figure run, once its figure is built: a superseded run
// never writes, and the file goes through a temporary file beside the target and one rename, so
// it is never left half written or older than the figure shown. A file that this plot creator did
// not write is replaced only after the user pressed Enter a second time on the same name.
#include "property_settings.h"

#include <string>
#include <vector>

namespace tbm {
namespace figure_settings {
namespace property {
namespace {

bool is_image(py::handle self) { return !py::hasattr(self, "_file_extension"); }

py::object typed_name(py::handle self) { return self.attr("file_name").attr("value"); }

py::object target_path(py::handle self) { return tbm::import_attr("os.path", "abspath")(typed_name(self)); }

// The files that the plot creator of this setting wrote, by figure builder (weakly held).
py::set written_files(py::handle self) {
  py::object owner = self.attr("figure_builder");
  if (owner.is_none()) owner = py::reinterpret_borrow<py::object>(self);
  py::object registry = global("_exported_files");
  if (!tbm::truthy(registry.attr("__contains__")(owner))) registry[owner] = py::set();
  return registry[owner];
}

// Whether the setting may write its file now: a new file, one this plot creator wrote, or one
// the user agreed to replace.
bool may_write(py::handle self) {
  py::object path = target_path(self);
  if (!tbm::truthy(tbm::import_attr("os.path", "exists")(path))) return true;
  if (written_files(self).contains(path)) return true;
  return py::object(self.attr("_confirmed_path")).equal(path);
}

void show_notice(py::handle self, py::object notice, py::object noticed_path = py::none()) {
  self.attr("_noticed_path") = noticed_path;
  tbm::replace_children(self.attr("notice_outlet"), notice.is_none() ? py::tuple() : py::make_tuple(notice));
}

py::object notice(const std::string& html_text, const char* type) {
  return global("notification")(html_text, py::arg("type") = type);
}

// The formats that the installed image engine writes, in its own order ("png", "jpg", ...).
// kaleido names them in its table of formats; its JSON output is no image.
std::vector<std::string> image_formats() {
  static std::vector<std::string> formats;
  if (!formats.empty()) return formats;
  std::vector<std::string> found;
  try {
    for (auto format : tbm::import_attr("kaleido._utils.fig_tools", "SUPPORTED_FORMATS")) {
      std::string f = tbm::to_str(format);
      if (f != "json") found.push_back(f);
    }
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
  }
  // the formats of kaleido 1, whose table moved before
  if (found.empty()) found = {"png", "jpg", "jpeg", "webp", "svg", "pdf"};
  formats = found;
  return formats;
}

std::string formats_text(const char* last_joint) {
  std::vector<std::string> formats = image_formats();
  std::string text;
  for (size_t i = 0; i < formats.size(); ++i) {
    if (i) text += i + 1 == formats.size() ? last_joint : ", ";
    text += formats[i];
  }
  return text;
}

// The format that the name's extension asks for, lower case without the dot; empty without one.
std::string extension_of(py::handle name) {
  py::object extension = tbm::import_attr("os.path", "splitext")(name)[py::int_(1)];
  return tbm::to_str(extension.attr("lstrip")(".").attr("lower")());
}

// What keeps the typed name from being written: a folder that does not exist, or (for an image)
// a format that the image engine does not write. Such a name never enters the figure code.
py::object export_problem(py::object self) {
  py::object name = typed_name(self);
  if (py::len(py::str(name)) == 0) return py::str("");
  py::object folder = tbm::import_attr("os.path", "dirname")(target_path(self));
  if (!tbm::truthy(tbm::import_attr("os.path", "isdir")(folder))) {
    return py::str("The folder <b>" + tbm::to_str(tbm::escaped(folder)) +
                   "</b> does not exist: create it, or type the name of a file in a folder that exists.");
  }
  if (!is_image(self)) return py::str("");
  std::string extension = extension_of(name);
  if (extension.empty()) return py::str("");
  for (const auto& format : image_formats())
    if (format == extension) return py::str("");
  return py::str("<b>" + tbm::to_str(tbm::escaped(name)) + "</b> cannot be written: the image engine writes " +
                 formats_text(" and ") + " files, so the name takes one of these extensions (or none, for png).");
}

void init(py::object self) {
  std::string extension = is_image(self) ? "" : tbm::to_str(self.attr("_file_extension"));
  self.attr("info") = html(is_image(self) ? "Supported file types are " + formats_text(", ")
                                          : "The file should end with " + extension);
  self.attr("info_enter") = html("Press ENTER button to execute");
  self.attr("file_name") = global("Text")(
      py::arg("placeholder") = is_image(self) ? std::string("File name e.g. fig.png") : "File name e.g. fig" + extension,
      py::arg("focus_after_init") = true, py::arg("width") = "xl",
      py::arg("on_submit") = tbm::partial(global("_export_name_submitted"), self));
  self.attr("notice_outlet") = tbm::ipywidget("VBox")();
  self.attr("_confirmed_path") = py::none();
  self.attr("_pending_path") = py::none();
  self.attr("_noticed_path") = py::none();  // the file that the success notice names
}

void render(py::object self) {
  self.attr("set_content")(self.attr("file_name"), self.attr("info_enter"), self.attr("info"),
                           self.attr("notice_outlet"));
}

bool is_valid(py::object self) {
  return py::len(py::str(typed_name(self))) > 0 && tbm::to_str(export_problem(self)).empty() && may_write(self);
}

py::object get_code(py::object self) {
  std::string name = code_literal(typed_name(self));
  if (is_image(self)) {
    // without an extension plotly's write_image cannot tell the format: the code names the one
    // the plot creator writes such a file in
    std::string format;
    if (extension_of(typed_name(self)).empty()) {
      format = ", format=" + code_literal(tbm::import_attr("plotly.io", "defaults").attr("default_format"));
    }
    return figure_code(figure() + ".write_image(" + name + format + ")");
  }
  std::string text = "\n            import plotly.io as pio\n            pio.write_json(" + figure() + ", " + name +
                     ")\n            ";
  return figure_code(tbm::dedent_strip(text));
}

// Enter in the name field: a file of somebody else's is named first, replaced on the second Enter.
// The same name entered again keeps the notice of its writing, and writes the file anew when it
// went meanwhile.
void name_submitted(py::object self, py::object) {
  py::object path = target_path(self);
  bool written = written_files(self).contains(path) && path.equal(self.attr("_noticed_path"));
  if (written) {
    self.attr("_pending_path") = py::none();
    if (!tbm::truthy(tbm::import_attr("os.path", "exists")(path))) {
      self.attr("figure_builder").attr("force_figure_update")();
      return;
    }
  } else if (py::len(py::str(typed_name(self))) == 0 || may_write(self)) {
    self.attr("_pending_path") = py::none();
    show_notice(self, py::none());
  } else if (py::object(self.attr("_pending_path")).equal(path)) {
    self.attr("_confirmed_path") = path;
    self.attr("_pending_path") = py::none();
    show_notice(self, py::none());
  } else {
    self.attr("_pending_path") = path;
    show_notice(self, notice("The file <b>" + tbm::to_str(tbm::escaped(path)) +
                                 "</b> exists already. Press ENTER again to replace it.",
                             "warning"));
  }
  self.attr("figure_builder").attr("request_figure_update")();
}

std::string error_text(py::handle exception) {
  return "<b>" + tbm::html_escape(tbm::to_str(py::type::of(exception).attr("__name__"))) +
         "</b>: " + tbm::html_escape(tbm::exception_message(exception));
}

// The image in the format its name says (plotly's default format without extension), made by
// kaleido, the engine of plotly's write_image, without MathJax: its default loads MathJax from a
// public address, which the plot creator does not contact.
py::object image_bytes(py::object figure_object, py::object path) {
  py::object extension = tbm::import_attr("os.path", "splitext")(path)[py::int_(1)];
  py::object defaults = tbm::import_attr("plotly.io", "defaults");
  py::dict opts;
  opts["format"] = tbm::truthy(extension) ? extension.attr("lstrip")(".").attr("lower")()
                                          : defaults.attr("default_format");
  opts["scale"] = defaults.attr("default_scale");
  return tbm::import_attr("kaleido", "calc_fig_sync")(figure_object.attr("to_dict")(), "opts"_a = opts,
                                                        "kopts"_a = py::dict("mathjax"_a = false));
}

void write_bytes(py::bytes data, py::object path) { tbm::import_attr("pathlib", "Path")(path).attr("write_bytes")(data); }

// Writes the figure of the newest run to the typed file.
void write_figure_file(py::object self, py::object figure_object) {
  py::object path = target_path(self);
  try {
    py::object writer = is_image(self) ? tbm::partial(global("_write_bytes"), image_bytes(figure_object, path))
                                       : tbm::partial(tbm::import_attr("plotly.io", "write_json"), figure_object);
    tbm::write_replacing(path, writer);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    show_notice(self, notice("The file <b>" + tbm::to_str(tbm::escaped(path)) + "</b> could not be written: " +
                                 error_text(e.value()),
                             "error"));
    return;
  }
  written_files(self).add(path);
  show_notice(self, notice("The figure was written to <b>" + tbm::to_str(tbm::escaped(path)) + "</b>.", "success"), path);
}

constexpr const char* kWriteDoc =
    "Writes the figure to the typed file (the plot creator calls it with the figure of its newest run).";

}  // namespace

void define_export_settings(py::module_ m) {
  m.attr("_exported_files") = tbm::import_attr("weakref", "WeakKeyDictionary")();
  m.def("_export_name_submitted", &name_submitted, py::arg("setting"), py::arg("widget"));
  m.def("_write_bytes", &write_bytes, py::arg("data"), py::arg("path"), "Writes the bytes to the file at path.");
  declare({"FigureExportAsStaticImage", "Figure: export as static image",
           "Save image as png, jpeg, jpg, svg, pdf, webp", &init, &render, &get_code, &is_valid},
          {m.attr("Configuration")})
      .def("get_problem", &export_problem)
      .attr("can_be_added_multiple_times", py::bool_(true))
      .def("write_figure_file", &write_figure_file, py::arg("figure"), kWriteDoc)
      .build(m);
  py::object json = declare({"FigureExportAsJSON", "Figure: export as JSON file", "Save .json file", &init, &render,
                             &get_code, &is_valid},
                            {m.attr("Configuration")})
                        .def("get_problem", &export_problem)
                        .attr("_file_extension", py::str(".json"))
                        .def("write_figure_file", &write_figure_file, py::arg("figure"), kWriteDoc)
                        .build(m);
  setting_class("FigureExportAsPlotlyFile", {json})
      .attr("name", py::str("Figure: export as .plotly file"))
      .attr("description", py::str("Save figure for plotly chart editor"))
      .attr("_file_extension", py::str(".plotly"))
      .build(m);
}

}  // namespace property
}  // namespace figure_settings
}  // namespace tbm
