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

}  // namespace

// One pass over the style; a piece is compared with the key only when it
// can match: two ASCII keys of different lengths never fold to each other.
std::string getStyleValue(const MxCell* cell, std::string_view key, std::string_view defaultValue) {
  if (cell == nullptr || cell->Style.empty()) return std::string(defaultValue);
  const std::string_view style = cell->Style;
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
