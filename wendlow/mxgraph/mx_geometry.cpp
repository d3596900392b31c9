#include "wendlow/mxgraph/mx_geometry.h"

#include <cmath>
#include <numbers>

namespace wendlow {

// Each product and sum is rounded on its own (the build forbids contraction),
// so the results are the same on every machine.
void rotateGeometry(MxGeometry* geo, double rotation, double cx, double cy) {
  if (geo == nullptr || rotation == 0) return;
  const double rads = std::numbers::pi * rotation / 180;
  const double c = std::cos(rads);
  const double s = std::sin(rads);
  const double dx = geo->X - cx;
  const double dy = geo->Y - cy;
  geo->X = c * dx - s * dy + cx;
  geo->Y = s * dx + c * dy + cy;
}

void setRelative(MxGeometry* geo) {
  if (geo != nullptr) geo->Relative = 1;
}

}  // namespace wendlow
