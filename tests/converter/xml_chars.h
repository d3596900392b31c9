#pragma once

// Checks that a text holds only characters an XML 1.0 document may contain.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace wendlow::testing {

// The code point of the UTF-8 sequence at s[i] and its length, or length 0
// when the bytes there are not well-formed UTF-8.
struct DecodedChar {
  uint32_t cp = 0;
  size_t length = 0;
};

inline DecodedChar decodeUtf8At(std::string_view s, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = at(i);
  if (b0 < 0x80) return {b0, 1};
  size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (length == 0 || b0 > 0xF4 || i + length > s.size()) return {};
  uint32_t cp = b0 & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((at(i + k) & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (at(i + k) & 0x3F);
  }
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, length};
}

inline bool isXmlChar(uint32_t cp) {
  if (cp < 0x20) return cp == 0x9 || cp == 0xA || cp == 0xD;
  return cp != 0xFFFE && cp != 0xFFFF;
}

// The byte offset of the first byte that does not belong to a well-formed
// UTF-8 sequence of an XML character; nothing when the whole text is fine.
inline std::optional<size_t> firstNonXmlChar(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    DecodedChar c = decodeUtf8At(s, i);
    if (c.length == 0 || !isXmlChar(c.cp)) return i;
    i += c.length;
  }
  return std::nullopt;
}

}  // namespace wendlow::testing
