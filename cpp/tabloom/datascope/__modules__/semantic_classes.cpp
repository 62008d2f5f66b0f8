// The semantic class of a column: one of "only_nans", "empty", "constant", "datetime",
// "numeric", "cat2", "cat10", "id", "cat300", by an ordered list of tests over its type and its
// number of distinct non-missing values. The breakpoint and EXCLUDE_ID_TYPE are read at each call.
#include "registry.h"

namespace {

using tbm_explore::ns;

bool is_cat2_for_plot(py::object, py::object category_count) {
  return category_count <= py::int_(2);
}

bool is_cat10_for_plot(py::object, py::object category_count) {
  return category_count <= ns("CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT");
}

bool is_id_for_plot(py::object series, py::object category_count) {
  if (tbm::truthy(ns("EXCLUDE_ID_TYPE"))) return false;
  return category_count >= series.attr("notna")().attr("sum")();
}

bool is_datetime_for_plot(py::object series) { return tbm::truthy(ns("is_datetime64_any_dtype")(series)); }

// Whether the class of a column of this dtype follows from its dtype once it has two distinct
// values: dates, booleans, numbers (unless numbers are excluded).
bool classed_by_dtype(py::object series, py::object exclude_numeric) {
  if (tbm::truthy(ns("is_datetime64_any_dtype")(series)) || tbm::truthy(ns("is_bool_dtype")(series))) return true;
  return !tbm::truthy(exclude_numeric) && tbm::truthy(ns("is_numeric_dtype")(series));
}

// The distinct count of the non-missing values where only 0, 1 or more matters: 0, 1 or 2. For
// the dtypes whose values are equal where their value counts count them as one (numbers, dates,
// booleans), without counting all of them: a column of a million numbers is classed at once.
long long distinct_up_to_two(py::object series) {
  py::object present = series.attr("dropna")();
  if (py::len(present) == 0) return 0;
  py::object first = present.attr("iloc").attr("__getitem__")(0);
  return tbm::truthy(present.attr("__ne__")(first).attr("any")()) ? 2 : 1;
}

std::string semantic_column_class(py::object series, py::object exclude_numeric) {
  // the distinct count as the column summary counts it: the length of the value counts
  bool by_dtype = classed_by_dtype(series, exclude_numeric);
  py::int_ count(by_dtype ? distinct_up_to_two(series) : static_cast<long long>(py::len(series.attr("value_counts")())));
  if (count.cast<long long>() == 0) return py::len(series) > 0 ? "only_nans" : "empty";
  if (count.cast<long long>() == 1) return "constant";
  if (tbm::truthy(ns("is_datetime64_any_dtype")(series))) return "datetime";
  if (tbm::truthy(ns("is_bool_dtype")(series))) return "cat2";
  if (!tbm::truthy(exclude_numeric) && tbm::truthy(ns("is_numeric_dtype")(series))) return "numeric";
  if (tbm::truthy(ns("is_cat2_for_plot")(series, count))) return "cat2";
  if (tbm::truthy(ns("is_cat10_for_plot")(series, count))) return "cat10";
  if (tbm::truthy(ns("is_id_for_plot")(series, count))) return "id";
  return "cat300";
}

}  // namespace

TBM_EXPLORE_BODY(semantic_column_class) {
  return py::cpp_function(&semantic_column_class, py::name("semantic_column_class"), py::scope(m),
                          py::arg("series"), py::arg("exclude_numeric") = false,
                          "The semantic class of the series: only_nans, empty, constant, datetime, numeric, cat2, "
                          "cat10, id or cat300.");
}

TBM_EXPLORE_BODY(is_cat2_for_plot) {
  return py::cpp_function(&is_cat2_for_plot, py::name("is_cat2_for_plot"), py::scope(m), py::arg("series"),
                          py::arg("category_count"), "Whether the distinct count is at most 2.");
}

TBM_EXPLORE_BODY(is_cat10_for_plot) {
  return py::cpp_function(&is_cat10_for_plot, py::name("is_cat10_for_plot"), py::scope(m), py::arg("series"),
                          py::arg("category_count"),
                          "Whether the distinct count is at most CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT.");
}

TBM_EXPLORE_BODY(is_id_for_plot) {
  return py::cpp_function(&is_id_for_plot, py::name("is_id_for_plot"), py::scope(m), py::arg("series"),
                          py::arg("category_count"),
                          "Whether every non-missing value is distinct (never while EXCLUDE_ID_TYPE is true).");
}

TBM_EXPLORE_BODY(is_datetime_for_plot) {
  return py::cpp_function(&is_datetime_for_plot, py::name("is_datetime_for_plot"), py::scope(m), py::arg("series"),
                          "Whether the series has a datetime64 type of any resolution or time zone.");
}
