#include <cmath>
#include <numbers>
#include <vector>

#include "wendlow/base/number_text.h"
#include "wendlow/converter/object_conversion.h"

namespace wendlow {

namespace {

struct Point {
  double x;
  double y;
};

// The control path in absolute coordinates, turned about the line's centre.
std::vector<Point> controlPoints(const GliffyObject& obj, const GliffyLine& line) {
  std::vector<Point> points;
  points.reserve(line.ControlPath.size());
  const double cx = obj.X + obj.Width * 0.5;
  const double cy = obj.Y + obj.Height * 0.5;
  double c = 1;
  double s = 0;
  if (obj.Rotation != 0) {
    const double a = std::numbers::pi * obj.Rotation / 180;
    c = std::cos(a);
    s = std::sin(a);
  }
  for (const RecordList<double>& entry : line.ControlPath) {
    // An entry without both coordinates names no point.
    if (entry.size() < 2) continue;
    double x = obj.X + entry[0];
    double y = entry[1] + obj.Y;
    if (obj.Rotation != 0) {
      // Each product is added in one rounding; the output keeps every bit.
      const double dx = x - cx;
      const double dy = y - cy;
      x = std::fma(-s, dy, std::fma(c, dx, cx));
      y = std::fma(c, dy, std::fma(s, dx, cy));
    }
    points.push_back({x, y});
  }
  return points;
}

bool isOrthogonal(const std::vector<Point>& points) {
  for (size_t i = 1; i < points.size(); ++i) {
    if (points[i].x != points[i - 1].x && points[i].y != points[i - 1].y) return false;
  }
  return true;
}

double directionRotation(const MxCell& terminal) {
  std::string direction = getStyleValue(&terminal, "direction", "east");
  for (char& ch : direction) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  if (direction == "west") return 180;
  if (direction == "north") return 90;
  if (direction == "south") return 270;
  return 0;
}

}  // namespace

void setWaypoints(GliffyObject& obj, const MxCell* start, const MxCell* end) {
  if (!obj.graphic || !obj.graphic->Line() || !obj.MxObject) return;
  MxCell& cell = *obj.MxObject;
  if (!cell.Geometry) cell.Geometry.emplace();
  MxGeometry& geo = *cell.Geometry;
  geo.Relative = 1;

  std::vector<Point> points = controlPoints(obj, *obj.graphic->Line());
  if (points.size() < 2) return;

  const bool orthogonal = isOrthogonal(points);
  const Point first = points.front();
  const Point last = points.back();

  // A glued end keeps its control point as a waypoint; a free end moves it
  // out of the list.
  if (start) {
    addConstraint(obj, *start, true, orthogonal);
  } else {
    geo.SourcePoint = MxPoint{first.x, first.y, "sourcePoint"};
    points.erase(points.begin());
  }
  if (end) {
    addConstraint(obj, *end, false, orthogonal);
  } else {
    geo.TargetPoint = MxPoint{last.x, last.y, "targetPoint"};
    points.pop_back();
  }

  if (orthogonal) {
    cell.Style += "edgeStyle=orthogonalEdgeStyle;";
    // Repeated points would give zero-length segments.
    size_t kept = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      if (kept > 0 && points[i].x == points[kept - 1].x && points[i].y == points[kept - 1].y) {
        continue;
      }
      points[kept++] = points[i];
    }
    points.resize(kept);
  }

  if (points.empty()) return;
  MxPointArray array{{}, std::pmr::vector<std::optional<MxPoint>>(cell.Style.memory())};
  array.Points.reserve(points.size());
  for (const Point& p : points) array.Points.push_back(MxPoint{p.x, p.y, {}});
  geo.Points = std::move(array);
}

void addConstraint(GliffyObject& obj, const MxCell& terminal, bool source, bool orthogonal) {
  if (!obj.MxObject || !obj.constraints) return;
  const Constraint* constraint =
      source ? obj.constraints->StartConstraint.get() : obj.constraints->EndConstraint.get();
  if (!constraint) return;
  const ConstraintData* data =
      source ? constraint->StartPositionConstraint.get() : constraint->EndPositionConstraint.get();
  if (!data) return;

  // The glue point turns with the terminal's direction, about (0, 0).
  double px = data->PX;
  double py = data->PY;
  const double rotation = directionRotation(terminal);
  if (rotation != 0) {
    const double a = std::numbers::pi * rotation / 180;
    const double c = std::cos(a);
    const double s = std::sin(a);
    const double x = px * c - py * s;
    const double y = px * s + py * c;
    px = x;
    py = y;
  }

  // An orthogonal route finds its own way to the shape, except from the
  // centre or for lines that must keep their glue points.
  if (orthogonal && !(px == 0.5 && py == 0.5) && !obj.ForceConstraints()) {
    return;
  }

  std::string piece = source ? "exitX=" : "entryX=";
  appendFloatToString(piece, px);
  piece += source ? ";exitY=" : ";entryY=";
  appendFloatToString(piece, py);
  piece += source ? ";exitPerimeter=0;" : ";entryPerimeter=0;";
  obj.MxObject->Style += piece;
}

}  // namespace wendlow
