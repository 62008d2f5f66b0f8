// The parts of the style section (style_settings*.cpp) and what they share. Only the style
// files include this.
#pragma once

#include "sections.h"

namespace tbm {
namespace figure_settings {
namespace style {

// The classes, in the order define_style_settings creates them.
void define_color_discrete_theme(py::module_ m);          // ColorDiscreteTheme
void define_style_themes(py::module_ m);                  // LineTypeTheme, MarkTheme
void define_color_style_for_discrete_value(py::module_ m);  // ColorStyleForDiscreteValue
void define_style_maps(py::module_ m);                    // LineTypeStyleForValue, MarkStyleForValue
void define_labels_and_orders(py::module_ m);             // FigureColumnLabels, FigureCategoryOrders

// Validity tests handed to the list and key/value inputs: a text that is not empty, and
// anything.
py::object text_is_not_empty();
py::object always_valid();

// is_valid of the settings that always take part in the figure.
bool is_always_valid(py::object self);

// The keywords of a Text field of a setting: empty value, the placeholder, width "lg", and
// Enter asking for a new figure.
py::dict text_field_kwargs(py::handle self, const char* placeholder);

// The modules that the literals of a keyword need: a value matched to a datetime column is
// written as pd.Timestamp(...), an infinite number as np.inf.
struct LiteralImports {
  bool pandas = false;
  bool numpy = false;
  void note(const std::string& literal);
};

// "{k: v, ...}" and "[v, ...]" with every key and value as a code literal: for texts the
// interpreter's own display of a dict or list of strings.
std::string dict_code(py::handle mapping, LiteralImports* imports = nullptr);
std::string list_code(py::handle values, LiteralImports* imports = nullptr);

// A code record with the one keyword text and the imports its literals need.
py::object keyword_code(const std::string& keyword_text, const LiteralImports& imports = LiteralImports());

// Typed texts matched to the values of one column of the frame as the figure sees it (the
// colour column cast by the colour scale type setting). A column that holds
// text takes the typed text as it is; any other column takes the value that the text names
// (3 for "3" in an integer column, a timestamp for "2024-01-05" in a datetime column), so the
// figure finds it. A text that fits no value of the column is kept as typed and remembered,
// for the row's notice.
class ColumnValues {
 public:
  // `column` is a label of the frame, or None when the setting knows no column: then every
  // text is taken as it is and nothing is reported.
  ColumnValues(py::handle self, py::handle column);

  py::object match(py::handle text);

  bool has_column() const { return !series_.is_none(); }
  // Numbers, not booleans: plotly colours such a column on a continuous scale.
  bool holds_numbers() const;
  const py::list& unmatched() const { return unmatched_; }
  py::handle column() const { return column_; }

 private:
  void load();

  py::object column_;
  py::object series_;
  bool loaded_ = false;
  bool is_text_ = false;
  py::object index_;  // the distinct values, as a pandas Index
  py::object texts_;  // their text forms
  py::list unmatched_;
};

// The typed map with its keys matched to the values of `column` (ColumnValues). The setting's
// `notice_outlet` then tells which keys fit no value of the column, or, when the figure has
// no such column, that the keys need the setting named `column_setting_name` with a column.
// With `numbers_note`, the notice also says, when the column holds numbers, that plotly
// colours them on a continuous scale.
py::dict keys_matched_to_column(py::handle self, py::handle typed, py::handle column,
                                const char* column_setting_name, bool numbers_note = false);

// Replaces what the notice box shows: nothing for an empty text, else a warning with the
// given HTML.
void show_notice(py::handle box, const std::string& html);

// The HTML of a notice about texts that fit no value of a column: "... of the column <b>c</b>:
// t1, t2", everything escaped.
std::string unmatched_html(const char* what, const ColumnValues& values);

}  // namespace style
}  // namespace figure_settings
}  // namespace tbm
