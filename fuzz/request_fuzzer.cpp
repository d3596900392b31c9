// Raw bytes sent to the running server on one loopback connection, which is
// then half-closed: every byte that comes back must belong to well-framed
// replies (status line, header lines, Content-Length, a body of that length),
// nothing may follow a reply that says "Connection: close", and the server
// must end the connection once the client has nothing more to send.
//
// The connection loop reads from a socket it accepted itself, so it is
// driven through a listening socket on 127.0.0.1 rather than a socket pair.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "cmd/server/logger.h"
#include "cmd/server/server.h"
#include "fuzz/fail.h"
#include "wendlow/base/case_fold.h"

namespace {

using wendlow::fuzz::failWith;

uint16_t serverPort() {
  static const uint16_t port = [] {
    wendlow::server::logger().setSink([](std::string_view) {});
    auto* server = new wendlow::server::Server();  // serves until the process ends
    if (!server->listen("127.0.0.1:0")) failWith("cannot listen", "127.0.0.1:0");
    std::thread([server] { (void)server->serve(); }).detach();
    return server->port();
  }();
  return port;
}

int connectTo(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) failWith("socket", "");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // An interrupted connect goes on by itself; wait for it to finish.
    if (errno != EINTR) failWith("connect", std::strerror(errno));
    pollfd p{fd, POLLOUT, 0};
    while (poll(&p, 1, -1) < 0)
      if (errno != EINTR) failWith("poll", std::strerror(errno));
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) failWith("connect", std::strerror(error));
  }
  return fd;
}

// Waits for the socket; libFuzzer's time-out alarm interrupts system calls,
// which is no answer from the server.
short waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    pollfd p{fd, events, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready > 0) return p.revents;
    if (ready < 0 && errno != EINTR) failWith("poll", std::strerror(errno));
  }
}

// Sends everything while draining replies, so that neither side blocks on a
// full buffer; returns all reply bytes once the server closes.
std::string exchange(int fd, std::string_view request) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string replies;
  size_t sent = 0;
  bool halfClosed = false;
  char buffer[65536];
  for (;;) {
    if (sent == request.size() && !halfClosed) {
      shutdown(fd, SHUT_WR);
      halfClosed = true;
    }
    const short ready = waitFor(fd, POLLIN | (halfClosed ? 0 : POLLOUT), deadline);
    if (ready == 0)
      failWith("the server neither answers nor closes; sent all: " +
                   std::string(halfClosed ? "yes" : "no") + "; replies so far",
               replies);
    if (ready & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return replies;  // closed (or reset after closing)
      replies.append(buffer, static_cast<size_t>(n));
    }
    if (!halfClosed && (ready & POLLOUT)) {
      const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        sent = request.size();  // the server stopped reading; collect what it said
      } else {
        sent += static_cast<size_t>(n);
      }
    }
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Checks that `stream` is a run of well-framed replies.
void checkFraming(std::string_view stream) {
  while (!stream.empty()) {
    const size_t headEnd = stream.find("\r\n\r\n");
    if (headEnd == std::string_view::npos)
      failWith("reply head without its end", std::string(stream));
    std::string_view head = stream.substr(0, headEnd + 2);
    stream.remove_prefix(headEnd + 4);
    const size_t lineEnd = head.find("\r\n");
    const std::string_view status = head.substr(0, lineEnd);
    if (!(status.starts_with("HTTP/1.1 ") || status.starts_with("HTTP/1.0 ")) ||
        status.size() < 13 || !isDigit(status[9]) || !isDigit(status[10]) || !isDigit(status[11]) ||
        status[12] != ' ')
      failWith("malformed status line", std::string(status));
    head.remove_prefix(lineEnd + 2);
    const bool interim = status[9] == '1';
    std::string_view length;
    int lengths = 0;
    bool close = false;
    while (!head.empty()) {
      const size_t end = head.find("\r\n");
      const std::string_view line = head.substr(0, end);
      head.remove_prefix(end + 2);
      const size_t colon = line.find(':');
      if (colon == 0 || colon == std::string_view::npos)
        failWith("malformed header", std::string(line));
      for (char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7F)
          failWith("control byte in header", std::string(line));
      }
      const std::string_view name = line.substr(0, colon);
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      if (wendlow::equalFold(name, "Content-Length")) {
        length = value;
        ++lengths;
      }
      if (wendlow::equalFold(name, "Transfer-Encoding"))
        failWith("unexpected coding", std::string(line));
      if (wendlow::equalFold(name, "Connection") && wendlow::equalFold(value, "close"))
        close = true;
    }
    if (interim) continue;
    if (lengths != 1 || length.empty() || length.size() > 12)
      failWith("reply without one Content-Length", std::string(status));
    size_t bodySize = 0;
    for (char c : length) {
      if (!isDigit(c)) failWith("malformed Content-Length", std::string(length));
      bodySize = bodySize * 10 + static_cast<size_t>(c - '0');
    }
    // A reply to HEAD announces the length of a body it does not carry.
    const bool bodyless = stream.empty() || stream.starts_with("HTTP/1.");
    if (!bodyless || bodySize == 0) {
      if (stream.size() < bodySize)
        failWith("body shorter than its Content-Length", std::string(status));
      stream.remove_prefix(bodySize);
    }
    if (close && !stream.empty())
      failWith("bytes after a reply that closes", std::string(stream.substr(0, 200)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = connectTo(serverPort());
  const std::string replies = exchange(fd, {reinterpret_cast<const char*>(data), size});
  // A reset instead of a close leaves no TIME_WAIT entry behind on either side.
  linger reset{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(fd);
  checkFraming(replies);
  return 0;
}
