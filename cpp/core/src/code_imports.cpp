// The imports that exported code needs.
#include "tbm/code_imports.h"

#include "tbm/imports.h"
#include "tbm/objects.h"

#include <vector>

namespace tbm {

namespace {

struct Alias {
  const char* name;
  const char* line;
};

// In the order in which the lines are written.
const Alias kAliases[] = {
    {"np", "import numpy as np"},
    {"pd", "import pandas as pd"},
};

}  // namespace

std::string missing_imports(const std::string& code) {
  constexpr size_t n = sizeof(kAliases) / sizeof(kAliases[0]);
  std::vector<bool> used(n, false), bound(n, false);
  try {
    py::object tokenize = import_module("tokenize");
    int name_type = tokenize.attr("NAME").cast<int>();
    int op_type = tokenize.attr("OP").cast<int>();
    py::object readline = import_attr("io", "StringIO")(code).attr("readline");
    std::string previous;  // the text of the token before this one
    int previous_type = -1;
    std::string pending;  // a NAME that a "." may turn into a use
    bool pending_after_dot = false;
    for (auto token : tokenize.attr("generate_tokens")(readline)) {
      py::tuple t = py::reinterpret_borrow<py::tuple>(token);
      int type = t[0].cast<int>();
      std::string text = t[1].cast<std::string>();
      if (!pending.empty() && type == op_type && text == ".") {
        for (size_t i = 0; i < n; ++i) {
          // a use before the code imports the alias itself needs the import in front
          if (pending == kAliases[i].name && !pending_after_dot && !bound[i]) used[i] = true;
        }
      }
      pending.clear();
      if (type == name_type) {
        // "import pandas as pd", "from x import y as np": from here on the code has the name
        if (previous_type == name_type && previous == "as") {
          for (size_t i = 0; i < n; ++i) {
            if (text == kAliases[i].name) bound[i] = true;
          }
        }
        pending = text;
        pending_after_dot = previous_type == op_type && previous == ".";
      }
      previous = text;
      previous_type = type;
    }
  } catch (py::error_already_set& e) {
    // code that Python cannot tokenize fails on its own when run; it gets no imports
    if (!e.matches(PyExc_Exception)) throw;
    return "";
  }
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (used[i]) out += std::string(kAliases[i].line) + "\n";
  }
  return out;
}

std::string with_imports(const std::string& code) { return missing_imports(code) + code; }

}  // namespace tbm
