#include "wendlow/mxgraph/mx_geometry.h"

namespace wendlow {

void rotateGeometry(MxGeometry*, double, double, double) {}
void setRelative(MxGeometry*) {}

}  // namespace wendlow
