#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace tbm {
namespace py = pybind11;

// The keywords a `groupby(...)` of generated code adds after its keys so that it groups the
// same on pandas 2 and 3: ", observed=True" where a key is a column of categories (pandas 3's
// default: only the categories the rows hold form groups; pandas 2 warns that its own default
// will change), else nothing. `keys`: the labels of the key columns of `df`.
std::string groupby_keywords(py::handle df, py::handle keys);

}  // namespace tbm
