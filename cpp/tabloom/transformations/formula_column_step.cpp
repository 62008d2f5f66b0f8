// A new column from a typed formula, and the column references of typed formulas:
// "Fare / 2" becomes DF_OLD['Fare'] / 2.
#include "tbm/tbm.h"
#include "tbm/column_names.h"
#include "tbm/step_words.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::u32string to_u32(py::handle text) {
  Py_ssize_t size = PyUnicode_GetLength(text.ptr());
  std::u32string out(static_cast<size_t>(size), U'\0');
  if (size > 0 && !PyUnicode_AsUCS4(text.ptr(), reinterpret_cast<Py_UCS4*>(&out[0]), size, 0)) {
    throw py::error_already_set();
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A character that continues a name (Python's own notion for characters beyond ASCII).
bool is_name_char(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  Py_UCS4 ch = static_cast<Py_UCS4>(c);
  py::str s = py::reinterpret_steal<py::str>(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, &ch, 1));
  return py::str("a").attr("__add__")(s).attr("isidentifier")().cast<bool>();
}

struct Name {
  std::u32string text;
  std::string reference;  // DF_OLD[<literal>]
};

// Length of the string literal that starts at i (a quote), up to and including its closing
// quote; the rest of the formula when it is never closed.
size_t literal_length(const std::u32string& f, size_t i) {
  char32_t quote = f[i];
  bool triple = i + 2 < f.size() && f[i + 1] == quote && f[i + 2] == quote;
  size_t j = i + (triple ? 3 : 1);
  while (j < f.size()) {
    if (f[j] == U'\\') {
      j += 2;
      continue;
    }
    if (f[j] == quote) {
      if (!triple) return j + 1 - i;
      if (j + 2 < f.size() && f[j + 1] == quote && f[j + 2] == quote) return j + 3 - i;
    }
    ++j;
  }
  return f.size() - i;
}

// With `masked`, each column name becomes as many underscores as it has characters: a text of
// the formula's length and places, which Python reads as it reads the formula's code.
std::string replace_column_names(py::str formula, py::list column_names, bool masked = false) {
  std::vector<Name> names;
  for (auto label : column_names) {
    if (!PyUnicode_Check(label.ptr())) continue;  // only text labels can be written in a formula
    std::u32string text = to_u32(label);
    if (text.empty()) continue;
    names.push_back({text, std::string(tbm::DF_OLD) + "[" + tbm::string_to_code(label) + "]"});
  }
  // the longest name wins where names overlap ("Fare" inside "Fare total")
  std::stable_sort(names.begin(), names.end(),
                   [](const Name& a, const Name& b) { return a.text.size() > b.text.size(); });

  const std::u32string f = to_u32(formula);
  std::string out;
  size_t i = 0;
  while (i < f.size()) {
    char32_t c = f[i];
    if (c == U'\'' || c == U'"') {
      size_t n = literal_length(f, i);
      for (size_t k = 0; k < n; ++k) append_utf8(out, f[i + k]);
      i += n;
      continue;
    }
    const Name* match = nullptr;
    for (const Name& name : names) {
      size_t n = name.text.size();
      if (f.compare(i, n, name.text) != 0) continue;
      if (i > 0) {
        char32_t before = f[i - 1];
        if (before == U'.') continue;  // an attribute such as np.mean
        if (is_name_char(name.text.front()) && is_name_char(before)) continue;
      }
      if (i + n < f.size() && is_name_char(name.text.back()) && is_name_char(f[i + n])) continue;
      match = &name;
      break;
    }
    if (match && masked) {
      out += std::string(match->text.size(), '_');
      i += match->text.size();
    } else if (match) {
      out += match->reference;
      i += match->text.size();
    } else {
      append_utf8(out, c);
      ++i;
    }
  }
  return out;
}

// --- FormulaColumnStep ------------------------------------------------------------------------

constexpr const char* kMod = "tabloom.transformations.formula_column_step";
constexpr const char* kInputs = "tabloom.transformations.step_inputs";

void step_init(py::object self, py::args args, py::kwargs kwargs) {
  tbm::super_of(kMod, "FormulaColumnStep", self).attr("__init__")(*args, **kwargs);
  self.attr("formula") = tbm::import_attr("tabloom.widgets", "Text")(
      "description"_a = "Formula", "placeholder"_a = "e.g. Fare / 2", "width"_a = "lg",
      "on_change"_a = tbm::bound(self, "_maybe_update_code_preview"), "execute"_a = self,
      "focus_after_init"_a = true);
}

void step_render(py::object self) {
  self.attr("set_title")("New column formula");
  self.attr("set_content")(self.attr("new_column_name_input"), self.attr("formula"),
                           tbm::ipywidget("HTML")("A formula is Python code: column names refer to the columns, the "
                                                  "notebook's variables are visible, text needs quotes."),
                           self.attr("code_preview_group"));
}

std::string formula_code(py::object self) {
  return tbm::import_attr(kInputs, "user_code")(self.attr("formula").attr("value"),
                                                self.attr("get_df")().attr("columns"), "formula")
      .cast<std::string>();
}

bool step_is_valid(py::object self) {
  tbm::check_column_name_given(self.attr("new_column_name_input").attr("value"));
  formula_code(self);
  return true;
}

// Without a name there is no code (the preview says why, after what the formula lacks), as
// Execute refuses it.
std::string step_code(py::object self) {
  std::string formula = formula_code(self);
  py::object name = self.attr("new_column_name_input").attr("value");
  tbm::check_column_name_given(name);
  return std::string(tbm::DF_OLD) + "[" + tbm::string_to_code(name) + "] = " + formula;
}

// No preview before a formula is typed; then the base's preview shows its code, or why there is
// none.
void update_preview(py::object self, py::args, py::kwargs) {
  if (py::len(py::str(self.attr("formula").attr("value")).attr("strip")()) == 0) {
    self.attr("code_preview_outlet").attr("value") = "";
    return;
  }
  self.attr("update_code_preview")();
}

// A formula of values of another length than the frame: pandas refuses it on a frame with rows,
// but a frame without rows takes the values as new rows. Both are refused in the same words.
py::object step_result_df(py::object self) {
  py::object result = tbm::super_of(kMod, "FormulaColumnStep", self).attr("get_result_df")();
  py::object rows = tbm::builtin("len")(self.attr("get_df")().attr("index"));
  py::object values = tbm::builtin("len")(result.attr("index"));
  if (!values.equal(rows)) tbm::raise_tabloom_error(tbm::values_length_words(self, values, rows));
  return result;
}

std::string step_description(py::object self) {
  return "<b>New column</b> " + tbm::escaped(self.attr("new_column_name_input").attr("value")).cast<std::string>() +
         " = <code>" + tbm::escaped(self.attr("formula").attr("value")).cast<std::string>() + "</code>";
}

}  // namespace

PYBIND11_MODULE(formula_column_step, m) {
  m.doc() = "Column references in typed formulas.";
  m.def(
      "_replace_column_names",
      [](py::object formula, py::object column_names, bool masked) {
        if (!PyUnicode_Check(formula.ptr())) tbm::raise_type_error("formula must be a str");
        return replace_column_names(py::reinterpret_borrow<py::str>(formula),
                                    tbm::builtin("list")(column_names), masked);
      },
      py::arg("formula"), py::arg("column_names"), py::arg("masked") = false,
      "Returns the formula as code in which every column name it names (outside string "
      "literals, not as part of a longer name or an attribute) refers to that column of "
      "DF_OLD; the rest of the formula is unchanged. With `masked`, each such name becomes as many "
      "underscores as it has characters instead.");

  tbm::PyClass("FormulaColumnStep", {tbm::import_attr("tabloom.helper", "Transformation")})
      .doc("Create a new column from a formula e.g. math expression.")
      .attr("_inputs", py::dict("formula"_a = "formula", "new_column"_a = "new_column_name_input"))
      .attr("test_set", tbm::import_attr(kInputs, "test_set"))
      .def("__init__", &step_init)
      .def("render", &step_render)
      .def("is_valid_transformation", &step_is_valid)
      .def("get_code", &step_code)
      .def("get_written_columns",
           [](py::object self) {
             py::list out;
             out.append(py::make_tuple(self.attr("new_column_name_input").attr("value"), py::none()));
             return out;
           })
      .def("get_description", &step_description)
      .def("get_result_df", &step_result_df)
      .def("_maybe_update_code_preview", &update_preview)
      .build(m);
}
