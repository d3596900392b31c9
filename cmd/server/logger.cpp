#include "cmd/server/logger.h"

#include <unistd.h>

#include <pthread.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace wendlow::server {

namespace {

// How long the writer lets lines gather before it writes them.
constexpr auto gatherTime = std::chrono::milliseconds(1);
// Lines held at most; past this, logging waits for the writer, as a
// blocked standard error would hold up the server's threads anyway.
constexpr size_t pendingLimit = size_t{1} << 20;

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// "YYYY/MM/DD HH:MM:SS " in local time, formatted once per second and thread.
std::string_view timePrefix() {
  thread_local std::time_t formatted = -1;
  thread_local char text[32];
  thread_local size_t length = 0;
  std::time_t now = std::time(nullptr);
  if (now != formatted) {
    std::tm local{};
    localtime_r(&now, &local);
    int n =
        std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    length = n > 0 ? static_cast<size_t>(n) : 0;
    formatted = now;
  }
  return {text, length};
}

// Starts `body` on a thread that takes no signals: they stay with the
// threads that wait for them.
std::thread signalFreeThread(std::function<void()> body) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread thread;
  try {
    thread = std::thread(std::move(body));
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

}  // namespace

Logger& logger() {
  static Logger instance;
  return instance;
}

Logger::~Logger() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  linesWaiting_.notify_one();
  if (writer_.joinable()) writer_.join();
  // Without a writer (it could not be started) the lines are written here.
  if (!pending_.empty()) writeAll(STDERR_FILENO, pending_);
}

void Logger::setSink(Sink sink) {
  std::unique_lock lock(mutex_);
  flushLocked(lock);  // what was logged before goes where it was meant to
  sink_ = std::move(sink);
}

void Logger::resetSink() { setSink(nullptr); }

void Logger::flush() {
  std::unique_lock lock(mutex_);
  flushLocked(lock);
}

void Logger::flushLocked(std::unique_lock<std::mutex>& lock) {
  if (!writer_.joinable()) {
    if (!pending_.empty()) writeAll(STDERR_FILENO, pending_);
    pending_.clear();
    return;
  }
  linesWaiting_.notify_one();
  written_.wait(lock, [&] { return pending_.empty() && !writing_; });
}

void Logger::log(std::string_view message) {
  std::string_view prefix = timePrefix();
  const bool addLineFeed = message.empty() || message.back() != '\n';
  std::unique_lock lock(mutex_);
  if (sink_) {
    std::string line;
    line.reserve(prefix.size() + message.size() + 1);
    line += prefix;
    line += message;
    if (addLineFeed) line += '\n';
    sink_(line);
    return;
  }
  if (!writer_.joinable() && !stopping_) {
    try {
      writer_ = signalFreeThread([this] { writeLines(); });
    } catch (const std::exception&) {
      // No thread to spare: this line and the next are written at once.
    }
  }
  if (!writer_.joinable()) {
    std::string line;
    line += prefix;
    line += message;
    if (addLineFeed) line += '\n';
    writeAll(STDERR_FILENO, line);  // one write per line, under the lock
    return;
  }
  if (pending_.size() >= pendingLimit)
    written_.wait(lock, [&] { return pending_.size() < pendingLimit || stopping_; });
  const bool wake = pending_.empty();
  pending_ += prefix;
  pending_ += message;
  if (addLineFeed) pending_ += '\n';
  lock.unlock();
  if (wake) linesWaiting_.notify_one();
}

void Logger::writeLines() {
  std::string batch;
  std::unique_lock lock(mutex_);
  for (;;) {
    linesWaiting_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
    if (pending_.empty()) return;  // stopping, and everything written
    if (!stopping_) {
      // Lines logged in the next moment go out in the same write.
      lock.unlock();
      std::this_thread::sleep_for(gatherTime);
      lock.lock();
    }
    batch.swap(pending_);
    writing_ = true;
    lock.unlock();
    writeAll(STDERR_FILENO, batch);
    batch.clear();
    lock.lock();
    writing_ = false;
    written_.notify_all();
  }
}

std::string quote(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace wendlow::server
