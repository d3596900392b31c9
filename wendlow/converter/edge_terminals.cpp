#include "wendlow/converter/object_conversion.h"

namespace wendlow {

void setWaypoints(GliffyObject&, const MxCell*, const MxCell*) {}
void addConstraint(GliffyObject&, const MxCell&, bool, bool) {}

}  // namespace wendlow
