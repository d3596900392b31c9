#pragma once

#include <string>
#include <string_view>

namespace wendlow::cli {

// The text with every control character but the line feed shown as "?", so
// that a file name cannot move the cursor, recolour or retitle the terminal
// it is printed to. C1 controls (U+0080..U+009F, encoded C2 80..C2 9F) count.
std::string TerminalSafe(std::string_view text);

}  // namespace wendlow::cli
