#pragma once

#include <cstddef>
#include <string_view>

namespace wendlow {

// Compares two UTF-8 texts without regard to case by Unicode simple case
// folding. Every caller compares against an ASCII word ("right", "direction",
// a JSON key), so besides ASCII letters only the two non-ASCII letters whose
// folding orbit holds an ASCII letter need care: KELVIN SIGN (k) and LONG S (s).
// Any other non-ASCII character only matches itself.
inline bool equalFold(std::string_view a, std::string_view b) {
  auto next = [](std::string_view s, size_t& i) -> char32_t {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 'A' && c <= 'Z') {
      ++i;
      return c + 32;
    }
    if (c < 0x80) {
      ++i;
      return c;
    }
    if (s.substr(i, 3) == "\xE2\x84\xAA") {
      i += 3;
      return U'k';
    }  // U+212A
    if (s.substr(i, 2) == "\xC5\xBF") {
      i += 2;
      return U's';
    }  // U+017F
    ++i;
    return 0x110000 + c;  // raw byte: equal only to the same byte
  };
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (next(a, i) != next(b, j)) return false;
  }
  return i == a.size() && j == b.size();
}

}  // namespace wendlow
