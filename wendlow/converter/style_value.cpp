#include "wendlow/base/case_fold.h"
#include "wendlow/converter/object_conversion.h"

namespace wendlow {

std::string getStyleValue(const MxCell* cell, std::string_view key, std::string_view defaultValue) {
  if (cell == nullptr || cell->Style.empty()) return std::string(defaultValue);
  std::string_view rest = cell->Style;
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    const std::string_view piece = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    // Bare words such as "group" hold no "=" and never match.
    const size_t eq = piece.find('=');
    if (eq == std::string_view::npos) continue;
    if (equalFold(piece.substr(0, eq), key)) return std::string(piece.substr(eq + 1));
  }
  return std::string(defaultValue);
}

}  // namespace wendlow
