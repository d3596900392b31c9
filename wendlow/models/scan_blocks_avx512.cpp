// The block readings for processors with AVX-512 (bytes and words), carry-less multiplication
// and a popcount instruction; chosen at run time.

#include "wendlow/models/scan_blocks.h"

#if defined(__x86_64__)
#include <immintrin.h>

// Everything below is built for these instructions alone.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx2,popcnt,pclmul,bmi"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx2,popcnt,pclmul,bmi")
#endif

namespace wendlow::scan_blocks::avx512 {
namespace {

ByteMasks masksOf(const char* p) {
  const __m512i v = _mm512_loadu_si512(p);
  auto eq = [&](char c) { return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(c)); };
  // ']' and '}' differ in one bit (0x5D, 0x7D).
  const uint64_t close =
      _mm512_cmpeq_epi8_mask(_mm512_or_si512(v, _mm512_set1_epi8(0x20)), _mm512_set1_epi8('}'));
  return {eq('"'), eq('\\'), eq('['), eq('{'), close};
}

// Each bit set from a set bit up to the next one, that one excluded: the
// carry-less product with all ones.
uint64_t prefixXor(uint64_t x) {
  const __m128i product =
      _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<int64_t>(x)), _mm_set1_epi8(-1), 0);
  return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
}

int32_t popcount(uint64_t x) { return static_cast<int32_t>(_mm_popcnt_u64(x)); }

#include "wendlow/models/scan_blocks_body.h"

}  // namespace

extern const BlockFunctions kFunctions{&read, &measure};

}  // namespace wendlow::scan_blocks::avx512

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
