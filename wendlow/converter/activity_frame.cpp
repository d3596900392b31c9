#include "wendlow/converter/object_conversion.h"

namespace wendlow {

void applyActivityFrameRule(ObjectConversion&, GliffyText&) {}
void fixFrameTextBorder(GliffyObject&, std::string&) {}

}  // namespace wendlow
