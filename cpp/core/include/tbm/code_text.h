#pragma once
#include <pybind11/pybind11.h>
#include <string>

namespace tbm {
namespace py = pybind11;

// Placeholders for the input and output frame in generated code. They hold control
// characters that to_repr() always escapes, so no code literal of a label or value can
// contain them and replacing them never rewrites text inside a literal.
extern const char* const DF_OLD;
extern const char* const DF_NEW;

// The source text of a Python literal that evaluates back to `value`: text with any
// quotes, backslashes or line breaks, numbers (nan and inf as np.nan / np.inf), booleans,
// None, tuples and lists, numpy scalars, pandas timestamps, timedeltas, NaT and NA.
std::string string_to_code(py::handle value);

// Joins the values with ", ": as code literals when quoted, else as their text form.
std::string list_to_string(py::handle values, bool quoted = true);

// The labels as a Python list literal: "[" + list_to_string(labels) + "]".
std::string list_code(py::handle labels);

// Replaces every DF_OLD / DF_NEW by the given names; an empty name leaves its placeholder.
std::string replace_code_placeholder(const std::string& code, const std::string& old_df_name,
                                     const std::string& new_df_name);
// The same with the names as Python objects; None leaves its placeholder.
std::string replace_code_placeholder(const std::string& code, py::handle old_df_name, py::handle new_df_name);

// textwrap.dedent, and dedent followed by str.strip.
std::string dedent(const std::string& text);
std::string dedent_strip(const std::string& text);

// Replaces every occurrence of `from` in text by `to`.
std::string replace_all(std::string text, const std::string& from, const std::string& to);

// html.escape(text, quote=True).
std::string html_escape(const std::string& text);

}  // namespace tbm
