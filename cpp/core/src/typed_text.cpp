// Text typed by the user for a format or a separator, read as a Python literal reads it.
#include "tbm/typed_text.h"

#include <string>

namespace tbm {
namespace {

// Writes one code point as one to four UTF-8 bytes, the lead byte carrying the highest bits and
// each following byte six more. For 0xE9, 0xE9 >> 6 is 3 and the low six bits are 0x29, which
// gives C3 A9.
void append_utf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// True only when all n digits are present and hexadecimal. On failure value may hold a partial
// result, so it is read only after true. Eight digits, the longest form, fit in 32 bits.
bool hex_digits(const std::string& s, size_t at, size_t n, unsigned long& value) {
  if (at + n > s.size()) return false;
  value = 0;
  for (size_t i = at; i < at + n; ++i) {
    char c = s[i];
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    value = value * 16 + static_cast<unsigned long>(d);
  }
  return true;
}

}  // namespace

py::str typed_escapes(py::str typed) {
  std::string s;
  try {
    s = typed.cast<std::string>();
  } catch (py::error_already_set&) {
    return typed;
  }
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // A final backslash has nothing to escape and stays; this test also keeps the read of s[i + 1]
    // in range.
    if (c != '\\' || i + 1 == s.size()) {
      out += c;
      continue;
    }
    char n = s[i + 1];
    unsigned long cp = 0;
    switch (n) {
      case '\\': out += '\\'; ++i; continue;
      case '\'': out += '\''; ++i; continue;
      case '"': out += '"'; ++i; continue;
      case 'a': out += '\a'; ++i; continue;
      case 'b': out += '\b'; ++i; continue;
      case 'f': out += '\f'; ++i; continue;
      case 'n': out += '\n'; ++i; continue;
      case 'r': out += '\r'; ++i; continue;
      case 't': out += '\t'; ++i; continue;
      case 'v': out += '\v'; ++i; continue;
      default: break;
    }
    if (n >= '0' && n <= '7') {
      // Takes one to three octal digits: \101 gives 65, "A", while in \1012 the 2 remains ordinary
      // text.
      size_t j = i + 1;
      while (j < s.size() && j < i + 4 && s[j] >= '0' && s[j] <= '7') cp = cp * 8 + static_cast<unsigned long>(s[j++] - '0');
      append_utf8(out, cp);
      // j is already past the last digit and the loop adds one, hence the step back.
      i = j - 1;
      continue;
    }
    size_t width = n == 'x' ? 2 : n == 'u' ? 4 : n == 'U' ? 8 : 0;
    // hex_digits has to run first because it fills cp. Surrogates and values above 0x10FFFF have
    // no valid UTF-8 form, so such escapes stay text.
    if (width && hex_digits(s, i + 2, width, cp) && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
      append_utf8(out, cp);
      i += 1 + width;
      continue;
    }
    // Only the backslash is added; the next round copies the character after it. That character is
    // never a backslash here, so it cannot start another escape.
    out += c;  // kept as typed
  }
  return py::str(out);
}

}  // namespace tbm
