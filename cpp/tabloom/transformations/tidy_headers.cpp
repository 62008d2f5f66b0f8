// TidyHeaders: cleans every text column label into lower-case snake_case without punctuation.
//
// Labels that are no text (numbers, tuples of a two-level header) are kept as they are; a
// frame with such labels gets code that cleans only its text labels.
#include "tbm/tbm.h"

namespace {

constexpr const char* kMod = "tabloom.transformations.tidy_headers";

// This goes into an HTML widget, so the tags take effect and the line break with its indentation
// shows as a single space.
const char* const kExplanation =
    "Remove leading and trailing whitespaces, convert to\n"
    "                <code>snake_case</code>, and remove any punctuation.";

// The text operations, one a line; every pattern is a regular expression.
const char* const kChain =
    "                        .str.strip()\n"
    "                        .str.replace('((?<=[a-z0-9])[A-Z]|(?!^)[A-Z](?=[a-z]))', r'_\\1', regex=True)\n"
    "                        .str.lower()\n"
    "                        .str.replace('[ _-]+', '_', regex=True)\n"
    "                        .str.replace('[}{)(><.!?\\\\\\\\:;,-]', '', regex=True)";

// The contact address is read anew at each render. It is escaped because it ends up inside a
// quoted HTML attribute.
std::string notice_text() {
  std::string contact = tbm::to_str(tbm::import_attr("tabloom.config", "get_option")("deployment.contact_email"));
  std::string text =
      "<b>Like this feature?</b>\n"
      "                <p>If you like this feature and want us to add more options, please\n";
  // Without an address there is nothing to link to, so the sentence stays plain text.
  if (contact.empty()) return text + "                send us a message.</p>";
  return text + "                <a href=\"mailto:" + tbm::html_escape(contact) +
         "\" target=\"_blank\" class=\"tabloom-link\">\n                send us a message</a>.</p>";
}

void tidy_init(py::object self, py::kwargs kwargs) {
  tbm::super_of(kMod, "TidyHeaders", self).attr("__init__")(**kwargs);
}

void tidy_render(py::object self) {
  py::object helper = tbm::import_module("tabloom.helper");
  self.attr("set_title")("Clean column names");
  self.attr("set_content")(tbm::ipywidget("HTML")(kExplanation), helper.attr("VSpace")("xl"),
                           helper.attr("notification")(notice_text(), py::arg("type") = "info"));
}

bool all_labels_are_text(py::object self) {
  py::object columns = self.attr("get_df")().attr("columns");
  // The loop below would reject tuples too, but a two-level header without columns gives it
  // nothing to reject.
  if (tbm::isinstance_of(columns, "pandas", "MultiIndex")) return false;
  for (auto label : columns) {
    // One such label is enough: on mixed labels, `.str` would turn it into a missing value.
    if (!PyUnicode_Check(label.ptr())) return false;
  }
  return true;
}

// Underscores go in before lower-casing because their pattern looks for capitals; the runs of
// separators this leaves are merged afterwards. " Unit Price (EUR)" becomes "Unit _Price (EUR)",
// then "unit_price_(eur)" and finally "unit_price_eur".
std::string tidy_code(py::object self) {
  std::string d = tbm::DF_OLD;
  std::string code;
  if (all_labels_are_text(self)) {
    code = "\ncleaned_column_names = (" + d + ".columns\n" + kChain + ")\n" + d +
           ".columns = cleaned_column_names\n        ";
  } else {
    // The generated code maps each text label to its cleaned form, and `get(label, label)` returns
    // the others unchanged: ["Net Sum", 5] becomes ["net_sum", 5]. The object type keeps `.str`
    // usable when no label is text.
    code = "\ncleaned_column_names = pd.Index([label for label in " + d +
           ".columns if isinstance(label, str)], dtype=object)\n"
           "cleaned_column_names = dict(zip(cleaned_column_names, cleaned_column_names\n" +
           kChain + "))\n" + d + ".columns = [cleaned_column_names.get(label, label) for label in " + d +
           ".columns]\n        ";
  }
  // Only the outer line break and trailing blanks go; the chain's indentation stays, which Python
  // ignores inside parentheses.
  return tbm::to_str(py::str(code).attr("strip")());
}

}  // namespace

PYBIND11_MODULE(tidy_headers, m) {
  m.attr("widgets") = tbm::import_module("ipywidgets");
  py::object helper = tbm::import_module("tabloom.helper");
  // This must run before the class is built, which takes its base `Transformation` from the
  // module.
  for (const char* name : {"Transformation", "DF_OLD", "notification", "VSpace"}) m.attr(name) = helper.attr(name);
  const char* doc = "Cleans the column names (make them lower case / snake_case, remove punctuation, etc.)";
  tbm::PyClass("TidyHeaders", {m.attr("Transformation")})
      .doc(doc)
      .def("__init__", &tidy_init)
      .def("render", &tidy_render)
      .def("get_description", [](py::object) { return "<b>Clean column names</b>"; })
      .def("get_code", &tidy_code)
      .build(m);
}
