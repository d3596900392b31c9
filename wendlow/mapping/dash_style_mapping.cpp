/*
 * Walks the pattern from comma to comma, scales the pieces that parse as numbers, copies the
 * others, and joins them with spaces.
 */
#include "wendlow/mapping/dash_style_mapping.h"

#include "wendlow/base/number_text.h"
#include "wendlow/mapping/trim_space.h"

namespace wendlow {

std::string DashStyleMapping(std::string_view value, int64_t width) {
  if (value.empty()) return {};
  std::string out;
  out.reserve(value.size() * 2 + 40);
  out += "dashed=1;fixDash=1;dashPattern=";
  const double scale = static_cast<double>(width);
  size_t start = 0;
  while (true) {
    const size_t comma = value.find(',', start);
    const std::string_view piece = value.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // `start` is 0 only for the first piece, since later it points past a comma: "4,2" at width 3
    // becomes 12, a space, then 6.
    if (start != 0) out += ' ';
    // A piece that is no number is kept as written, spaces included.
    if (std::optional<double> number = parseFloatText(TrimSpace(piece))) {
      appendFloatToString(out, *number * scale);
    } else {
      out += piece;
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  out += ';';
  return out;
}

}  // namespace wendlow
