#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wendlow {

// "dashed=1;fixDash=1;dashPattern=..." for a comma-separated Gliffy dash
// pattern, each number scaled by `width`; empty for an empty pattern.
std::string DashStyleMapping(std::string_view value, int64_t width);

}  // namespace wendlow
