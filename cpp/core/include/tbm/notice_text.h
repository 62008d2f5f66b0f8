#pragma once
#include <string>

namespace tbm {

// The longest text a notice shows whole (characters): a longer label or value is shortened.
constexpr int kNoticeTextLimit = 120;

// The HTML of a notice (composed of escaped parts) with its long texts shortened, so that a
// label of any length leaves the rest of the message in view: the text of a <b> or <strong>
// element (where notices name a column, a value or a field) and any single word elsewhere that
// is longer than kNoticeTextLimit keep their start and end around an ellipsis, in a
// <span title="..."> whose title holds the whole text (shown on hover). Markup, escaping and
// the text of <pre> blocks stay as they are.
std::string shorten_long_texts(const std::string& html);

}  // namespace tbm
