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

// How the escaper treats each byte: copied as is, replaced by an entity,
// outside the XML range, or the lead of a multi-byte sequence to check.
enum ByteClass : uint8_t { kSafe, kEntity, kInvalid, kMultiByte };

using ByteClasses = std::array<ByteClass, 256>;

// `keepLineBreaks`: tab, LF and CR stay raw instead of becoming entities.
constexpr ByteClasses makeByteClasses(bool keepLineBreaks) {
  ByteClasses classes{};
  for (int b = 0; b < 256; ++b) {
    if (b < 0x20) {
      classes[b] = kInvalid;
    } else if (b < 0x80) {
      classes[b] = kSafe;
    } else {
      classes[b] = kMultiByte;
    }
  }
  for (unsigned char b : {'&', '<', '>', '"', '\''}) classes[b] = kEntity;
  for (unsigned char b : {'\t', '\n', '\r'}) classes[b] = keepLineBreaks ? kSafe : kEntity;
  return classes;
}

constexpr ByteClasses kAttributeClasses = makeByteClasses(false);
constexpr ByteClasses kNameClasses = makeByteClasses(true);

std::string_view entityFor(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&#34;";
    case '\'': return "&#39;";
    case '\t': return "&#x9;";
    case '\n': return "&#xA;";
    default: return "&#xD;";  // '\r'
  }
}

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

// Copies sixteen bytes at a time to `out` while none of them needs a look of
// its own (a control character, a byte of 0x80 or more, & < > " '), and
// returns how many bytes were taken. Stores up to 16 bytes past what it takes.
size_t copyPlainRun(const char* in, size_t n, char* out) {
  size_t taken = 0;
#ifdef __SSE2__
  const __m128i below = _mm_set1_epi8(0x20);  // signed: also catches 0x80..0xFF
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i gt = _mm_set1_epi8('>');
  const __m128i quot = _mm_set1_epi8('"');
  const __m128i apos = _mm_set1_epi8('\'');
  while (taken + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + taken));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + taken), v);
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, below), _mm_cmpeq_epi8(v, amp)),
                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)),
                                  _mm_or_si128(_mm_cmpeq_epi8(v, quot), _mm_cmpeq_epi8(v, apos))));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    if (mask != 0) return taken + static_cast<unsigned>(__builtin_ctz(mask));
    taken += 16;
  }
#else
  (void)in;
  (void)n;
  (void)out;
#endif
  return taken;
}

char* escape(char* out, std::string_view value, const ByteClasses& classes) {
  const char* in = value.data();
  const size_t n = value.size();
  size_t i = 0;
  while (i < n) {
    const size_t run = copyPlainRun(in + i, n - i, out);
    i += run;
    out += run;
    if (i >= n) break;
    const unsigned char b = static_cast<unsigned char>(in[i]);
    const ByteClass cls = classes[b];
    if (cls == kSafe) {
      *out++ = in[i++];
      continue;
    }
    if (cls == kMultiByte) {
      const size_t len = validSequenceLength(value, i);
      // U+FFFE and U+FFFF (EF BF BE, EF BF BF) lie outside the XML range.
      const bool nonCharacter = len == 3 && b == 0xEF &&
                                static_cast<unsigned char>(in[i + 1]) == 0xBF &&
                                static_cast<unsigned char>(in[i + 2]) >= 0xBE;
      if (len != 0 && !nonCharacter) {
        std::memcpy(out, in + i, len);
        out += len;
        i += len;
        continue;
      }
      std::memcpy(out, kReplacement.data(), kReplacement.size());
      out += kReplacement.size();
      i += nonCharacter ? 3 : 1;  // one replacement per invalid byte
      continue;
    }
    const std::string_view replacement = cls == kEntity ? entityFor(in[i]) : kReplacement;
    std::memcpy(out, replacement.data(), replacement.size());
    out += replacement.size();
    ++i;
  }
  return out;
}

// Integers of this size and below are exact in a double and print the same
// in every form below.
constexpr double kExactInteger = 1e15;

}  // namespace

void XmlText::putEscaped(std::string_view value) { at_ = escape(at_, value, kAttributeClasses); }

void XmlText::putEscapedKeepingLineBreaks(std::string_view value) {
  at_ = escape(at_, value, kNameClasses);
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
