#include "wendlow/models/gliffy_shapes.h"

namespace wendlow {

int64_t GliffyAbstractShape::StrokeWidthValue() const { return 0; }
bool GliffyShape::NoFill() const { return false; }
std::string GliffyImage::CleanURL() const { return URL; }

}  // namespace wendlow
