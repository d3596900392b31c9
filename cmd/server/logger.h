#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace wendlow::server {

// Writes one whole line per event: local "YYYY/MM/DD HH:MM:SS " prefix, the
// message, a line feed. Lines never interleave.
class Logger {
 public:
  using Sink = std::function<void(std::string_view line)>;

  // Standard error unless a sink is set.
  void setSink(Sink sink);
  void resetSink();
  void log(std::string_view message);

 private:
  Sink sink_;
};

Logger& logger();
inline void logLine(std::string_view message) { logger().log(message); }

// A text in double quotes with backslash escapes (an empty text gives "").
std::string quote(std::string_view text);

}  // namespace wendlow::server
