#include "wendlow/models/shape_sets.h"

namespace wendlow {

const IdentifierSet graphicalessShapes{};
const IdentifierSet groupShapes{};
const IdentifierSet mindmapShapes{};
const IdentifierSet fillColorIsStroke{};
const IdentifierSet deeplyNestedLinks{};
const IdentifierSet forceConstraintsShapes{};
const std::unordered_map<std::string_view, std::vector<double>> shapeCoordFix{};
const std::vector<double>* lookupShapeCoordFix(std::string_view) { return nullptr; }

}  // namespace wendlow
