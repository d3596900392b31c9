#include "wendlow/models/gliffy_object.h"
#include "wendlow/mxgraph/mx_geometry.h"

namespace wendlow {

void GliffyObject::postDeserialize() {}
void GliffyObject::normalizeChildrenCoordinates() {}
void GliffyObject::adjustZOrder() {}
void GliffyObject::adjustGeo(MxGeometry&) const {}
void GliffyObject::adjustTextPos(GliffyObject&) const {}
MxGeometry GliffyObject::getAdjustShifts(const std::vector<double>&, double, double, double, double) const { return {}; }

}  // namespace wendlow
