#include <cmath>
#include <numbers>
#include <optional>

#include "wendlow/base/number_text.h"
#include "wendlow/base/stable_sort.h"
#include "wendlow/models/gliffy_object.h"
#include "wendlow/models/shape_sets.h"

namespace wendlow {

namespace {

// Most objects have no correction: that is found once per object, and only
// an object that has one looks it up again.
const std::vector<double>* coordFixOf(const ObjectUID& uid) {
  const bool corrected = uid.is(UIDKind::CoordFix, [](std::string_view text) {
    return lookupShapeCoordFix(text) != nullptr;
  });
  return corrected ? lookupShapeCoordFix(uid) : nullptr;
}

constexpr std::string_view kBackgroundRectangle =
    "com.gliffy.shape.basic.basic_v1.default.rectangle";

// Numbers of magnitude below 1 are fractions of the size, others are units.
double relativeShift(double value, double size) {
  return std::fabs(value) < 1 ? value * size : value;
}

double entryAt(const std::vector<double>& entry, size_t i) {
  return i < entry.size() ? entry[i] : 0;
}

struct Point {
  double x;
  double y;
};

// Turns a point about the origin exactly as cell geometries are turned, so
// both sides of the conversion round alike.
Point rotateAboutOrigin(Point p, double c, double s) {
  constexpr double cx = 0, cy = 0;
  const double dx = p.x - cx, dy = p.y - cy;
  return {c * dx - s * dy + cx, s * dx + c * dy + cy};
}

}  // namespace

void GliffyObject::postDeserialize() {
  if (!isGroup() || !hasChildren()) return;
  normalizeChildrenCoordinates();
  adjustZOrder();
}

void GliffyObject::normalizeChildrenCoordinates() {
  if (Children.empty()) return;

  // Grow the group leftwards over children that stick out on the left.
  stableSort(Children, [](const auto& a, const auto& b) { return a->X < b->X; });
  if (const double xMin = Children.front()->X; xMin < 0) {
    Width += -xMin;
    X += xMin;
    for (auto& child : Children) child->X += -xMin;
  }

  // Then upwards; the children keep this order (by Y) afterwards.
  stableSort(Children, [](const auto& a, const auto& b) { return a->Y < b->Y; });
  if (const double yMin = Children.front()->Y; yMin < 0) {
    Height += -yMin;
    Y += yMin;
    for (auto& child : Children) child->Y += -yMin;
  }
}

void GliffyObject::adjustZOrder() {
  // A rectangle filling the whole group is its background: the group stacks
  // where that rectangle does.
  std::optional<int64_t> largest;
  for (const auto& child : Children) {
    if (child->UID != kBackgroundRectangle || child->X != 0 || child->Y != 0 ||
        child->Width != Width || child->Height != Height)
      continue;
    const std::optional<int64_t> order = parseIntText(child->Order.text);
    if (order && (!largest || *order > *largest)) largest = order;
  }
  if (largest) Order.text.assign(intToString(*largest));
}

Bounds GliffyObject::getAdjustShifts(const std::vector<double>& entry, double x, double y, double w,
                                     double h) const {
  Bounds shifts;
  shifts.X = relativeShift(entryAt(entry, 0), w);
  shifts.Y = relativeShift(entryAt(entry, 1), h);
  shifts.Width = relativeShift(entryAt(entry, 2), w);
  shifts.Height = relativeShift(entryAt(entry, 3), h);

  // Add the rotated shift to the unrotated one; a negative rotation counts as none.
  if (Rotation > 0) {
    const double rads = std::numbers::pi * Rotation / 180;
    const double c = std::cos(rads), s = std::sin(rads);
    const Point from = rotateAboutOrigin({x, y}, c, s);
    const Point to = rotateAboutOrigin({x + shifts.X, y + shifts.Y}, c, s);
    shifts.X += to.x - from.x;
    shifts.Y += to.y - from.y;
  }
  return shifts;
}

void GliffyObject::adjustGeo(Bounds& geo) const {
  const std::vector<double>* entry = coordFixOf(UID);
  if (!entry && graphic && graphic->Shape()) entry = lookupShapeCoordFix(graphic->Shape()->TID);
  if (!entry) return;
  const Bounds shifts = getAdjustShifts(*entry, geo.X, geo.Y, geo.Width, geo.Height);
  geo.X += shifts.X;
  geo.Y += shifts.Y;
  geo.Width += shifts.Width;
  geo.Height += shifts.Height;
}

void GliffyObject::adjustTextPos(GliffyObject& textObj) const {
  // Only by uid, and an entry with extra numbers keeps the label where it is.
  const std::vector<double>* entry = coordFixOf(UID);
  if (!entry || entry->size() != 4) return;
  const Bounds shifts = getAdjustShifts(*entry, X, Y, Width, Height);
  textObj.X -= shifts.X;
  textObj.Y -= shifts.Y;
}

}  // namespace wendlow
