#include "wendlow/converter/object_conversion.h"

namespace wendlow {

void applyUMLSequenceFragmentRule(ObjectConversion&) {}

}  // namespace wendlow
