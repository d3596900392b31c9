#include "wendlow/mxgraph/xml_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "wendlow/base/number_text.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace wendlow {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// What the escaper writes for each byte below 0x80: the byte itself, its
// entity or U+FFFD, in at most eight bytes. Bytes from 0x80 on start a
// multi-byte sequence, which is checked on its own (size 0).
struct Replacement {
  char bytes[8];
  uint8_t size;
};

using Replacements = std::array<Replacement, 256>;

constexpr Replacement replacementOf(std::string_view text) {
  Replacement r{};
  for (size_t k = 0; k < text.size(); ++k) r.bytes[k] = text[k];
  r.size = static_cast<uint8_t>(text.size());
  return r;
}

// `keepLineBreaks`: tab, LF and CR stay raw instead of becoming entities.
constexpr Replacements makeReplacements(bool keepLineBreaks) {
  Replacements table{};
  for (int b = 0; b < 0x80; ++b) {
    const char c = static_cast<char>(b);
    table[b] = b < 0x20 ? replacementOf(kReplacement) : replacementOf(std::string_view(&c, 1));
  }
  table['&'] = replacementOf("&amp;");
  table['<'] = replacementOf("&lt;");
  table['>'] = replacementOf("&gt;");
  table['"'] = replacementOf("&#34;");
  table['\''] = replacementOf("&#39;");
  table['\t'] = keepLineBreaks ? replacementOf("\t") : replacementOf("&#x9;");
  table['\n'] = keepLineBreaks ? replacementOf("\n") : replacementOf("&#xA;");
  table['\r'] = keepLineBreaks ? replacementOf("\r") : replacementOf("&#xD;");
  return table;
}

constexpr Replacements kAttributeReplacements = makeReplacements(false);
constexpr Replacements kNameReplacements = makeReplacements(true);

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at s[i] (lead byte >= 0x80), or 0 when
// the byte starts no valid sequence (stray continuation, overlong form,
// surrogate, beyond U+10FFFF, truncated).
size_t validSequenceLength(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  const size_t left = s.size() - i;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    return left >= 2 && isContinuation(byte(i + 1)) ? 2 : 0;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3) return 0;
    const unsigned char b1 = byte(i + 1);
    const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    return b1 >= lo && b1 <= hi && isContinuation(byte(i + 2)) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4) return 0;
    const unsigned char b1 = byte(i + 1);
    const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return b1 >= lo && b1 <= hi && isContinuation(byte(i + 2)) && isContinuation(byte(i + 3)) ? 4
                                                                                              : 0;
  }
  return 0;
}

// Writes the byte sequence at value[i] (lead byte >= 0x80): a valid one as
// it is, otherwise U+FFFD for each invalid byte. Returns the bytes taken.
size_t putMultiByte(char*& out, std::string_view value, size_t i) {
  const size_t len = validSequenceLength(value, i);
  // U+FFFE and U+FFFF (EF BF BE, EF BF BF) lie outside the XML range.
  const bool nonCharacter = len == 3 && static_cast<unsigned char>(value[i]) == 0xEF &&
                            static_cast<unsigned char>(value[i + 1]) == 0xBF &&
                            static_cast<unsigned char>(value[i + 2]) >= 0xBE;
  if (len != 0 && !nonCharacter) {
    std::memcpy(out, value.data() + i, len);
    out += len;
    return len;
  }
  std::memcpy(out, kReplacement.data(), kReplacement.size());
  out += kReplacement.size();
  return nonCharacter ? 3 : 1;  // one replacement per invalid byte
}

// Writes the byte at value[i] and returns the bytes taken. Every
// replacement is stored as eight bytes; the room behind `out` allows it.
size_t putByte(char*& out, std::string_view value, size_t i, const Replacements& table) {
  const Replacement& r = table[static_cast<unsigned char>(value[i])];
  if (r.size == 0) return putMultiByte(out, value, i);
  std::memcpy(out, r.bytes, sizeof r.bytes);
  out += r.size;
  return 1;
}

#ifdef __SSE2__
// Bit k set when byte k of `v` needs a look of its own: a control
// character, a byte of 0x80 or more, & < > " '.
unsigned specialBytes(__m128i v) {
  const __m128i below = _mm_set1_epi8(0x20);  // signed: also catches 0x80..0xFF
  const __m128i special =
      _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, below), _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))),
                   _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')),
                                             _mm_cmpeq_epi8(v, _mm_set1_epi8('>'))),
                                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                             _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')))));
  return static_cast<unsigned>(_mm_movemask_epi8(special));
}
#endif

// Sixteen bytes at a time: a block with nothing to escape is copied whole;
// in one with bytes to replace, the plain runs between them are copied in
// one store each. A multi-byte sequence leaves the block to the byte-wise
// step, and the blocks start again after it. The last bytes (fewer than
// sixteen) go byte by byte. Stores up to 16 bytes past what it writes.
char* escape(char* out, std::string_view value, const Replacements& table) {
  const char* in = value.data();
  const size_t n = value.size();
  size_t i = 0;
#ifdef __SSE2__
  // The block's bytes, for the runs of a block near the end of the value,
  // where a 16-byte read from inside the block would pass the end.
  alignas(16) char spill[32] = {};
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    unsigned mask = specialBytes(v);
    if (mask == 0) {
      out += 16;
      i += 16;
      continue;
    }
    const char* block = in + i;
    if (i + 32 > n) {
      _mm_store_si128(reinterpret_cast<__m128i*>(spill), v);
      block = spill;
    }
    // Bytes [0, from) of the block are written.
    size_t from = 0;
    bool multiByte = false;
    do {
      const size_t k = static_cast<size_t>(__builtin_ctz(mask));
      const __m128i run = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + from));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), run);
      out += k - from;
      const Replacement& r = table[static_cast<unsigned char>(in[i + k])];
      if (r.size == 0) {
        i += k;
        multiByte = true;
        break;
      }
      std::memcpy(out, r.bytes, sizeof r.bytes);
      out += r.size;
      from = k + 1;
      mask &= mask - 1;
    } while (mask != 0);
    if (multiByte) {
      i += putMultiByte(out, value, i);
      continue;
    }
    const __m128i rest = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), rest);
    out += 16 - from;
    i += 16;
  }
#endif
  while (i < n) i += putByte(out, value, i, table);
  return out;
}

// Integers of this size and below are exact in a double and print the same
// in every form below.
constexpr double kExactInteger = 1e15;

}  // namespace

void XmlText::putEscaped(std::string_view value) {
  at_ = escape(at_, value, kAttributeReplacements);
}

void XmlText::putEscapedKeepingLineBreaks(std::string_view value) {
  at_ = escape(at_, value, kNameReplacements);
}

void XmlText::putInt(int64_t value) {
  auto [end, ec] = std::to_chars(at_, at_ + 24, value);
  (void)ec;  // 24 bytes hold every 64-bit integer
  at_ = end;
}

// A whole number is its digits in the fixed form: the four zero decimals
// and the point are cut. Zero keeps its sign there ("-0"), so it takes the
// general way.
void XmlText::putFixed(double value) {
  if (value != 0 && std::fabs(value) < kExactInteger && value == std::trunc(value)) {
    putInt(static_cast<int64_t>(value));
    return;
  }
  std::string text;
  appendFloatToString(text, value);
  put(text);
}

// A whole number below a million is written in plain notation, which is its
// digits; larger ones take the exponent form.
void XmlText::putShortest(double value) {
  if (value != 0 && std::fabs(value) < 1e6 && value == std::trunc(value)) {
    putInt(static_cast<int64_t>(value));
    return;
  }
  std::string text;
  appendShortestFloatToString(text, value);
  put(text);
}

}  // namespace wendlow
