// The prefix xor and popcount of the processors with carry-less
// multiplication and a popcount instruction, included inside each such
// kind's namespace and target region before scan_blocks_body.h; no include
// guard, as each kind includes it once.

// Each bit set from a set bit up to the next one, that one excluded: the
// carry-less product with all ones.
inline uint64_t prefixXor(uint64_t x) {
  const __m128i product =
      _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<int64_t>(x)), _mm_set1_epi8(-1), 0);
  return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
}

inline int32_t popcount(uint64_t x) { return static_cast<int32_t>(_mm_popcnt_u64(x)); }
