#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "cmd/server/byte_block.h"
#include "wendlow/base/utf8.h"

namespace wendlow::server {

// Escaping one 64-byte block of a reply's text once the bytes that need a
// look are known: shared by the portable and the wide passes.

// The escape of each ASCII byte as the reply writes it; empty for a byte
// that stands for itself. Eight bytes each, so that one fixed-size copy
// writes any of them.
struct AsciiEscape {
  char text[8];
  uint8_t size;
};
inline constexpr auto asciiEscapes = [] {
  constexpr char hex[] = "0123456789abcdef";
  std::array<AsciiEscape, 128> table{};
  auto set = [&](unsigned char c, std::string_view text) {
    for (size_t k = 0; k < text.size(); ++k) table[c].text[k] = text[k];
    table[c].size = static_cast<uint8_t>(text.size());
  };
  for (unsigned char c = 0; c < 0x20; ++c) {
    const char spelled[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
    set(c, std::string_view(spelled, 6));
  }
  set('"', "\\\"");
  set('\\', "\\\\");
  set('\n', "\\n");
  set('\r', "\\r");
  set('\t', "\\t");
  set('\b', "\\b");
  set('\f', "\\f");
  set('<', "\\u003c");
  set('>', "\\u003e");
  set('&', "\\u0026");
  return table;
}();

// U+2028 or U+2029, which end lines in JavaScript; `p` starts a valid
// three-byte sequence.
inline bool isLineSeparator(const unsigned char* p) {
  return p[0] == 0xE2 && p[1] == 0x80 && (p[2] & 0xFE) == 0xA8;
}

// How far an escaped block reads past the block, and writes past the end
// of its escape: each run is copied in one 64-byte step.
inline constexpr size_t escapeBlockOverrun = 64;

// Escapes the block text[r, r + len) (len <= 64), whose bytes `src` holds
// with escapeBlockOverrun bytes more to read, to `o`, where `special` marks
// the bytes that need a look; returns the bytes of the text used (a
// sequence that starts in the block is taken whole).
[[gnu::always_inline]] inline size_t escapeSpecials(unsigned char*& o, const unsigned char* src,
                                                    size_t len, uint64_t special,
                                                    std::string_view text, size_t r) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  while (special) {
    const size_t k = static_cast<size_t>(std::countr_zero(special));
    std::memcpy(o, src + i, escapeBlockOverrun);
    o += k - i;
    const unsigned char c = src[k];
    if (c < 0x80) {
      std::memcpy(o, asciiEscapes[c].text, sizeof asciiEscapes[c].text);
      o += asciiEscapes[c].size;
      i = k + 1;
      special &= special - 1;
      continue;
    }
    if (const size_t seq = utf8SequenceLength(text, r + k); seq == 0) {
      std::memcpy(o, "\\ufffd", 6);
      o += 6;
      i = k + 1;
    } else if (seq == 3 && isLineSeparator(p + r + k)) {
      std::memcpy(o, p[r + k + 2] == 0xA8 ? "\\u2028" : "\\u2029", 6);
      o += 6;
      i = k + 3;
    } else {
      // A valid sequence, which may end past the block.
      std::memcpy(o, p + r + k, seq);
      o += seq;
      i = k + seq;
    }
    if (i >= len) return i;
    special &= fromByte(i);
  }
  std::memcpy(o, src + i, escapeBlockOverrun);
  o += len - i;
  return len;
}

}  // namespace wendlow::server
