/*
 * Turns text into bit masks with instructions every x86-64 processor has, or with plain C++
 * elsewhere, and chooses at run time between this reader and the AVX2 and AVX-512 ones. The
 * included body builds read and measure from masksOf, prefixXor and popcount, so those three must
 * come before it in the same namespace. FunctionsOf hands out a named reader without checking the
 * processor, so a caller naming one asks Runs first; kBest needs no such check.
 */
#include "wendlow/models/scan_blocks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wendlow::scan_blocks {

#if defined(__x86_64__)
namespace avx2 {
extern const BlockFunctions kFunctions;
}
namespace avx512 {
extern const BlockFunctions kFunctions;
}
#endif

namespace portable {
namespace {

#if defined(__SSE2__)
// Joins four 16-bit masks with `a` lowest, so bit i stands for byte i of the block: byte 37 is bit
// 5 of `c` and lands in bit 32 + 5.
uint64_t bitsOf(__m128i a, __m128i b, __m128i c, __m128i d) {
  return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(a))) |
         static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(b))) << 16 |
         static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(c))) << 32 |
         static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(d))) << 48;
}

ByteMasks masksOf(const char* p) {
  __m128i v[4];
  for (int k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
  auto eq = [&](char c) {
    const __m128i s = _mm_set1_epi8(c);
    return bitsOf(_mm_cmpeq_epi8(v[0], s), _mm_cmpeq_epi8(v[1], s), _mm_cmpeq_epi8(v[2], s),
                  _mm_cmpeq_epi8(v[3], s));
  };
  // ']' and '}' differ in one bit (0x5D, 0x7D).
  auto closing = [&] {
    const __m128i s = _mm_set1_epi8('}');
    // Setting this bit turns 0x5D into 0x7D and leaves 0x7D alone; no other byte becomes 0x7D, so
    // one comparison finds both closers.
    const __m128i fold = _mm_set1_epi8(0x20);
    auto m = [&](__m128i x) { return _mm_cmpeq_epi8(_mm_or_si128(x, fold), s); };
    return bitsOf(m(v[0]), m(v[1]), m(v[2]), m(v[3]));
  };
  // The order must follow the fields of ByteMasks, as nothing else ties a mask to its meaning.
  return {eq('"'), eq('\\'), eq('['), eq('{'), closing()};
}
#else
ByteMasks masksOf(const char* p) {
  ByteMasks m;
  for (size_t i = 0; i < kBlock; ++i) {
    const uint64_t bit = uint64_t{1} << i;
    switch (p[i]) {
      case '"': m.quote |= bit; break;
      case '\\': m.backslash |= bit; break;
      case '[': m.square |= bit; break;
      case '{': m.curly |= bit; break;
      case ']':
      case '}': m.close |= bit; break;
      default: break;
    }
  }
  return m;
}
#endif

// Each bit set from a set bit up to the next one, that one excluded.
uint64_t prefixXor(uint64_t x) {
  // Each step doubles the reach of every bit. Bits 2 and 5 give bits 2, 3 and 4; a last unpaired
  // bit fills up to bit 63, which inStringOf carries into the next block.
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// In a few instructions of any processor, without a call.
int32_t popcount(uint64_t x) {
  // Sums bits in pairs, then fours, then bytes; the multiplication adds the eight byte counts into
  // the top byte, where the largest total, 64, fits.
  x -= (x >> 1) & 0x5555555555555555;
  x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<int32_t>((x * 0x0101010101010101) >> 56);
}

#include "wendlow/models/scan_blocks_body.h"

}  // namespace

const BlockFunctions kFunctions{&read, &measure};

}  // namespace portable

bool Runs(BlockReader reader) {
  switch (reader) {
    case BlockReader::kBest:
    case BlockReader::kPortable: return true;
#if defined(__x86_64__)
    case BlockReader::kAvx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
             __builtin_cpu_supports("pclmul");
    case BlockReader::kAvx512:
      return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("popcnt") &&
             __builtin_cpu_supports("pclmul");
#endif
    default: return false;
  }
}

const BlockFunctions& FunctionsOf(BlockReader reader) {
#if defined(__x86_64__)
  // Asked of the processor once, at the first call, widest reader first.
  static const BlockFunctions& best = Runs(BlockReader::kAvx512) ? avx512::kFunctions
                                      : Runs(BlockReader::kAvx2) ? avx2::kFunctions
                                                                 : portable::kFunctions;
  switch (reader) {
    case BlockReader::kBest: return best;
    case BlockReader::kAvx2: return avx2::kFunctions;
    case BlockReader::kAvx512: return avx512::kFunctions;
    default: return portable::kFunctions;
  }
#else
  (void)reader;
  return portable::kFunctions;
#endif
}

}  // namespace wendlow::scan_blocks
