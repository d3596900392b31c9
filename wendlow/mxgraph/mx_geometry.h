#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <vector>

namespace wendlow {

// The `as` names are fixed words of the file format, so they are held as
// views of texts that live as long as the program.
struct MxPoint {
  double X = 0;
  double Y = 0;
  std::string_view As;
};

struct MxPointArray {
  std::string_view As;  // "points" when empty
  // Kept where the cell keeps its texts, when it is made for a cell.
  std::pmr::vector<std::optional<MxPoint>> Points;
};

struct MxGeometry {
  double X = 0;
  double Y = 0;
  double Width = 0;
  double Height = 0;
  int64_t Relative = 0;
  std::string_view As;  // "geometry" when empty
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
