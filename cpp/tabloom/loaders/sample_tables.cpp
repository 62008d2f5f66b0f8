// The loader plugin "Load dummy data": reads one of the two sample data sets into a new
// notebook variable and opens the main window for it.
#include "tbm/tbm.h"

namespace {

// Offers fixed records, each pairing a label with a pandas read expression, and turns the chosen
// one into loading code. The constructor stores the records and fills the dropdown from the same
// list, rendering shows that dropdown with the name input and the button, and code generation
// checks the dropdown's value against the stored records again. The constructor has to run first,
// because both other steps read the attributes it sets.
constexpr const char* kMod = "tabloom.loaders.sample_tables";

py::dict option(const char* label, const char* value, const char* description) {
  py::dict record;
  record["label"] = label;
  record["value"] = value;
  record["description"] = description;
  return record;
}

void sample_tables_init(py::object self, py::kwargs kwargs) {
  // The base is looked up by module and class name, so this string must stay equal to the name
  // given to PyClass below.
  tbm::super_of(kMod, "SampleTables", self).attr("__init__")(**kwargs);
  py::list options;
  options.append(option("Titanic dataset", "pd.read_csv(tbm.titanic_csv)",
                        "Each row is a passenger on the Titanic - often used for classifications"));
  options.append(option("Sales dataset", "pd.read_csv(tbm.sales_csv)",
                        "Timeseries dataset - each row is a monthly sales figure for various products"));
  self.attr("_dataset_options") = options;
  // The first record's expression is preselected, so loading without touching the dropdown reads
  // the Titanic data.
  self.attr("dataset") = tbm::import_attr(kMod, "Singleselect")(
      py::arg("options") = options, py::arg("value") = py::dict(options[0])["value"], py::arg("width") = "xl");
}

void sample_tables_render(py::object self) {
  self.attr("set_title")("Load dummy data");
  self.attr("set_content")(tbm::import_attr(kMod, "widgets").attr("HTML")("Load a dummy data set for testing tabloom"),
                           self.attr("dataset"), self.attr("new_df_name_group"), self.attr("execute_button"));
}

// The read expression of the chosen data set; only the fixed options enter the code.
std::string chosen_read(py::object self) {
  py::object value = self.attr("dataset").attr("value");
  for (auto record : self.attr("_dataset_options")) {
    py::object read = py::reinterpret_borrow<py::dict>(record)["value"];
    // The type check comes first, so None or another non-string value matches no record and ends
    // in the error below.
    if (PyUnicode_Check(value.ptr()) && value.equal(read)) return tbm::to_str(read);
  }
  tbm::raise_tabloom_error("Please choose a data set to load.");
}

py::str sample_tables_code(py::object self) {
  const std::string indent(20, ' ');
  std::string df_new = tbm::to_str(tbm::import_attr(kMod, "DF_NEW"));
  // For the sales data the last statement is DF_NEW's text followed by " =
  // pd.read_csv(tbm.sales_csv)". The three statements share one indent of 20 spaces.
  return py::str("\n" + indent + "import pandas as pd\n" + indent + "import tabloom as tbm\n" + indent + df_new +
                 " = " + chosen_read(self) + "\n" + std::string(16, ' '));
}

}  // namespace

PYBIND11_MODULE(sample_tables, m) {
  m.doc() = "The loader plugin of the sample data sets.";
  // The methods above fetch these names from this module when they run, so they must stay bound
  // here under the same names.
  m.attr("widgets") = py::module_::import("ipywidgets");
  m.attr("LoaderPlugin") = tbm::import_attr("tabloom.plugins", "LoaderPlugin");
  m.attr("DF_NEW") = tbm::import_attr("tabloom.plugins", "DF_NEW");
  m.attr("Singleselect") = tbm::import_attr("tabloom.plugins", "Singleselect");

  tbm::PyClass("SampleTables", {m.attr("LoaderPlugin")})
      .doc("Lets the user select one of the sample data sets of tabloom: the titanic or the sales data set.")
      .attr("name", py::str("Load dummy data"))
      .attr("new_df_name_placeholder", py::str("df"))
      .def("__init__", &sample_tables_init)
      .def("render", &sample_tables_render)
      .def("get_code", &sample_tables_code)
      .build(m);
}
