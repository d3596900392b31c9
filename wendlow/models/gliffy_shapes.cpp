#include "wendlow/models/gliffy_shapes.h"

#include <cmath>
#include <limits>

#include "wendlow/models/text_search.h"

namespace wendlow {

int64_t GliffyAbstractShape::StrokeWidthValue() const {
  const double rounded = std::round(StrokeWidth);  // halves away from zero
  // 2^63 is the first value beyond int64; NaN has no integer and counts as 0.
  constexpr double kLimit = 9223372036854775808.0;
  if (std::isnan(rounded)) return 0;
  if (rounded >= kLimit) return std::numeric_limits<int64_t>::max();
  if (rounded < -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rounded);
}

bool GliffyShape::NoFill() const { return containsText(TID, "no_fill"); }

std::string GliffyImage::CleanURL() const {
  constexpr std::string_view kMarker = ";base64";
  std::string out;
  out.reserve(URL.size());
  size_t from = 0;
  for (size_t at; (at = URL.find(kMarker, from)) != std::string::npos; from = at + kMarker.size())
    out.append(URL, from, at - from);
  out.append(URL, from);
  return out;
}

}  // namespace wendlow
