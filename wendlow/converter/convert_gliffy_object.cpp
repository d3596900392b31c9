#include "wendlow/converter/object_conversion.h"

namespace wendlow {

std::shared_ptr<MxCell> convertGliffyObject(GliffyDiagramConverter&, GliffyObject&, GliffyObject*) {
  return std::make_shared<MxCell>();
}

}  // namespace wendlow
