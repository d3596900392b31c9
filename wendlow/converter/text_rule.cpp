#include "wendlow/converter/object_conversion.h"

namespace wendlow {

void applyTextRule(ObjectConversion&) {}

}  // namespace wendlow
