// The two sample data sets that ship in the package's datasets folder, and the functions that
// read them: the titanic passenger list, the monthly sales of several products, and a large
// titanic frame made by repetition.
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.datasets.sample_frames";
constexpr int kTitanicRepetitions = 1211;

py::object read_csv(const char* path_name) {
  return tbm::import_attr(kMod, "pd").attr("read_csv")(tbm::import_attr(kMod, path_name));
}

// Keyword arguments are accepted and have no effect.
py::object get_sales_df(py::kwargs) { return read_csv("sales_csv"); }

py::object get_titanic_df(py::kwargs) { return read_csv("titanic_csv"); }

py::object get_1mio_rows_titanic_df(py::kwargs) {
  py::object df = tbm::import_attr(kMod, "get_titanic_df")();
  py::list blocks;
  for (int i = 0; i < kTitanicRepetitions; ++i) blocks.append(df);
  py::object repeated = tbm::import_attr(kMod, "pd").attr("concat")(blocks);
  // the repeated titanic index gives way to a fresh one; no column is left behind
  return repeated.attr("reset_index")(py::arg("drop") = true);
}

}  // namespace

PYBIND11_MODULE(sample_frames, m) {
  m.doc() = "The sample data sets of tabloom: paths of the CSV files and the functions that read them.";
  m.attr("pd") = py::module_::import("pandas");
  py::object root = tbm::import_attr("tabloom._path", "TABLOOM_LIBRARY_ROOT_PATH");
  m.attr("titanic_csv") = root.attr("__truediv__")("datasets").attr("__truediv__")("titanic.csv");
  m.attr("sales_csv") = root.attr("__truediv__")("datasets").attr("__truediv__")("sales.csv");
  m.def("get_sales_df", &get_sales_df, "The sales data set: one row per product and month.");
  m.def("get_titanic_df", &get_titanic_df, "The titanic data set: one row per passenger.");
  m.def("get_1mio_rows_titanic_df", &get_1mio_rows_titanic_df,
        "The titanic data set 1211 times, block after block, with a fresh index (1,079,001 rows).");
}
