/*
 * Decodes %XX escapes by appending to the caller's string, which keeps what it held before; after
 * a false return it also keeps whatever was decoded ahead of the bad escape.
 */
#pragma once

#include <string>
#include <string_view>

namespace wendlow::server {

// Appends `in` with every %XX escape decoded; false on a malformed escape.
inline bool appendPercentDecoded(std::string_view in, std::string& out) {
  auto hexValue = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out.reserve(out.size() + in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // Both digits must be present: for "%4", i + 2 equals the size of 2.
    if (i + 2 >= in.size()) return false;
    int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

}  // namespace wendlow::server
