#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wendlow {

// One arrow head in draw.io terms.
struct ArrowStyle {
  std::string_view Name;
  bool Fill = false;
  int64_t Size = 0;
  int64_t Spacing = 0;

  // The style text for the line's start (true) or end (false).
  std::string ToString(bool start) const;
  // The same, appended to `out`.
  void AppendTo(std::string& out, bool start) const;
};

// The entry for a Gliffy arrow number; entry 0 ("none") for an absent number
// or one the table lacks.
const ArrowStyle& arrowMapping(std::optional<int64_t> number);

// The style text for a line's interpolation word; empty for "linear" and for
// words the table lacks.
std::string_view lineMapping(std::string_view interpolation);

}  // namespace wendlow
