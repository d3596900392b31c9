#pragma once

// A raw HTTP/1.1 client over loopback, a server started on an ephemeral port
// for the whole test program, and captured log lines.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cmd/server/logger.h"
#include "cmd/server/server.h"
#include "wendlow/base/case_fold.h"

namespace wendlow::server::testing {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct Reply {
  int status = 0;
  std::string statusLine;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::string header(std::string_view name) const {
    for (const auto& [k, v] : headers)
      if (equalFold(k, name)) return v;
    return {};
  }
  bool hasHeader(std::string_view name) const {
    for (const auto& [k, v] : headers)
      if (equalFold(k, name)) return true;
    return false;
  }
  std::vector<std::string> headerNames() const {
    std::vector<std::string> names;
    for (const auto& [k, v] : headers) names.push_back(k);
    return names;
  }
};

class Client {
 public:
  explicit Client(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("connect failed");
  }
  ~Client() { ::close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // False when the peer stopped reading (the connection was reset).
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // Reads bytes until `marker` has arrived; returns everything up to and
  // including it (the rest stays buffered). Empty on end of stream.
  std::string readUntil(std::string_view marker) {
    for (;;) {
      size_t at = buffer_.find(marker);
      if (at != std::string::npos) {
        std::string head = buffer_.substr(0, at + marker.size());
        buffer_.erase(0, at + marker.size());
        return head;
      }
      if (!fill()) return {};
    }
  }

  // One reply; `head` for the answer to a HEAD request (no body).
  Reply read(bool head = false) {
    Reply reply;
    std::string text = readUntil("\r\n\r\n");
    if (text.empty()) return reply;
    size_t lineEnd = text.find("\r\n");
    reply.statusLine = text.substr(0, lineEnd);
    reply.status = std::stoi(reply.statusLine.substr(9, 3));
    size_t pos = lineEnd + 2;
    while (pos < text.size() - 2) {
      size_t end = text.find("\r\n", pos);
      std::string line = text.substr(pos, end - pos);
      size_t colon = line.find(':');
      std::string value = line.substr(colon + 1);
      if (!value.empty() && value[0] == ' ') value.erase(0, 1);
      reply.headers.emplace_back(line.substr(0, colon), value);
      pos = end + 2;
    }
    if (head) return reply;
    std::string length = reply.header("Content-Length");
    size_t want = length.empty() ? 0 : std::stoul(length);
    while (buffer_.size() < want)
      if (!fill()) break;
    reply.body = buffer_.substr(0, want);
    buffer_.erase(0, std::min(want, buffer_.size()));
    return reply;
  }

  // True when the server ends the connection (no further bytes).
  bool peerClosed() {
    if (!buffer_.empty()) return false;
    return !fill();
  }

  int fd() const { return fd_; }

 private:
  bool fill() {
    char chunk[65536];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  int fd_;
  std::string buffer_;
};

// Log lines written while a test runs.
class LogCapture {
 public:
  LogCapture() {
    logger().setSink([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() { logger().resetSink(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // The lines without their "YYYY/MM/DD HH:MM:SS " prefix and line feed.
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const std::string& line : lines()) out.push_back(line.substr(20, line.size() - 21));
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A server on 127.0.0.1 with an ephemeral port, stopped on destruction.
class RunningServer {
 public:
  explicit RunningServer(Server::Handler handler = routeOwned, Server::Policy policy = bodyPolicy,
                         Limits limits = smallPools())
      : server_(std::move(handler), std::move(policy), limits) {
    auto listening = server_.listen("127.0.0.1:0");
    if (!listening) throw std::runtime_error(listening.error().message);
    thread_ = std::thread([this] { (void)server_.serve(); });
  }
  explicit RunningServer(Limits limits) : RunningServer(routeOwned, bodyPolicy, limits) {}
  ~RunningServer() {
    server_.stop();
    thread_.join();
  }
  uint16_t port() const { return server_.port(); }
  Server& server() { return server_; }

  // Default limits with a few threads: tests start many servers.
  static Limits smallPools() {
    Limits limits;
    limits.ioThreads = 2;
    limits.workerThreads = 2;
    return limits;
  }

 private:
  Server server_;
  std::thread thread_;
};

// A request with the given method, target, extra header lines and body.
inline std::string request(std::string_view method, std::string_view target,
                           std::string_view body = {}, std::string_view extraHeaders = {}) {
  std::string r;
  r += method;
  r += ' ';
  r += target;
  r += " HTTP/1.1\r\nHost: localhost\r\n";
  r += extraHeaders;
  if (!body.empty() || method == "POST")
    r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  r += "\r\n";
  r += body;
  return r;
}

inline std::string multipartBody(std::string_view boundary, std::string_view disposition,
                                 std::string_view content) {
  std::string b = "--";
  b += boundary;
  b += "\r\nContent-Disposition: ";
  b += disposition;
  b += "\r\nContent-Type: application/octet-stream\r\n\r\n";
  b += content;
  b += "\r\n--";
  b += boundary;
  b += "--\r\n";
  return b;
}

}  // namespace wendlow::server::testing
