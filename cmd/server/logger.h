#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace wendlow::server {

// Writes one whole line per event: local "YYYY/MM/DD HH:MM:SS " prefix, the
// message, a line feed. Lines never interleave and keep their order.
//
// Lines for standard error are gathered and written by a thread of the
// logger's own, a millisecond's worth in one write, so that a busy server
// makes no system call per line and its threads never wait on each other's
// writes. A sink, when set, is called at once, one line at a time.
class Logger {
 public:
  using Sink = std::function<void(std::string_view line)>;

  Logger() = default;
  ~Logger();  // writes what is still pending
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Standard error unless a sink is set.
  void setSink(Sink sink);
  void resetSink();
  void log(std::string_view message);
  // Returns once every line logged so far is written.
  void flush();

 private:
  void writeLines();
  void flushLocked(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable linesWaiting_;
  std::condition_variable written_;
  Sink sink_;
  std::string pending_;   // whole lines not yet handed to the writer
  bool writing_ = false;  // the writer holds lines it has not written yet
  bool stopping_ = false;
  std::thread writer_;
};

Logger& logger();
inline void logLine(std::string_view message) { logger().log(message); }

// A text in double quotes with backslash escapes (an empty text gives "").
std::string quote(std::string_view text);

}  // namespace wendlow::server
