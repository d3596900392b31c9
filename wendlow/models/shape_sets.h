#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace wendlow {

// A fixed set of Gliffy identifiers; membership is exact, byte for byte.
class IdentifierSet {
 public:
  IdentifierSet(std::initializer_list<std::string_view> entries) : entries_(entries) {}
  bool contains(std::string_view id) const { return entries_.count(id) != 0; }
  size_t size() const { return entries_.size(); }

 private:
  std::unordered_set<std::string_view> entries_;
};

// Built once at start-up and only read afterwards.
extern const IdentifierSet graphicalessShapes;
extern const IdentifierSet groupShapes;
extern const IdentifierSet mindmapShapes;
extern const IdentifierSet fillColorIsStroke;
extern const IdentifierSet deeplyNestedLinks;
extern const IdentifierSet forceConstraintsShapes;

// Geometry corrections by identifier: x, y, width and height shifts first.
extern const std::unordered_map<std::string_view, std::vector<double>> shapeCoordFix;

// The entry for an identifier, or null.
const std::vector<double>* lookupShapeCoordFix(std::string_view id);

}  // namespace wendlow
