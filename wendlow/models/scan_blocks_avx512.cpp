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

#include "wendlow/models/scan_blocks_clmul.h"
// The readings, made of the functions above.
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
