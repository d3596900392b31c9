#include "wendlow/converter/object_conversion.h"

namespace wendlow {

void applyLabelSection(ObjectConversion&) {}

}  // namespace wendlow
