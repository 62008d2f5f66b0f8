#pragma once
#include <pybind11/pybind11.h>
#include <string>

namespace tbm {
namespace py = pybind11;

// The import lines of the module aliases that generated code uses ("pd." for pandas, "np."
// for numpy) before it imports them itself, one per line, each ending in a line break; "" when
// nothing is missing. Names are found with Python's tokenizer, so a label such as 'np.x'
// inside a string literal counts for nothing.
std::string missing_imports(const std::string& code);

// The code with its missing import lines in front: exported code runs in a fresh namespace.
std::string with_imports(const std::string& code);

}  // namespace tbm
