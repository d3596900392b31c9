#include "wendlow/models/gliffy_object.h"

namespace wendlow {

std::string GliffyObject::TextHTML() const { return {}; }

}  // namespace wendlow
