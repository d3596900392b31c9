#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace wendlow {

// Whether `part` occurs in `text`, byte for byte. The conversion asks this
// many times per object (of identifiers and of the style built so far), so
// sixteen places are tested at once for the first and last byte of `part`
// before any is compared whole.
inline bool containsText(std::string_view text, std::string_view part) {
  const size_t m = part.size();
  const size_t n = text.size();
  if (m == 0) return true;
  if (m > n) return false;
  const char* s = text.data();
  const char first = part.front();
  const char last = part.back();
  const size_t starts = n - m + 1;  // places where `part` may begin
  size_t i = 0;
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
      if (std::memcmp(s + i + k, part.data(), m) == 0) return true;
      mask &= mask - 1;
    }
  }
#endif
  for (; i < starts; ++i) {
    if (s[i] == first && s[i + m - 1] == last && std::memcmp(s + i, part.data(), m) == 0)
      return true;
  }
  return false;
}

}  // namespace wendlow
