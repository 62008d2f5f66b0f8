/*
 * Writes Python values as source text and tidies the generated code they go into. string_to_code
 * picks a spelling by type, first match first, and sequences call it again for each item, so
 * nested lists and tuples work. Frame names stand in code as markers until
 * replace_code_placeholder fills them in. The emitted text may use the aliases np and pd, which
 * the code that runs it must have bound.
 */
#include "tbm/code_text.h"
#include "tbm/imports.h"

#include <cmath>
#include <string>
#include <vector>

namespace tbm {

// The literal is split because a hex escape takes every hex digit after it: in one piece, the D
// and F of the name would be read as part of the escape.
const char* const DF_OLD = "\x1f" "DF_OLD" "\x1f";
const char* const DF_NEW = "\x1f" "DF_NEW" "\x1f";

namespace {

std::string float_code(double v, py::handle original) {
  // Python's repr gives bare nan and inf, which are not names Python knows, so they are spelled
  // through np.
  if (std::isnan(v)) return "np.nan";
  if (std::isinf(v)) return v > 0 ? "np.inf" : "-np.inf";
  return to_repr(original);
}

std::string sequence_code(py::handle seq, const char* open, const char* close, bool is_tuple) {
  std::string out = open;
  size_t n = 0;
  for (auto item : seq) {
    if (n++) out += ", ";
    out += string_to_code(item);
  }
  if (is_tuple && n == 1) out += ",";
  out += close;
  return out;
}

}  // namespace

std::string string_to_code(py::handle value) {
  if (value.is_none()) return "None";
  // Has to come before the integer test: bool is a subclass of int, and True would come out as 1.
  if (PyBool_Check(value.ptr())) return value.ptr() == Py_True ? "True" : "False";
  if (PyUnicode_Check(value.ptr())) {
    // repr of a str subclass is still the plain literal for the text
    return to_repr(py::str(value));
  }
  if (PyLong_Check(value.ptr())) return to_repr(builtin("int")(value));
  // np.float64 is a subclass of float; converting to a plain float first keeps NumPy's own repr
  // out of the code.
  if (PyFloat_Check(value.ptr())) return float_code(PyFloat_AsDouble(value.ptr()), builtin("float")(value));
  if (PyTuple_Check(value.ptr())) return sequence_code(value, "(", ")", true);
  if (PyList_Check(value.ptr())) return sequence_code(value, "[", "]", false);

  py::module_ pd = import_module("pandas");
  // pandas' missing-value singletons
  if (value.is(pd.attr("NaT"))) return "pd.NaT";
  if (value.is(pd.attr("NA"))) return "pd.NA";

  py::module_ np = import_module("numpy");
  // Goes back through string_to_code because a missing datetime64 turns into NaT, which has to
  // come out as pd.NaT.
  if (py::isinstance(value, np.attr("datetime64"))) return string_to_code(pd.attr("Timestamp")(value));
  if (py::isinstance(value, np.attr("timedelta64"))) return string_to_code(pd.attr("Timedelta")(value));
  if (py::isinstance(value, np.attr("generic"))) return string_to_code(value.attr("item")());

  // pandas scalars whose repr is their constructor call: Timestamp(...), Timedelta(...),
  // Period(...), Interval(...)
  for (const char* name : {"Timestamp", "Timedelta", "Period", "Interval"}) {
    if (py::isinstance(value, pd.attr(name))) return "pd." + to_repr(value);
  }
  py::module_ dt = import_module("datetime");
  if (py::isinstance(value, dt.attr("datetime")) || py::isinstance(value, dt.attr("date"))) {
    return "pd." + to_repr(pd.attr("Timestamp")(value));
  }
  if (py::isinstance(value, dt.attr("timedelta"))) return "pd." + to_repr(pd.attr("Timedelta")(value));
  return to_repr(value);
}

std::string list_to_string(py::handle values, bool quoted) {
  std::string out;
  size_t n = 0;
  for (auto item : values) {
    if (n++) out += ", ";
    out += quoted ? string_to_code(item) : to_str(item);
  }
  return out;
}

std::string list_code(py::handle labels) { return "[" + list_to_string(labels, true) + "]"; }

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Continues after the inserted text, so replacing a with aa ends instead of matching its own
    // output again.
    pos += to.size();
  }
  return text;
}

std::string replace_code_placeholder(const std::string& code, const std::string& old_df_name,
                                     const std::string& new_df_name) {
  std::string out = code;
  // An empty name leaves its marker in the text, so a later call can still fill it.
  if (!old_df_name.empty()) out = replace_all(out, DF_OLD, old_df_name);
  if (!new_df_name.empty()) out = replace_all(out, DF_NEW, new_df_name);
  return out;
}

std::string replace_code_placeholder(const std::string& code, py::handle old_df_name, py::handle new_df_name) {
  return replace_code_placeholder(code, old_df_name.is_none() ? std::string() : to_str(old_df_name),
                                  new_df_name.is_none() ? std::string() : to_str(new_df_name));
}

// What textwrap.dedent does, without its regular expressions (every step's code passes here):
// lines of only blanks and tabs become empty, then the leading blanks and tabs that all other
// lines share are taken off.
std::string dedent(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  bool have_margin = false;
  std::string margin;
  for (auto& line : lines) {
    std::size_t indent = line.find_first_not_of(" \t");
    if (indent == std::string::npos) {
      line.clear();
      continue;
    }
    if (!have_margin) {
      margin = line.substr(0, indent);
      have_margin = true;
      continue;
    }
    // Blanks and tabs count as different characters: a margin of four blanks stays four after a
    // line indented by six, but drops to nothing after a tab-indented line.
    std::size_t common = 0;
    while (common < margin.size() && common < indent && margin[common] == line[common]) ++common;
    margin.resize(common);
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    const std::string& line = lines[i];
    if (!margin.empty() && line.compare(0, margin.size(), margin) == 0) {
      out.append(line, margin.size(), std::string::npos);
    } else {
      out += line;
    }
  }
  return out;
}

std::string dedent_strip(const std::string& text) {
  // Strips last: stripping first would take the first line's indent, leaving no shared margin for
  // dedent to remove.
  return py::str(dedent(text)).attr("strip")().cast<std::string>();
}

std::string html_escape(const std::string& text) {
  return import_attr("html", "escape")(text, true).cast<std::string>();
}

}  // namespace tbm
