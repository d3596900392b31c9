#include "wendlow/converter/object_conversion.h"

namespace wendlow {

bool applyMindmapParentRule(ObjectConversion&) { return true; }

}  // namespace wendlow
