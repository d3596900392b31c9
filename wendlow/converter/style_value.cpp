#include <optional>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "wendlow/base/case_fold.h"
#include "wendlow/converter/object_conversion.h"

namespace wendlow {

namespace {

bool isASCII(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Whether only ASCII names can fold to `key`: an ASCII key without k or s,
// the two letters that a non-ASCII letter (KELVIN SIGN, LONG S) folds to.
bool foldsOnlyFromASCII(std::string_view key) {
  if (!isASCII(key)) return false;
  for (char c : key) {
    const char lower = lowerASCII(c);
    if (lower == 'k' || lower == 's') return false;
  }
  return true;
}

bool equalASCIIFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
  }
  return true;
}

// The value of the first piece named `key`, for a key that only ASCII names
// fold to (foldsOnlyFromASCII). Such a name is the key's length in bytes and
// right before an "=" that is the first of its piece: the piece begins just
// before the name, and the name holds no "=" itself. So only the places of
// "=" are looked at.
std::optional<std::string_view> findASCIIKey(std::string_view style, std::string_view key) {
  const size_t m = key.size();
  auto valueAt = [&](size_t eq) -> std::optional<std::string_view> {
    if (eq < m) return std::nullopt;
    const size_t start = eq - m;
    if (start != 0 && style[start - 1] != ';') return std::nullopt;
    if (!equalASCIIFold(style.substr(start, m), key)) return std::nullopt;
    const size_t end = style.find(';', eq + 1);
    return style.substr(eq + 1, end == std::string_view::npos ? end : end - eq - 1);
  };
  size_t i = 0;
#ifdef __SSE2__
  const __m128i equals = _mm_set1_epi8('=');
  for (; i + 16 <= style.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(style.data() + i));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, equals)));
    for (; mask != 0; mask &= mask - 1) {
      if (auto value = valueAt(i + static_cast<unsigned>(__builtin_ctz(mask)))) return value;
    }
  }
#endif
  for (; i < style.size(); ++i) {
    if (style[i] != '=') continue;
    if (auto value = valueAt(i)) return value;
  }
  return std::nullopt;
}

}  // namespace

// One pass over the style; a piece is compared with the key only when it
// can match: two ASCII keys of different lengths never fold to each other.
std::string getStyleValue(const MxCell* cell, std::string_view key, std::string_view defaultValue) {
  if (cell == nullptr || cell->Style.empty()) return std::string(defaultValue);
  const std::string_view style = cell->Style;
  if (foldsOnlyFromASCII(key)) return std::string(findASCIIKey(style, key).value_or(defaultValue));
  const bool asciiKey = isASCII(key);
  const size_t n = style.size();
  size_t i = 0;
  while (i < n) {
    const size_t start = i;
    size_t eq = std::string_view::npos;
    bool asciiPieceKey = true;
    for (; i < n && style[i] != ';'; ++i) {
      if (eq != std::string_view::npos) continue;
      if (style[i] == '=') {
        eq = i;
      } else if (static_cast<unsigned char>(style[i]) >= 0x80) {
        asciiPieceKey = false;
      }
    }
    const size_t end = i++;  // past the ";"
    // Bare words such as "group" hold no "=" and never match.
    if (eq == std::string_view::npos) continue;
    const std::string_view pieceKey = style.substr(start, eq - start);
    if (asciiKey && asciiPieceKey && pieceKey.size() != key.size()) continue;
    if (equalFold(pieceKey, key)) return std::string(style.substr(eq + 1, end - eq - 1));
  }
  return std::string(defaultValue);
}

}  // namespace wendlow
