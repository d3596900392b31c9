#include "wendlow/converter/object_conversion.h"

namespace wendlow {

void applySwimlaneRule(ObjectConversion&) {}

}  // namespace wendlow
