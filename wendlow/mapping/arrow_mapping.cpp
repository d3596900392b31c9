#include "wendlow/mapping/arrow_mapping.h"

namespace wendlow {

std::string ArrowStyle::ToString(bool) const { return {}; }
const ArrowStyle& arrowMapping(std::optional<int64_t>) { static const ArrowStyle none{"none", false, 6, 0}; return none; }
std::string_view lineMapping(std::string_view) { return {}; }

}  // namespace wendlow
