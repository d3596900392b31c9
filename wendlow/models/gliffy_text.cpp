#include "wendlow/models/gliffy_text.h"

namespace wendlow {

void GliffyText::postDeserialize() {}
std::string GliffyText::GetStyle(double, double) { return {}; }

}  // namespace wendlow
