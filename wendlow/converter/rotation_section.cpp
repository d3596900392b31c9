#include "wendlow/converter/object_conversion.h"

namespace wendlow {

void applyRotationSection(ObjectConversion&) {}
void rotateGroupedObject(const GliffyObject&, GliffyObject&) {}

}  // namespace wendlow
