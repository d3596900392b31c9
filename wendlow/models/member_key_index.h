#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wendlow {

// The keys of one record's members, arranged for matching the plain key of
// a document (one without escapes) in a few instructions: by its length,
// then its bytes compared with a copy of each key of that length. Keys are
// ASCII and at most kLongestKey bytes; a table of more than 32 members or a
// longer key does not compile.
template <size_t N>
class MemberKeyIndex {
 public:
  static constexpr size_t kLongestKey = 32;
  static_assert(N <= 32, "a member mask holds 32 members");

  constexpr explicit MemberKeyIndex(const std::array<std::string_view, N>& keys) {
    for (size_t i = 0; i < N; ++i) {
      const std::string_view key = keys[i];
      if (key.empty() || key.size() > kLongestKey) throw "member key of an unsupported length";
      for (char ch : key)
        if (static_cast<unsigned char>(ch) >= 0x80) throw "member keys are ASCII";
      byLength_[key.size()] |= uint32_t{1} << i;
      for (size_t k = 0; k < key.size(); ++k) {
        bytes_[i][k] = key[k];
        folded_[i][k] = key[k] >= 'A' && key[k] <= 'Z' ? static_cast<char>(key[k] + 32) : key[k];
      }
    }
  }

  // The members whose keys are `size` bytes long, one bit each in table order.
  uint32_t ofLength(size_t size) const { return size <= kLongestKey ? byLength_[size] : 0; }

  // Whether member `i`'s key is the `size` bytes at `key`, of which the first
  // kLongestKey may all be read (`size` is that member's key length).
  bool isKey(size_t i, const char* key, size_t size) const {
#if defined(__SSE2__)
    return allOf(equalBytes(key, bytes_[i].data(), 0, false) |
                     (size > 16 ? equalBytes(key, bytes_[i].data(), 16, false) << 16 : 0),
                 size);
#else
    return std::memcmp(key, bytes_[i].data(), size) == 0;
#endif
  }

  // The same without regard to the case of ASCII letters, for a key of
  // ASCII bytes only.
  bool isKeyFolded(size_t i, const char* key, size_t size) const {
#if defined(__SSE2__)
    return allOf(equalBytes(key, folded_[i].data(), 0, true) |
                     (size > 16 ? equalBytes(key, folded_[i].data(), 16, true) << 16 : 0),
                 size);
#else
    for (size_t k = 0; k < size; ++k) {
      const char c = key[k] >= 'A' && key[k] <= 'Z' ? static_cast<char>(key[k] + 32) : key[k];
      if (c != folded_[i][k]) return false;
    }
    return true;
#endif
  }

  // Whether the `size` bytes at `key` (at most kLongestKey, all readable)
  // are ASCII.
  static bool isAscii(const char* key, size_t size) {
#if defined(__SSE2__)
    const auto high = [&](size_t at) {
      return static_cast<uint32_t>(
          _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(key + at))));
    };
    const uint32_t bits = high(0) | (size > 16 ? high(16) << 16 : 0);
    return (bits & wantedBits(size)) == 0;
#else
    for (size_t k = 0; k < size; ++k)
      if (static_cast<unsigned char>(key[k]) >= 0x80) return false;
    return true;
#endif
  }

 private:
  static uint32_t wantedBits(size_t size) {
    return size >= 32 ? ~uint32_t{0} : (uint32_t{1} << size) - 1;
  }
  static bool allOf(uint32_t equal, size_t size) {
    const uint32_t wanted = wantedBits(size);
    return (equal & wanted) == wanted;
  }
#if defined(__SSE2__)
  // One bit per byte of key[at, at + 16) equal to own[at, ...]; with `fold`,
  // the key's ASCII capitals are compared as small letters.
  static uint32_t equalBytes(const char* key, const char* own, size_t at, bool fold) {
    __m128i seen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + at));
    if (fold) {
      // 'A'..'Z' moved to the bottom of the signed range, where one compare finds them.
      const __m128i shifted = _mm_add_epi8(seen, _mm_set1_epi8(static_cast<char>(128 - 'A')));
      const __m128i capital = _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + 26)));
      seen = _mm_or_si128(seen, _mm_and_si128(capital, _mm_set1_epi8(0x20)));
    }
    const __m128i mine = _mm_loadu_si128(reinterpret_cast<const __m128i*>(own + at));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(seen, mine)));
  }
#endif

  std::array<uint32_t, kLongestKey + 1> byLength_{};
  // Each key, zero-filled to kLongestKey bytes, so whole blocks compare,
  // and the same with small letters for capitals.
  std::array<std::array<char, kLongestKey>, N> bytes_{};
  std::array<std::array<char, kLongestKey>, N> folded_{};
};

}  // namespace wendlow
