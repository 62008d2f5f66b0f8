// Checking the name that a new data frame is bound to; the working variables of a step's code.
#include "tbm/frame_names.h"

#include "tbm/code_text.h"
#include "tbm/errors.h"
#include "tbm/imports.h"
#include "tbm/objects.h"

#include <set>
#include <utility>

namespace tbm {

std::string invalid_df_name_message(const std::string& name) {
  static const char* const kTail[] = {
      "</b> is invalid because it is not a valid name for a Python variable.<br>",
      "<br>",
      "Please adjust the name and ensure the following:",
      "<ul>",
      "<li>The name contains no whitespace</li>",
      "<li>The name does not start with a number</li>",
      "<li>The name contains no special characters like !,#,@,%,$</li>",
      "</ul>",
      "<br>",
      "The following examples are valid names:",
      "<ul>",
      "<li>result</li>",
      "<li>dataframe_cleaned_2014</li>",
      "<li>df_IMPORTANT</li>",
      "</ul>"};
  std::string msg = "The name of the new dataframe <b>" + html_escape(name);
  bool first = true;
  for (const char* line : kTail) {
    if (!first) msg += "\n        ";
    msg += line;
    first = false;
  }
  msg += "\n        ";
  return msg;
}

void raise_invalid_df_name(const std::string& name) { raise_tabloom_error(invalid_df_name_message(name)); }

// Why a Python identifier cannot be the name of a new frame, "" when it can: a keyword (None,
// class) cannot be bound at all; a soft keyword (match, type, _) or a built-in constant
// (Ellipsis, __debug__) can, but would hide the word's own meaning in the notebook.
std::string reserved_name_reason(py::str text) {
  if (truthy(import_attr("keyword", "iskeyword")(text))) return "it is a Python keyword, a word that Python reserves for its own use";
  py::module_ keyword = import_module("keyword");
  if (py::hasattr(keyword, "issoftkeyword") && truthy(keyword.attr("issoftkeyword")(text))) {
    return "it is a Python keyword (a soft keyword) that Python gives a meaning of its own";
  }
  py::dict builtins = import_module("builtins").attr("__dict__");
  if (builtins.contains(text) && !truthy(builtin("callable")(builtins[text]))) {
    return "it is one of Python's built-in constants";
  }
  return "";
}

void check_new_df_name(py::handle name, bool reject_keywords) {
  py::str text(name);
  if (!truthy(text.attr("isidentifier")())) raise_invalid_df_name(text.cast<std::string>());
  if (!reject_keywords) return;
  std::string reason = reserved_name_reason(text);
  if (reason.empty()) return;
  std::string shown = html_escape(text.cast<std::string>());
  std::string suggestion = shown.rfind("_", 0) == 0 ? "df" + shown : shown + "_df";
  raise_tabloom_error("The name of the new dataframe <b>" + shown + "</b> is invalid because " + reason +
                      ".<br>Please choose another name, e.g. <b>" + suggestion + "</b>");
}

namespace {

// The names that generated code binds to libraries, and the library each stands for.
const std::pair<const char*, const char*> kCodeNames[] = {{"pd", "pandas"}, {"np", "numpy"}};

// What `value` is, in words: "module <b>math</b>", "function <b>f</b>", "class <b>C</b>", or
// "" for a value that is none of them.
std::string kind_words(py::handle value) {
  const char* kind = PyModule_Check(value.ptr())                 ? "module"
                     : PyType_Check(value.ptr())                 ? "class"
                     : truthy(builtin("callable")(value))        ? "function"
                                                                 : nullptr;
  if (!kind) return "";
  std::string text = kind;
  py::object name = py::getattr(value, "__name__", py::none());
  if (!name.is_none()) text += " <b>" + html_escape(to_str(name)) + "</b>";
  return text;
}

// Why `name` cannot name a new frame bound in `symbols`, "" when it can.
std::string hidden_binding_reason(py::str name, py::handle symbols) {
  std::string text = name.cast<std::string>();
  for (const auto& code_name : kCodeNames) {
    if (text == code_name.first) {
      return std::string("the generated code uses it for ") + code_name.second + " (<code>import " +
             code_name.second + " as " + code_name.first + "</code>)";
    }
  }
  if (!symbols.is_none() && truthy(symbols.attr("__contains__")(name))) {
    py::object value = symbols[name];
    if (isinstance_of(value, "pandas", "DataFrame")) return "";
    std::string kind = kind_words(value);
    std::string what = kind.empty() ? "holds a value of the type <b>" +
                                          html_escape(to_str(py::type::of(value).attr("__name__"))) +
                                          "</b> (not a dataframe)"
                                    : "names the " + kind;
    return "in the notebook it " + what + ", which the new dataframe would replace";
  }
  py::dict builtins = import_module("builtins").attr("__dict__");
  if (builtins.contains(name)) {
    std::string kind = kind_words(builtins[name]);
    if (kind.empty()) kind = "name <b>" + html_escape(text) + "</b>";
    return "it names Python's built-in " + kind + ", which the new dataframe would hide";
  }
  return "";
}

}  // namespace

void check_new_frame_name(py::handle name, py::handle symbols, const std::string& field) {
  check_new_df_name(name, true);
  py::str text(name);
  std::string reason = hidden_binding_reason(text, symbols);
  if (reason.empty()) return;
  std::string shown = html_escape(text.cast<std::string>());
  raise_tabloom_error("The name <b>" + shown + "</b> in the field <b>" + html_escape(field) +
                      "</b> cannot name the new dataframe: " + reason + ".<br>Please choose another name, e.g. <b>" +
                      shown + "_df</b>");
}

std::string suggested_name(py::handle frame_keeper, const std::string& suffix, const std::string& fallback) {
  if (frame_keeper.is_none()) return fallback;
  py::object current = frame_keeper.attr("get_current_df_name")();
  if (!PyUnicode_Check(current.ptr()) || !truthy(current.attr("isidentifier")())) return fallback;
  return current.cast<std::string>() + suffix;
}

std::string working_variable(py::handle step, std::string name) {
  std::set<std::string> taken;
  for (const char* getter : {"_get_old_df_name", "_get_new_df_name"}) {
    try {
      taken.insert(to_str(step.attr(getter)()));
    } catch (py::error_already_set&) {
      PyErr_Clear();
    }
  }
  while (taken.count(name)) name += "_";
  return name;
}

}  // namespace tbm
