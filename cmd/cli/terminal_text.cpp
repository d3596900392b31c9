/*
 * One pass over the bytes puts "?" in place of control characters and copies every other byte
 * unchanged.
 */
#include "cmd/cli/terminal_text.h"

namespace wendlow::cli {

std::string TerminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // C2 also leads printable characters: C2 9B becomes one "?", C2 A9 stays.
    const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c1) {
      out += '?';
      ++i;
    } else if ((c < 0x20 && c != '\n') || c == 0x7F) {
      out += '?';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace wendlow::cli
