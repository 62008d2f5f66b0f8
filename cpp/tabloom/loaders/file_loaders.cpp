// Loaders that open a CSV or Excel file chosen in a folder browser.
//
//   CSVFileLoader    shows the CSV loader box; "Open CSV file" binds the frame under the typed
//                    name and opens its interface beside the loader.
//   ExcelFileLoader  the same for Excel workbooks.
//
// The box hands the typed name and the read expression to `_on_open_file`, which runs
// "import pandas as pd" and "<name> = <read expression>" through the loader base: the name is checked first, the frame
// becomes a notebook variable, and the read line is the setup code of the new frame keeper,
// so the exported code starts with it.
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.loaders.file_loaders";
constexpr const char* kIntake = "tabloom.views.file_intake";

void render(py::object self, const char* title, const char* box, const char* options) {
  if (py::hasattr(self, "loader_box")) tbm::close_widget_tree(self.attr("loader_box"));
  py::object loader_box = tbm::import_attr(kIntake, box)(tbm::import_attr(kIntake, options),
                                                          tbm::bound(self, "_on_open_file"));
  self.attr("loader_box") = loader_box;
  self.attr("set_title")(title);
  self.attr("set_content")(loader_box);
}

void on_open_file(py::object self, py::object df_name, py::object code) {
  self.attr("new_df_name_input").attr("value") = df_name;
  self.attr("_read_code") = code;
  self.attr("execute")();
}

py::object get_code(py::object self) {
  py::object code = py::getattr(self, "_read_code", py::none());
  if (code.is_none()) tbm::raise_tabloom_error("Please click on a file to select it.");
  return py::str("import pandas as pd\n" + std::string(tbm::DF_NEW) + " = " + tbm::to_str(code));
}


py::object build(py::module_ m, const char* name, const char* doc, const char* title, const char* box,
                 const char* options) {
  std::string t = title, b = box, o = options;
  return tbm::PyClass(name, {tbm::import_attr("tabloom.helper", "Loader")})
      .doc(doc)
      .attr("new_df_name_placeholder", py::str("df"))
      .def("render", [t, b, o](py::object self) { render(self, t.c_str(), b.c_str(), o.c_str()); })
      .def("_on_open_file", &on_open_file, py::kw_only(), py::arg("df_name"), py::arg("code"))
      .def("get_code", &get_code, "The pandas import and the read expression of the chosen file, bound to DF_NEW.")
      .build(m);
}

}  // namespace

PYBIND11_MODULE(file_loaders, m) {
  m.doc() = "Loaders of CSV and Excel files chosen in a folder browser.";
  build(m, "CSVFileLoader",
        "Opens a CSV file: display the loader in a cell, click a file, type a name and click \"Open CSV file\".",
        "Load CSV file", "CSVLoader", "CSVOptions");
  build(m, "ExcelFileLoader",
        "Opens an Excel file: display the loader in a cell, click a file, type a name and click \"Open Excel file\".",
        "Load Excel file", "ExcelLoader", "ExcelOptions");
}
