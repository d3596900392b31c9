#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wendlow::server {

// Sixty-four bytes of text classified at once: each query returns one bit
// per byte, bit k for byte k, so that a scanner can jump from one byte of
// interest to the next instead of testing every byte.
class ByteBlock {
 public:
  static constexpr size_t size = 64;

  // Reads exactly 64 bytes from `bytes`.
  explicit ByteBlock(const unsigned char* bytes) {
#if defined(__SSE2__)
    for (int k = 0; k < 4; ++k)
      v_[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
#else
    std::memcpy(b_, bytes, size);
#endif
  }

  // Bytes equal to `c`.
  uint64_t equal(unsigned char c) const {
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(static_cast<char>(c));
    return join([&](__m128i v) { return _mm_cmpeq_epi8(v, needle); });
#else
    return collect([c](unsigned char b) { return b == c; });
#endif
  }

  // Bytes equal to any of `Cs`.
  template <unsigned char... Cs>
  uint64_t anyOf() const {
#if defined(__SSE2__)
    return join([](__m128i v) {
      __m128i found = _mm_setzero_si128();
      ((found = _mm_or_si128(found, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(Cs))))), ...);
      return found;
    });
#else
    return collect([](unsigned char b) { return ((b == Cs) || ...); });
#endif
  }

  // Bytes below `c` (0 < c < 0x80), compared without sign.
  uint64_t below(unsigned char c) const {
#if defined(__SSE2__)
    const __m128i top = _mm_set1_epi8(static_cast<char>(c - 1));
    return join([&](__m128i v) { return _mm_cmpeq_epi8(_mm_max_epu8(v, top), top); });
#else
    return collect([c](unsigned char b) { return b < c; });
#endif
  }

  // Hexadecimal digits, in either case.
  uint64_t hexDigits() const {
#if defined(__SSE2__)
    const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
    const __m128i lower = _mm_set1_epi8(0x20), a = _mm_set1_epi8('a'), five = _mm_set1_epi8(5);
    return join([&](__m128i v) {
      const __m128i digit = _mm_sub_epi8(v, zero);
      const __m128i letter = _mm_sub_epi8(_mm_or_si128(v, lower), a);
      return _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(digit, nine), digit),
                          _mm_cmpeq_epi8(_mm_min_epu8(letter, five), letter));
    });
#else
    return collect([](unsigned char b) {
      return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'f');
    });
#endif
  }

  // Bytes from 0x80 on: parts of UTF-8 sequences, or invalid.
  uint64_t nonAscii() const {
#if defined(__SSE2__)
    return join([](__m128i v) { return v; });
#else
    return collect([](unsigned char b) { return b >= 0x80; });
#endif
  }

 private:
#if defined(__SSE2__)
  // The top bits of what `test` makes of each 16-byte part, as one mask.
  template <typename Test>
  uint64_t join(Test test) const {
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k)
      mask |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(test(v_[k])))) << (16 * k);
    return mask;
  }
  __m128i v_[4];
#else
  template <typename Test>
  uint64_t collect(Test test) const {
    uint64_t mask = 0;
    for (size_t k = 0; k < size; ++k) mask |= uint64_t(test(b_[k])) << k;
    return mask;
  }
  unsigned char b_[size];
#endif
};

// The bytes that a backslash escapes, given the block's backslashes: the
// byte after each run of backslashes of odd length. `carry` tells whether
// the block's first byte is escaped by the run that ended the block before,
// and is set for the next block.
inline uint64_t escapedBytes(uint64_t backslashes, uint64_t& carry) {
  constexpr uint64_t evenBits = 0x5555555555555555;
  backslashes &= ~carry;  // an escaped backslash escapes nothing
  const uint64_t followsBackslash = (backslashes << 1) | carry;
  // Adding the starts of the runs that begin on odd bits to the runs makes
  // each carry out past its end; what the sum leaves marks the runs that
  // begin on even bits.
  const uint64_t oddStarts = backslashes & ~evenBits & ~followsBackslash;
  uint64_t evenRuns;
  carry = __builtin_add_overflow(oddStarts, backslashes, &evenRuns) ? 1 : 0;
  return (evenBits ^ (evenRuns << 1)) & followsBackslash;
}

// The bits of the first `n` bytes of a block.
inline uint64_t firstBytes(size_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

// The bits from byte `n` on (n < 64).
inline uint64_t fromByte(size_t n) { return ~uint64_t{0} << n; }

}  // namespace wendlow::server
