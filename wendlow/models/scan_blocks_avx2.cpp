// The block readings for processors with AVX2, carry-less multiplication
// and a popcount instruction; chosen at run time.

#include "wendlow/models/scan_blocks.h"

#if defined(__x86_64__)
#include <immintrin.h>

// Everything below is built for these instructions alone.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,popcnt,pclmul,bmi"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,popcnt,pclmul,bmi")
#endif

namespace wendlow::scan_blocks::avx2 {
namespace {

uint64_t bitsOf(__m256i lo, __m256i hi) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(lo))) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hi))) << 32;
}

ByteMasks masksOf(const char* p) {
  const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  auto eq = [&](char c) {
    const __m256i s = _mm256_set1_epi8(c);
    return bitsOf(_mm256_cmpeq_epi8(lo, s), _mm256_cmpeq_epi8(hi, s));
  };
  // ']' and '}' differ in one bit (0x5D, 0x7D).
  const __m256i fold = _mm256_set1_epi8(0x20);
  const __m256i curlyClose = _mm256_set1_epi8('}');
  const uint64_t close = bitsOf(_mm256_cmpeq_epi8(_mm256_or_si256(lo, fold), curlyClose),
                                _mm256_cmpeq_epi8(_mm256_or_si256(hi, fold), curlyClose));
  return {eq('"'), eq('\\'), eq('['), eq('{'), close};
}

#include "wendlow/models/scan_blocks_clmul.h"
// The readings, made of the functions above.
#include "wendlow/models/scan_blocks_body.h"

}  // namespace

extern const BlockFunctions kFunctions{&read, &measure};

}  // namespace wendlow::scan_blocks::avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
