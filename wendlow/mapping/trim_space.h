#pragma once

#include <cstddef>
#include <string_view>

namespace wendlow {

// Length of the white-space character that `text` starts with, 0 when it
// starts with none. White space is ASCII \t \n \v \f \r and space, U+0085,
// U+00A0 and the other Unicode White_Space characters: U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000 (UTF-8 encoded).
inline size_t leadingSpaceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = byte(0);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && text.size() >= 2) return (byte(1) == 0x85 || byte(1) == 0xA0) ? 2 : 0;
  if (text.size() < 3) return 0;
  const unsigned char c1 = byte(1), c2 = byte(2);
  if (c == 0xE1) return (c1 == 0x9A && c2 == 0x80) ? 3 : 0;
  if (c == 0xE2 && c1 == 0x80) {
    return (c2 <= 0x8A && c2 >= 0x80) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF ? 3 : 0;
  }
  if (c == 0xE2) return (c1 == 0x81 && c2 == 0x9F) ? 3 : 0;
  if (c == 0xE3) return (c1 == 0x80 && c2 == 0x80) ? 3 : 0;
  return 0;
}

// Length of the white-space character that `text` ends with, 0 when none.
// The lead bytes of the forms above are never continuation bytes, so a
// matching tail is always a whole character.
inline size_t trailingSpaceLength(std::string_view text) {
  for (size_t len = 1; len <= 3 && len <= text.size(); ++len) {
    const std::string_view tail = text.substr(text.size() - len);
    if (leadingSpaceLength(tail) == len) return len;
  }
  return 0;
}

// `text` without white space at either end.
inline std::string_view TrimSpace(std::string_view text) {
  while (size_t n = leadingSpaceLength(text)) text.remove_prefix(n);
  while (size_t n = trailingSpaceLength(text)) text.remove_suffix(n);
  return text;
}

}  // namespace wendlow
