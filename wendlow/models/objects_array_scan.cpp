#include "wendlow/models/objects_array_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>
#include <optional>

namespace wendlow {

namespace {

constexpr size_t kBlock = 64;

// One bit per byte of a block of 64 bytes.
struct ByteMasks {
  uint64_t quote = 0;
  uint64_t backslash = 0;
  uint64_t square = 0;  // '['
  uint64_t curly = 0;   // '{'
  uint64_t close = 0;   // ']' and '}'
};

#if defined(__SSE2__)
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
    const __m128i fold = _mm_set1_epi8(0x20);
    auto m = [&](__m128i x) { return _mm_cmpeq_epi8(_mm_or_si128(x, fold), s); };
    return bitsOf(m(v[0]), m(v[1]), m(v[2]), m(v[3]));
  };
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
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class Scan {
 public:
  Scan(std::string_view json, size_t pieceBytes) : json_(json), pieceBytes_(pieceBytes) {}

  std::vector<ObjectsArray> run() {
    size_t at = 0;
    for (; at + kBlock <= json_.size(); at += kBlock) block(json_.data() + at, at);
    if (at < json_.size()) {
      // The last bytes, padded with spaces, which change nothing.
      char tail[kBlock];
      std::memset(tail, ' ', kBlock);
      std::memcpy(tail, json_.data() + at, json_.size() - at);
      block(tail, at);
    }
    return std::move(found_);
  }

 private:
  void block(const char* p, size_t at) {
    const ByteMasks m = masksOf(p);
    const uint64_t escaped = escapedOf(m.backslash);
    const uint64_t inString = prefixXor(m.quote & ~escaped) ^ inStringBefore_;
    inStringBefore_ = static_cast<uint64_t>(static_cast<int64_t>(inString) >> 63);
    const uint64_t square = m.square & ~inString;
    const uint64_t open = square | (m.curly & ~inString);
    const uint64_t close = m.close & ~inString;
    // Brackets are followed one by one only inside an array found, or
    // where an array may open outside one.
    if (!current_ && square == 0) {
      depth_ += __builtin_popcountll(open) - __builtin_popcountll(close);
      return;
    }
    for (uint64_t events = open | close; events != 0; events &= events - 1) {
      const int i = __builtin_ctzll(events);
      if ((open >> i) & 1) {
        opened(at + static_cast<size_t>(i), (square >> i) & 1);
      } else {
        closed(at + static_cast<size_t>(i));
      }
    }
  }

  // The bytes that follow an odd run of backslashes, the run carried over
  // from the block before.
  uint64_t escapedOf(uint64_t backslash) {
    uint64_t escaped = 0;
    if (escapeNext_) {
      escaped = 1;
      backslash &= ~uint64_t{1};
    }
    escapeNext_ = false;
    while (backslash != 0) {
      const int i = __builtin_ctzll(backslash);
      if (i == 63) {
        escapeNext_ = true;
        break;
      }
      escaped |= uint64_t{1} << (i + 1);
      backslash &= ~(uint64_t{3} << i);
    }
    return escaped;
  }

  void opened(size_t at, bool square) {
    ++depth_;
    if (current_ || !square || !underObjectsKey(at)) return;
    current_.emplace();
    current_->open = at;
    arrayDepth_ = depth_;
    lastCut_ = at;
  }

  void closed(size_t at) {
    --depth_;
    if (!current_) return;
    if (depth_ == arrayDepth_) {
      // An element that is an object or an array ends here.
      cutAfter(at + 1);
    } else if (depth_ < arrayDepth_) {
      current_->close = at;
      found_.push_back(std::move(*current_));
      current_.reset();
    }
  }

  // A cut at the comma after an element, once the piece is long enough.
  void cutAfter(size_t at) {
    while (at < json_.size() && isSpace(json_[at])) ++at;
    if (at >= json_.size() || json_[at] != ',' || at - lastCut_ < pieceBytes_) return;
    current_->cuts.push_back(at);
    lastCut_ = at;
  }

  // Whether `"objects":` in any letter case, written plainly, comes
  // before the '[' at `at`.
  bool underObjectsKey(size_t at) const {
    size_t k = at;
    auto skipSpace = [&] {
      while (k > 0 && isSpace(json_[k - 1])) --k;
    };
    skipSpace();
    if (k == 0 || json_[k - 1] != ':') return false;
    --k;
    skipSpace();
    constexpr std::string_view kKey = "\"objects\"";
    if (k < kKey.size()) return false;
    const std::string_view key = json_.substr(k - kKey.size(), kKey.size());
    for (size_t i = 0; i < kKey.size(); ++i)
      if ((key[i] | 0x20) != (kKey[i] | 0x20)) return false;
    return true;
  }

  std::string_view json_;
  size_t pieceBytes_;
  uint64_t inStringBefore_ = 0;
  bool escapeNext_ = false;
  int64_t depth_ = 0;
  int64_t arrayDepth_ = 0;
  size_t lastCut_ = 0;
  std::optional<ObjectsArray> current_;
  std::vector<ObjectsArray> found_;
};

}  // namespace

std::vector<ObjectsArray> FindObjectsArrays(std::string_view json, size_t pieceBytes) {
  return Scan(json, pieceBytes).run();
}

}  // namespace wendlow
