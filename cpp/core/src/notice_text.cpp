#include "tbm/notice_text.h"

#include "tbm/code_text.h"
#include "tbm/imports.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace tbm {

namespace {

// Characters (code points) of UTF-8 text.
size_t char_count(const std::string& text, size_t begin, size_t end) {
  size_t n = 0;
  for (size_t i = begin; i < end; ++i) n += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  return n;
}

// The escaped text `escaped` shortened to its start and end around an ellipsis, with the whole
// text as the title of its span; as it is when it is not longer than the limit once unescaped.
std::string shortened(const std::string& escaped) {
  py::str text = import_attr("html", "unescape")(escaped);
  py::ssize_t n = py::len(text);
  if (n <= kNoticeTextLimit) return escaped;
  constexpr py::ssize_t kTail = kNoticeTextLimit / 4;
  constexpr py::ssize_t kHead = kNoticeTextLimit - kTail - 1;
  std::string head = text[py::slice(0, kHead, 1)].cast<std::string>();
  std::string tail = text[py::slice(n - kTail, n, 1)].cast<std::string>();
  return "<span class=\"tabloom-shortened\" title=\"" + html_escape(text.cast<std::string>()) + "\">" +
         html_escape(head) + "\xE2\x80\xA6" + html_escape(tail) + "</span>";
}

// Shortens the words of an escaped text that are longer than the limit.
std::string shorten_words(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t word = text.find_first_not_of(" \t\r\n", i);
    out.append(text, i, (word == std::string::npos ? text.size() : word) - i);
    if (word == std::string::npos) break;
    size_t end = text.find_first_of(" \t\r\n", word);
    if (end == std::string::npos) end = text.size();
    if (char_count(text, word, end) > static_cast<size_t>(kNoticeTextLimit)) {
      out += shortened(text.substr(word, end - word));
    } else {
      out.append(text, word, end - word);
    }
    i = end;
  }
  return out;
}

// The lower-case name of the tag that starts at `at` ("<b ...>", "</pre>"), and whether it closes.
std::string tag_name(const std::string& html, size_t at, bool& closing) {
  size_t i = at + 1;
  closing = i < html.size() && html[i] == '/';
  if (closing) ++i;
  std::string name;
  while (i < html.size() && std::isalnum(static_cast<unsigned char>(html[i]))) {
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[i])));
    ++i;
  }
  return name;
}

}  // namespace

std::string shorten_long_texts(const std::string& html) {
  if (char_count(html, 0, html.size()) <= static_cast<size_t>(kNoticeTextLimit)) return html;
  std::string out;
  out.reserve(html.size());
  int bold = 0, pre = 0;
  size_t i = 0;
  while (i < html.size()) {
    if (html[i] == '<') {
      // the escaped parts hold no '<' or '>': a tag ends at the next '>'
      size_t end = html.find('>', i);
      end = end == std::string::npos ? html.size() : end + 1;
      bool closing = false;
      std::string name = tag_name(html, i, closing);
      int step = closing ? -1 : 1;
      if (name == "b" || name == "strong") bold = std::max(0, bold + step);
      if (name == "pre") pre = std::max(0, pre + step);
      out.append(html, i, end - i);
      i = end;
      continue;
    }
    size_t end = html.find('<', i);
    if (end == std::string::npos) end = html.size();
    std::string text = html.substr(i, end - i);
    if (pre > 0 || char_count(text, 0, text.size()) <= static_cast<size_t>(kNoticeTextLimit)) {
      out += text;
    } else {
      out += bold > 0 ? shortened(text) : shorten_words(text);
    }
    i = end;
  }
  return out;
}

}  // namespace tbm
