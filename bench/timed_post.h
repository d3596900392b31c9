#pragma once

#include <string>
#include <string_view>

namespace wendlow::bench {

// One POST over a fresh connection, timed from connecting to the reply's
// last byte. The body is sent from memory and the reply read into one
// buffer, so that the figure is the server's and the kernel's, not a
// client's copying.
struct TimedPost {
  double seconds = 0;
  int status = 0;
  std::string body;   // the reply's body
  std::string error;  // why there is no reply, else empty
};

TimedPost PostOnce(const std::string& host, int port, std::string_view path,
                   std::string_view contentType, std::string_view body);

}  // namespace wendlow::bench
