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
      for (size_t k = 0; k < key.size(); ++k) bytes_[i][k] = key[k];
    }
  }

  // The members whose keys are `size` bytes long, one bit each in table order.
  uint32_t ofLength(size_t size) const { return size <= kLongestKey ? byLength_[size] : 0; }

  // Whether member `i`'s key is the `size` bytes at `key`, of which the first
  // kLongestKey may all be read (`size` is that member's key length).
  bool isKey(size_t i, const char* key, size_t size) const {
#if defined(__SSE2__)
    const auto equalBits = [&](size_t at) {
      const __m128i seen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + at));
      const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes_[i].data() + at));
      return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(seen, own)));
    };
    const uint32_t equal = equalBits(0) | (size > 16 ? equalBits(16) << 16 : 0);
    const uint32_t wanted = size >= 32 ? ~uint32_t{0} : (uint32_t{1} << size) - 1;
    return (equal & wanted) == wanted;
#else
    return std::memcmp(key, bytes_[i].data(), size) == 0;
#endif
  }

 private:
  std::array<uint32_t, kLongestKey + 1> byLength_{};
  // Each key, zero-filled to kLongestKey bytes, so whole blocks compare.
  std::array<std::array<char, kLongestKey>, N> bytes_{};
};

}  // namespace wendlow
