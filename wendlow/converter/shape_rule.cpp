#include "wendlow/converter/object_conversion.h"

namespace wendlow {

void applyShapeRule(ObjectConversion&) {}
void applyImageRule(ObjectConversion&) {}
void applySvgRule(ObjectConversion&) {}
void applyFallbackRule(ObjectConversion&) {}

}  // namespace wendlow
