#pragma once

#include <string_view>

namespace wendlow {

// What a text that does not begin like JSON appears to be, for the end of an
// error message: "this looks like a PNG image, not a Gliffy diagram". Empty
// when nothing is recognised.
std::string_view describeNonJson(std::string_view text);

}  // namespace wendlow
