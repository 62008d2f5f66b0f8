/*
 * Turns labels into a list of option dicts in the same order, keeping each label object as the
 * value.
 */
#include "tbm/options.h"
#include "tbm/imports.h"
#include "tbm/objects.h"

namespace tbm {

py::list label_options(py::handle labels) {
  py::list options;
  for (auto label : labels) {
    py::dict option;
    option["label"] = label_text(label);
    option["value"] = label;
    options.append(option);
  }
  return options;
}

}  // namespace tbm
