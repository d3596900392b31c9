#include "wendlow/mapping/dash_style_mapping.h"

namespace wendlow {

std::string DashStyleMapping(std::string_view, int64_t) { return {}; }

}  // namespace wendlow
