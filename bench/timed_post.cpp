/*
 * Sends one HTTP/1.1 POST over its own TCP connection and measures the time until the whole reply
 * is in memory. One poll loop does both directions: it sends what the socket accepts of the head
 * and body, and drains what has arrived into a growing buffer. Before each wait the buffer is
 * asked whether the reply is complete, which it can tell only from a Content-Length header. The
 * clock starts before the socket is made and stops before the reply's body is copied out.
 */
#include "bench/timed_post.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace wendlow::bench {

namespace {

// The least free room offered to each recv, and the slack in the first buffer: 4 MiB.
constexpr size_t kReadSize = size_t{4} << 20;

// Closes the descriptor on every return path of PostOnce. Copying is deleted because two owners
// would close it twice.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Only `text` is folded to lower case, so `prefix` must already be lower case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The Content-Length of a reply head, if it has one.
std::optional<size_t> contentLength(std::string_view head) {
  // Starting at the first line break skips the status line.
  size_t at = head.find("\r\n");
  while (at != std::string_view::npos && at + 2 < head.size()) {
    // For "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", `at` is 15 and the next break is at 34, so
    // the line starts at 17 and has 34 - 15 - 2 = 17 characters.
    const std::string_view line = head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
    if (startsWithIgnoringCase(line, "content-length:"))
      return std::stoull(std::string(line.substr(15)));
    at = head.find("\r\n", at + 2);
  }
  return std::nullopt;
}

// The reply as it arrives, in one buffer that grows by doubling.
class Reply {
 public:
  // The bytes are left uninitialised; only the first `size_` of them hold anything.
  explicit Reply(size_t expected) : bytes_(new char[expected]), capacity_(expected) {}

  // Reads what has arrived; false when the peer closed or failed.
  bool readArrived(int fd, std::string& error) {
    for (;;) {
      // Growing first means recv is never given zero room, so a result of 0 can only mean that the
      // peer closed.
      if (capacity_ - size_ < kReadSize) grow();
      const ssize_t n = recv(fd, bytes_.get() + size_, capacity_ - size_, 0);
      if (n > 0) {
        size_ += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n < 0 && errno == EINTR) continue;
      error = n == 0 ? "the server closed the connection" : std::strerror(errno);
      return false;
    }
  }

  // Whether the whole reply is here; sets the post's status once its head is.
  bool complete(TimedPost& post) {
    const std::string_view text(bytes_.get(), size_);
    // The head is parsed once: afterwards `bodyAt_` is at least 4.
    if (bodyAt_ == 0) {
      const size_t headEnd = text.find("\r\n\r\n");
      if (headEnd == std::string_view::npos) return false;
      // The + 2 keeps the line break that ends the last header, which contentLength needs to find
      // that line's end.
      const std::optional<size_t> length = contentLength(text.substr(0, headEnd + 2));
      if (!length) return false;
      bodyAt_ = headEnd + 4;
      length_ = *length;
      // In "HTTP/1.1 200 OK" the first space is at 8, so the three characters from 9 give 200.
      post.status = std::atoi(std::string(text.substr(text.find(' ') + 1, 3)).c_str());
    }
    return size_ >= bodyAt_ + length_;
  }

  // Meaningful only once complete() has returned true; before that the range may reach past what
  // was read.
  std::string body() const { return std::string(bytes_.get() + bodyAt_, length_); }

 private:
  void grow() {
    // Adding kReadSize to the doubling leaves enough room even when the old buffer was full: 5 MiB
    // becomes 14 MiB.
    capacity_ = capacity_ * 2 + kReadSize;
    std::unique_ptr<char[]> larger(new char[capacity_]);
    std::memcpy(larger.get(), bytes_.get(), size_);
    bytes_ = std::move(larger);
  }

  std::unique_ptr<char[]> bytes_;
  size_t capacity_;
  size_t size_ = 0;
  size_t bodyAt_ = 0;  // 0 until the head is read
  size_t length_ = 0;
};

}  // namespace

// When `error` is set, `seconds` stays 0 and `body` empty, but `status` may be set if the reply
// broke off after its head.
TimedPost PostOnce(const std::string& host, int port, std::string_view path,
                   std::string_view contentType, std::string_view body) {
  TimedPost post;
  const std::string head = "POST " + std::string(path) + " HTTP/1.1\r\nHost: " + host + ":" +
                           std::to_string(port) + "\r\nContent-Type: " + std::string(contentType) +
                           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  // Takes a dotted address only; no name is looked up, so "localhost" is refused.
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    post.error = "not an IPv4 address: " + host;
    return post;
  }
  // Allocated before the clock starts. A reply no longer than the request's body fits without
  // growing.
  Reply reply(body.size() + kReadSize);

  const auto start = std::chrono::steady_clock::now();
  Socket socket(::socket(AF_INET, SOCK_STREAM, 0));
  const int one = 1;
  // Without this, Nagle's algorithm may hold back a short last segment until earlier ones are
  // acknowledged, which would add to the time.
  setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    post.error = std::string("connect: ") + std::strerror(errno);
    return post;
  }
  // Set only after connecting, so that connect waits and reports its own result. From here on,
  // readArrived relies on EAGAIN to stop.
  fcntl(socket.fd(), F_SETFL, fcntl(socket.fd(), F_GETFL) | O_NONBLOCK);
  size_t sent = 0;
  const size_t total = head.size() + body.size();
  // Sends and reads as the socket allows, so that a reply sent before the
  // whole body (a refusal, say) is read, not waited on for ever.
  while (!reply.complete(post)) {
    // POLLOUT is asked for only while bytes remain; a writable socket would otherwise end every
    // wait at once.
    pollfd wait{socket.fd(), static_cast<short>(POLLIN | (sent < total ? POLLOUT : 0)), 0};
    if (poll(&wait, 1, 30000) <= 0) {
      post.error = "no reply within 30 s";
      return post;
    }
    if (wait.revents & POLLIN) {
      if (!reply.readArrived(socket.fd(), post.error)) {
        // The peer may close straight after its last byte, in the same round of reading, and that
        // reply still counts.
        if (reply.complete(post)) break;
        return post;
      }
    }
    if (sent < total && (wait.revents & POLLOUT)) {
      iovec parts[2];
      int count = 0;
      // `sent` counts through head and body as one run: with a head of 150 bytes and 400 sent, the
      // body goes on from byte 250.
      if (sent < head.size()) {
        parts[count++] = {const_cast<char*>(head.data()) + sent, head.size() - sent};
        parts[count++] = {const_cast<char*>(body.data()), body.size()};
      } else {
        parts[count++] = {const_cast<char*>(body.data()) + (sent - head.size()), total - sent};
      }
      msghdr message{};
      message.msg_iov = parts;
      message.msg_iovlen = static_cast<size_t>(count);
      // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
      // that would end the process.
      const ssize_t n = sendmsg(socket.fd(), &message, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        post.error = std::string("send: ") + std::strerror(errno);
        return post;
      }
    }
  }
  post.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  post.error.clear();  // a close after the whole reply is none
  post.body = reply.body();
  return post;
}

}  // namespace wendlow::bench
