#include "wendlow/converter/object_conversion.h"

namespace wendlow {

void applyLineRule(ObjectConversion&) {}

}  // namespace wendlow
