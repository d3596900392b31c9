#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace wendlow {

// Where `part` first occurs in `text` at or after `from`, byte for byte, as
// std::string_view::find answers; npos when nowhere. The conversion asks
// this many times per object (of identifiers, of the style built so far, of
// label HTML), so sixteen places are tested at once for the first and last
// byte of `part` before any is compared whole.
inline size_t findText(std::string_view text, std::string_view part, size_t from = 0) {
  const size_t m = part.size();
  const size_t n = text.size();
  if (from > n || m > n - from) return std::string_view::npos;
  if (m == 0) return from;
  const char* s = text.data();
  const char first = part.front();
  const char last = part.back();
  const size_t starts = n - m + 1;  // places where `part` may begin
  size_t i = from;
#ifdef __SSE2__
  const __m128i firsts = _mm_set1_epi8(first);
  const __m128i lasts = _mm_set1_epi8(last);
  for (; i + 16 <= starts; i += 16) {
    const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + m - 1));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(heads, firsts), _mm_cmpeq_epi8(tails, lasts))));
    while (mask != 0) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
      if (std::memcmp(s + i + k, part.data(), m) == 0) return i + k;
      mask &= mask - 1;
    }
  }
  // The last places, fewer than sixteen, in one step ending at the text's
  // end: the step overlaps places already tested, which the mask leaves out.
  if (i < starts && starts >= 16) {
    const size_t last = starts - 16;
    const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + last));
    const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + last + m - 1));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(heads, firsts), _mm_cmpeq_epi8(tails, lasts))));
    mask &= ~((1u << (i - last)) - 1);
    while (mask != 0) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
      if (std::memcmp(s + last + k, part.data(), m) == 0) return last + k;
      mask &= mask - 1;
    }
    return std::string_view::npos;
  }
#endif
  for (; i < starts; ++i) {
    if (s[i] == first && s[i + m - 1] == last && std::memcmp(s + i, part.data(), m) == 0) return i;
  }
  return std::string_view::npos;
}

// Whether `part` occurs in `text`, byte for byte.
inline bool containsText(std::string_view text, std::string_view part) {
  return findText(text, part) != std::string_view::npos;
}

}  // namespace wendlow
