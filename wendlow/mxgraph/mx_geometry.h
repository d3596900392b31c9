#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wendlow {

struct MxPoint {
  double X = 0;
  double Y = 0;
  std::string As;
};

struct MxPointArray {
  std::string As;  // "points" when empty
  std::vector<std::optional<MxPoint>> Points;
};

struct MxGeometry {
  double X = 0;
  double Y = 0;
  double Width = 0;
  double Height = 0;
  int64_t Relative = 0;
  std::string As;  // "geometry" when empty
  std::optional<MxPointArray> Points;
  std::optional<MxPoint> SourcePoint;
  std::optional<MxPoint> TargetPoint;
};

// Turns the geometry's position by `rotation` degrees about (cx, cy); with y
// pointing down a positive angle turns clockwise. Null or 0: no change.
void rotateGeometry(MxGeometry* geo, double rotation, double cx, double cy);

// Marks the geometry relative; null: no effect.
void setRelative(MxGeometry* geo);

}  // namespace wendlow
